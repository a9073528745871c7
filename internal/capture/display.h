// Whether the simulator's window can be recorded: a verdict of "ok",
// "warn" or "blocked" with texts for the user, and the even-sized capture
// rectangle clips crop to. Recording grabs the desktop, so the window must
// be visible, on one monitor, large enough and not in exclusive full
// screen.
#pragma once

#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/kvsdk/client.h"
#include "internal/kvsdk/window_rect.h"

namespace stewdesk::capture {

struct DisplayAssessment {
  std::string Mode;      // "unknown", "hidden", "minimized", ...
  std::string Status;    // "ok", "warn" or "blocked"
  std::string Label;
  std::string Message;
  std::string Guidance;  // omitted from JSON when empty
  int Width = 0;         // omitted when 0
  int Height = 0;        // omitted when 0
  bool OnPrimaryMonitor = false;
};

base::Json ToJson(const DisplayAssessment& a);

// The typed cause of a refused capture; the assessment travels with it.
struct UnsupportedDisplayModeError : base::ErrorKind {
  DisplayAssessment Assessment;
  explicit UnsupportedDisplayModeError(DisplayAssessment a) : Assessment(std::move(a)) {}
};
// "capture refused (<label>): <message> <guidance>" (no guidance: without
// the last part), carrying the assessment.
base::Error MakeUnsupportedDisplayModeError(const DisplayAssessment& a);

// Judges the window; absent gives the "unknown" verdict. Never fails.
DisplayAssessment AssessDisplayMode(const std::optional<kvsdk::WindowRect>& r);

// Asks the client for the window and refuses a "blocked" verdict with an
// UnsupportedDisplayModeError. With afterRestore a window that is still
// minimised is blocked too. With skipCheck nothing is judged and a failed
// query gives no rectangle instead of "could not verify Korvane display
// mode: <cause>".
base::Result<std::optional<kvsdk::WindowRect>> verifyDisplayForCapture(kvsdk::Client& client, bool skipCheck,
                                                                       bool afterRestore);

struct CaptureRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool Usable = false;  // at least 320x240 after clamping and evening
};

// The window's rectangle clamped to its monitor (when the monitor is
// known; otherwise negative coordinates become 0 unless allowNegative),
// with width and height rounded down to even numbers.
CaptureRect clampRectToMonitor(const std::optional<kvsdk::WindowRect>& r, bool allowNegative);

// Smallest window that is worth recording and cropping to, and the check
// of a window against it.
inline constexpr int kMinCaptureWidth = 320;
inline constexpr int kMinCaptureHeight = 240;
inline bool bigEnoughToCapture(const kvsdk::WindowRect& r) {
  return r.Width >= kMinCaptureWidth && r.Height >= kMinCaptureHeight;
}

}  // namespace stewdesk::capture

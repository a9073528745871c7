/*
 * Judges a window rectangle for recording and works out the area to crop to. The verdict comes
 * from an ordered chain of tests in which the first match returns, so moving a test changes which
 * mode and message a window gets. verifyDisplayForCapture fetches the rectangle from the client,
 * runs that chain and turns a blocked verdict into a typed error. The crop area is computed
 * separately and doesn't look at the verdict.
 */
#include "internal/capture/display.h"

#include <algorithm>

#include <fmt/format.h>

namespace stewdesk::capture {
namespace {

constexpr char kPreferredGuidance[] = "Borderless Windowed or Windowed mode on your primary monitor is preferred.";
constexpr char kSwitchModeGuidance[] =
    "Switch Korvane to Borderless Windowed or Windowed mode (preferred): press Alt+Enter in Korvane, or open "
    "Options -> Graphics -> Display, uncheck Full Screen, and uncheck Border for Borderless Windowed.";

// Five strings in a row compile in any order, so keep to mode, status, label, message, guidance.
// The size is the window's own, not clamped to the monitor.
DisplayAssessment row(std::string mode, std::string status, std::string label, std::string message,
                      std::string guidance, const kvsdk::WindowRect& r, bool onPrimary) {
  return DisplayAssessment{std::move(mode), std::move(status), std::move(label), std::move(message),
                           std::move(guidance), r.Width, r.Height, onPrimary};
}

}  // namespace

base::Json ToJson(const DisplayAssessment& a) {
  base::Json j = base::Json::MakeObject();
  j.Add("mode", base::Json::Str(a.Mode));
  j.Add("status", base::Json::Str(a.Status));
  j.Add("label", base::Json::Str(a.Label));
  j.Add("message", base::Json::Str(a.Message));
  if (!a.Guidance.empty()) j.Add("guidance", base::Json::Str(a.Guidance));
  if (a.Width != 0) j.Add("width", base::Json::Int(a.Width));
  if (a.Height != 0) j.Add("height", base::Json::Int(a.Height));
  j.Add("on_primary_monitor", base::Json::Bool(a.OnPrimaryMonitor));
  return j;
}

base::Error MakeUnsupportedDisplayModeError(const DisplayAssessment& a) {
  std::string text = "capture refused (" + a.Label + "): " + a.Message;
  if (!a.Guidance.empty()) text += " " + a.Guidance;
  // The error holds a copy of the assessment, so a caller can get it back with base::As instead of
  // parsing the text.
  return base::Error{std::move(text), std::make_shared<const UnsupportedDisplayModeError>(a)};
}

DisplayAssessment AssessDisplayMode(const std::optional<kvsdk::WindowRect>& rect) {
  if (!rect) {
    return DisplayAssessment{"unknown", "warn", "Unknown", "Could not inspect Korvane window geometry.",
                             kPreferredGuidance, 0, 0, false};
  }
  const kvsdk::WindowRect& r = *rect;
  const bool monitorKnown = r.MonitorWidth >= 1 && r.MonitorHeight >= 1;
  // A known monitor counts as primary when its origin is 0,0. With no monitor size, a window
  // origin without negative coordinates has to do, so x = -10 counts as not primary.
  const bool onPrimary = monitorKnown ? (r.MonitorX == 0 && r.MonitorY == 0) : (r.X >= 0 && r.Y >= 0);
  // On a 1920x1080 monitor this accepts widths from 1904 to 1952 and heights from 1064 to 1112.
  const bool fillsMonitor = monitorKnown && r.Width >= r.MonitorWidth - 16 && r.Height >= r.MonitorHeight - 16 &&
                            r.Width <= r.MonitorWidth + 32 && r.Height <= r.MonitorHeight + 32;

  // Visibility, minimised state, notification state and style are read only when HasWindowState is
  // set; otherwise the verdict rests on geometry alone.
  if (r.HasWindowState && !r.IsVisible) {
    return row("hidden", "blocked", "Hidden Window", "Korvane window is hidden and cannot be recorded.",
               "Make Korvane visible on a monitor in Borderless Windowed or Windowed mode.", r, onPrimary);
  }
  // Has to run before the size test: a minimised window can report 0x0 and would then be blocked
  // as too small instead of getting a warning.
  if (r.HasWindowState && r.IsIconic) {
    if (r.IniFullScreen.value_or(false)) {
      return row("exclusive_fullscreen", "blocked", "Exclusive Fullscreen",
                 "Korvane appears to be configured for Exclusive Fullscreen (minimized while inactive).",
                 kSwitchModeGuidance, r, onPrimary);
    }
    return row("minimized", "warn", "Minimized",
               "Korvane is minimized; Render will restore it automatically before recording.", kPreferredGuidance, r,
               onPrimary);
  }
  // State 3: a full-screen Direct3D application is running.
  if (r.HasWindowState && r.UserNotificationState == 3 && (r.IsForeground || fillsMonitor)) {
    // State 3 alone is not enough, since a background window that doesn't fill its monitor goes on
    // to the later tests.
    return row("exclusive_fullscreen", "blocked", "Exclusive Fullscreen",
               "Korvane is running in Exclusive Fullscreen, which causes black frames or broken desktop captures.",
               kSwitchModeGuidance, r, onPrimary);
  }
  // Uses the same 32 pixel margin as fillsMonitor: on a 1920 wide monitor 1952 passes and 1953 is
  // blocked.
  if (monitorKnown && (r.Width > r.MonitorWidth + 32 || r.Height > r.MonitorHeight + 32)) {
    return row("spanning_monitors", "blocked", "Multi-Monitor Spanning",
               fmt::format("Korvane spans multiple monitors ({}x{} across a {}x{} display).", r.Width, r.Height,
                           r.MonitorWidth, r.MonitorHeight),
               "Resize or move Korvane into a single-monitor Windowed or Borderless Windowed layout so Stewards get "
               "a clean 16:9 clip.",
               r, onPrimary);
  }
  if (r.Width < 640 || r.Height < 360) {
    return row("too_small", "blocked", "Window Too Small",
               fmt::format("Korvane window ({}x{}) is too small to record readable Steward evidence.", r.Width,
                           r.Height),
               "Resize Korvane to at least 1280x720 in Windowed or Borderless Windowed mode.", r, onPrimary);
  }

  std::string mode, label;
  // The whole caption mask must match; a style with just some of its bits is not a captioned
  // window.
  if (!r.HasWindowState || (r.Style & kvsdk::kWindowStyleCaption) == kvsdk::kWindowStyleCaption) {
    mode = "windowed", label = "Windowed";
  } else if (fillsMonitor) {
    mode = "borderless", label = "Borderless Windowed";
  } else {
    mode = "borderless_windowed", label = "Borderless Window";
  }
  bool offScreen = false;
  if (monitorKnown) {
    // The overlap of window and monitor is the nearer right edge minus the farther left edge, or 0
    // when they don't meet. A 1280 wide window at x = 1280 on a 1920 monitor shows 1920 - 1280 =
    // 640, less than 0.9 * 1280 = 1152, so it counts as off-screen.
    int visibleW = std::max(0, std::min(r.MonitorX + r.MonitorWidth, r.X + r.Width) - std::max(r.X, r.MonitorX));
    int visibleH = std::max(0, std::min(r.MonitorY + r.MonitorHeight, r.Y + r.Height) - std::max(r.Y, r.MonitorY));
    offScreen = 0.9 * r.Width > visibleW || 0.9 * r.Height > visibleH;
  }
  if (offScreen) {
    return row(mode, "warn", label, fmt::format("{} ({}x{}) is partially off-screen.", label, r.Width, r.Height),
               "Move the Korvane window fully onto one monitor (or use Borderless Windowed) so nothing is cropped.",
               r, onPrimary);
  }
  if (onPrimary) {
    const char* verdict = mode == "borderless" ? "preferred capture mode" : "ready to record";
    return row(mode, "ok", label, fmt::format("{} ({}x{}) \u2014 {}.", label, r.Width, r.Height, verdict), "", r,
               true);
  }
  return row(mode, "warn", label,
             fmt::format("{} ({}x{}) is on a secondary monitor (uses GDI fallback capture).", label, r.Width,
                         r.Height),
             "Primary monitor in Borderless Windowed or Windowed mode is preferred for fastest DXGI GPU capture.", r,
             false);
}

base::Result<std::optional<kvsdk::WindowRect>> verifyDisplayForCapture(kvsdk::Client& client, bool skipCheck,
                                                                       bool afterRestore) {
  auto rect = client.SimWindowRect();
  if (!rect) {
    if (skipCheck) return std::optional<kvsdk::WindowRect>();
    return base::FailWrap("could not verify Korvane display mode", rect.error());
  }
  if (!skipCheck) {
    DisplayAssessment a = AssessDisplayMode(*rect);
    // Before a restore, minimised is a warning and passes. Afterwards it becomes blocked here,
    // ahead of the status test below; the label stays "Minimized" in the refusal text.
    if (afterRestore && a.Mode == "minimized") {
      a.Status = "blocked";
      a.Message = "Korvane remained minimized after attempting to restore it.";
      a.Guidance = "Restore Korvane onto a visible monitor in Borderless Windowed or Windowed mode and try again.";
    }
    if (a.Status == "blocked") return std::unexpected(MakeUnsupportedDisplayModeError(a));
  }
  return std::optional<kvsdk::WindowRect>(*rect);
}

CaptureRect clampRectToMonitor(const std::optional<kvsdk::WindowRect>& rect, bool allowNegative) {
  // The size is tested before clamping as well as after it; a failure here gives an all-zero,
  // unusable rectangle.
  if (!rect || !bigEnoughToCapture(*rect)) return {};
  const kvsdk::WindowRect& r = *rect;
  int left = r.X, right = r.X + r.Width;
  if (r.MonitorWidth > 0) {
    right = std::min(right, r.MonitorX + r.MonitorWidth);
    left = std::max(left, r.MonitorX);
  } else if (!allowNegative && left < 0) {
    left = 0;
  }
  int top = r.Y, bottom = r.Y + r.Height;
  if (r.MonitorHeight > 0) {
    bottom = std::min(bottom, r.MonitorY + r.MonitorHeight);
    top = std::max(top, r.MonitorY);
  } else if (!allowNegative && top < 0) {
    top = 0;
  }
  // Integer division drops an odd last pixel, so 1279 becomes 1278.
  int w = (right - left) / 2 * 2;
  int h = (bottom - top) / 2 * 2;
  // Negative when the window lies wholly outside the monitor: x = 2000 on a 1920 wide one gives
  // 1920 - 2000 = -80.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  return CaptureRect{left, top, w, h, w >= kMinCaptureWidth && h >= kMinCaptureHeight};
}

}  // namespace stewdesk::capture

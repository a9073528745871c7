// Where the simulator's window lies and in which state it is, and the
// simulator's own display settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/json.h"

namespace stewdesk::kvsdk {

// The simulator's main-window title, matched exactly.
inline constexpr char kSimWindowTitle[] = "Korvane Simulator";

// Client-area geometry in physical pixels plus the window's state. Zero
// position and size when the window is minimised or hidden.
struct WindowRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  int MonitorX = 0;
  int MonitorY = 0;
  int MonitorWidth = 0;
  int MonitorHeight = 0;
  bool HasWindowState = false;
  uint32_t Style = 0;    // caption bits 0xC00000 when decorated
  uint32_t ExStyle = 0;  // 0x8 when topmost
  bool IsIconic = false;
  bool IsVisible = false;
  bool IsForeground = false;
  int UserNotificationState = 0;
  std::optional<bool> IniFullScreen;
  std::optional<bool> IniBorder;
};

inline constexpr uint32_t kWindowStyleCaption = 0xC00000;
inline constexpr uint32_t kWindowExStyleTopmost = 0x8;

// "x", "y", "width", "height" always; the other keys omitted when zero,
// false or absent.
base::Json ToJson(const WindowRect& r);

struct DisplayINI {
  std::optional<bool> FullScreen;
  std::optional<bool> Border;
};

// Parses the "[Display]" section of the simulator's display settings text
// ("fullScreen", "border"; 1/yes/true, 0/no/false, anything else absent).
DisplayINI ParseRendererDisplayINI(std::string_view text);

// Reads "Korvane/rendererDX11Monitor.ini" in the user's Documents folder
// (at most its first 65,536 bytes); both flags absent when it cannot be read.
DisplayINI readKorvaneDisplayINI();
// The same for a given Documents folder ("" gives both flags absent).
DisplayINI readKorvaneDisplayINIIn(const std::string& documentsDir);

}  // namespace stewdesk::kvsdk

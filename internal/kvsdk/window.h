// The simulator's main window, found by its exact title. Implemented per
// platform (Win32 window functions looked up by name; X11 with XRandR on
// Linux, where the display comes from DISPLAY and no display means no
// window).
#pragma once

#include "internal/base/error.h"
#include "internal/kvsdk/window_rect.h"

namespace stewdesk::kvsdk {

// Declares the process aware of per-monitor scaling, once per process;
// later calls do nothing.
void ensureDPIAwareness();

// Fails with "Korvane Simulator window not found" when there is no window
// (on Linux followed by the X display asked, or why none could be, and the
// fix);
// only the client-area queries add other errors ("GetClientRect failed",
// "ClientToScreen failed" or the Linux calls' names).
base::Result<WindowRect> SimWindowRect();
base::Status BringSimToFront();
base::Status SetSimTopmost(bool on);

}  // namespace stewdesk::kvsdk

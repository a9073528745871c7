// The Xlib headers this package uses, with Xlib's `Bool` and `Status`
// macros removed again: they would rewrite the program's own names (such as
// base::Status). Include this instead of the X11 headers themselves.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#undef Bool
#undef Status

// Small Xlib helpers shared by the client's window operations and the
// stand-in simulator's window. Linux only.
#pragma once

#include "internal/kvsdk/x11_includes.h"

#include <array>
#include <string>
#include <vector>

namespace stewdesk::kvsdk::x11 {

// _NET_WM_STATE actions and the source indication of EWMH client messages.
inline constexpr long kNetWMStateRemove = 0;
inline constexpr long kNetWMStateAdd = 1;
inline constexpr long kSourcePager = 2;

// The window's title: _NET_WM_NAME, else WM_NAME; "" when it has none.
std::string WindowTitle(Display* d, Window w);

// The top-level client window with exactly that title: searched among the
// root's children and, for window managers that reparent, their children;
// 0 when there is none.
Window FindWindowByTitle(Display* d, const std::string& title);

// A 32-bit-format property as a list of values (empty when absent or of
// another type).
std::vector<long> GetCardinals(Display* d, Window w, const char* property, const char* type);

bool HasNetWMState(Display* d, Window w, const char* state);

// A client message about window w sent to the root window, where window
// managers (and the stand-in simulator) listen.
void SendRootMessage(Display* d, Window w, const char* messageType, std::array<long, 5> data);

}  // namespace stewdesk::kvsdk::x11

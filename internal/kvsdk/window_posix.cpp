// The simulator's window on X11: the top-level client window whose
// _NET_WM_NAME (else WM_NAME) equals the title, its state from the window
// manager's properties and its monitor from XRandR.

#include "internal/kvsdk/x11_includes.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/kvsdk/window.h"
#include "internal/kvsdk/x11_window.h"

namespace stewdesk::kvsdk {
namespace {

// Windows can vanish between listing and querying them; Xlib's default
// handler would end the process on the resulting BadWindow.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay() {
  static std::once_flag once;
  // Requests may run on several threads, each with its own connection.
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreXError);
  });
  return DisplayPtr(XOpenDisplay(nullptr));
}

// The window is looked for on the X display named by DISPLAY: the errors
// say which display was asked, or that none was named, and what to do.
base::Error noDisplay() {
  const char* name = std::getenv("DISPLAY");
  const std::string title(kSimWindowTitle);
  if (!name || !*name) {
    return base::MakeError(title + " window not found: DISPLAY is not set (run stewdesk with the simulator's X "
                                   "display, for example DISPLAY=:99)");
  }
  return base::MakeError(title + " window not found: cannot open X display " + name +
                         " named by DISPLAY (set DISPLAY to the simulator's display)");
}

base::Error notOnDisplay(Display* d) {
  return base::MakeError(std::string(kSimWindowTitle) + " window not found on X display " + DisplayString(d) +
                         " (start the simulator there, or set DISPLAY to the display it runs on)");
}

// Held from opening a display connection until it is closed. Each
// request opens its own connection, but the extensions' per-display
// records (libXext's lists, which XRandR's calls and XCloseDisplay add to
// and free) are shared by the process and not guarded by XInitThreads:
// two threads opening and closing displays at once corrupt the heap.
std::mutex& xlibMutex() {
  static std::mutex mu;
  return mu;
}

// A display connection with the simulator's window on it; the lock is
// released only after the display is closed.
struct SimWindow {
  std::unique_lock<std::mutex> lock;
  DisplayPtr display;
  Window window = 0;
};

// Opens the display and finds the window; "window not found: ..." without
// either.
base::Result<SimWindow> findSimWindow() {
  ensureDPIAwareness();
  std::unique_lock lock(xlibMutex());
  DisplayPtr d = openDisplay();
  if (!d) return std::unexpected(noDisplay());
  Window w = x11::FindWindowByTitle(d.get(), kSimWindowTitle);
  if (w == 0) {
    base::Error e = notOnDisplay(d.get());
    d.reset();
    return std::unexpected(std::move(e));
  }
  return SimWindow{std::move(lock), std::move(d), w};
}

bool isIconic(Display* d, Window w) {
  auto state = x11::GetCardinals(d, w, "WM_STATE", "WM_STATE");
  if (!state.empty() && state[0] == IconicState) return true;
  return x11::HasNetWMState(d, w, "_NET_WM_STATE_HIDDEN");
}

bool isForeground(Display* d, Window w) {
  auto active = x11::GetCardinals(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", "WINDOW");
  return !active.empty() && static_cast<Window>(active[0]) == w;
}

bool isDecorated(Display* d, Window w) {
  auto extents = x11::GetCardinals(d, w, "_NET_FRAME_EXTENTS", "CARDINAL");
  return extents.size() >= 4 && extents[2] > 0;
}

// The CRTC containing the window's centre, else the first active one.
void fillMonitor(Display* d, Window w, const XWindowAttributes& attr, WindowRect& r) {
  Window root = DefaultRootWindow(d);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
  long cx = long{x} + attr.width / 2, cy = long{y} + attr.height / 2;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  if (res == nullptr) return;
  bool found = false;
  for (int i = 0; i < res->ncrtc && !found; ++i) {
    XRRCrtcInfo* ci = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    if (ci == nullptr) continue;
    if (ci->width > 0 && ci->height > 0) {
      bool contains = cx >= ci->x && cx < long{ci->x} + long{ci->width} && cy >= ci->y &&
                      cy < long{ci->y} + long{ci->height};
      if (contains || r.MonitorWidth == 0) {
        r.MonitorX = ci->x;
        r.MonitorY = ci->y;
        r.MonitorWidth = static_cast<int>(ci->width);
        r.MonitorHeight = static_cast<int>(ci->height);
      }
      found = contains;
    }
    XRRFreeCrtcInfo(ci);
  }
  XRRFreeScreenResources(res);
}

}  // namespace

void ensureDPIAwareness() {
  // X11 coordinates are physical pixels already.
}

base::Result<WindowRect> SimWindowRect() {
  auto sim = findSimWindow();
  if (!sim) return std::unexpected(sim.error());
  Display* d = sim->display.get();
  Window w = sim->window;
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0) return base::Fail("XGetWindowAttributes failed");

  WindowRect r;
  r.IsIconic = isIconic(d, w);
  r.IsVisible = attr.map_state == IsViewable;
  r.IsForeground = isForeground(d, w);
  r.Style = isDecorated(d, w) ? kWindowStyleCaption : 0;
  r.ExStyle = x11::HasNetWMState(d, w, "_NET_WM_STATE_ABOVE") ? kWindowExStyleTopmost : 0;
  r.UserNotificationState = 0;
  DisplayINI ini = readKorvaneDisplayINI();
  r.IniFullScreen = ini.FullScreen;
  r.IniBorder = ini.Border;
  r.HasWindowState = true;
  fillMonitor(d, w, attr, r);
  if (r.IsIconic || !r.IsVisible) return r;

  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
    return base::Fail("XTranslateCoordinates failed");
  }
  if (attr.width > 0 && attr.height > 0) {
    r.X = x;
    r.Y = y;
    r.Width = attr.width;
    r.Height = attr.height;
  }
  return r;
}

base::Status BringSimToFront() {
  auto sim = findSimWindow();
  if (!sim) return std::unexpected(sim.error());
  Display* d = sim->display.get();
  Window w = sim->window;
  if (isIconic(d, w)) XMapWindow(d, w);
  XRaiseWindow(d, w);
  x11::SendRootMessage(d, w, "_NET_ACTIVE_WINDOW", {x11::kSourcePager, CurrentTime, 0, 0, 0});
  XSync(d, False);
  return {};
}

base::Status SetSimTopmost(bool on) {
  auto sim = findSimWindow();
  if (!sim) return std::unexpected(sim.error());
  Display* d = sim->display.get();
  Window w = sim->window;
  if (on && isIconic(d, w)) XMapWindow(d, w);
  long above = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
  x11::SendRootMessage(d, w, "_NET_WM_STATE",
                       {on ? x11::kNetWMStateAdd : x11::kNetWMStateRemove, above, 0, x11::kSourcePager, 0});
  XSync(d, False);
  return {};
}

}  // namespace stewdesk::kvsdk

/*
 * Finds the simulator's window on Windows by its title, reports its geometry and state, and raises
 * it or keeps it on top. The user32 and shell32 functions are looked up by name at run time, and a
 * missing one usually skips its step or leaves a default; only the client-area functions turn that
 * into an error. Each public operation sets DPI awareness first and then searches for the window
 * again, so no window handle outlives a call.
 */
#include <windows.h>

#include <mutex>
#include <string>

#include "internal/base/wide_text.h"
#include "internal/kvsdk/win32_util.h"
#include "internal/kvsdk/window.h"

namespace stewdesk::kvsdk {
namespace {

constexpr wchar_t kUser32[] = L"user32.dll";
constexpr wchar_t kShell32[] = L"shell32.dll";

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();
using FindWindowWFn = HWND(WINAPI*)(LPCWSTR, LPCWSTR);
using HwndBoolFn = BOOL(WINAPI*)(HWND);
using GetForegroundWindowFn = HWND(WINAPI*)();
using GetWindowLongWFn = LONG(WINAPI*)(HWND, int);
using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoWFn = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);
using GetClientRectFn = BOOL(WINAPI*)(HWND, RECT*);
using ClientToScreenFn = BOOL(WINAPI*)(HWND, POINT*);
using ShowWindowFn = BOOL(WINAPI*)(HWND, int);
using SetWindowPosFn = BOOL(WINAPI*)(HWND, HWND, int, int, int, int, UINT);
using SHQueryUserNotificationStateFn = HRESULT(WINAPI*)(int*);

constexpr int kShowRestore = 9;
constexpr int kGwlStyle = -16;
constexpr int kGwlExStyle = -20;
constexpr DWORD kMonitorDefaultToNearest = 2;
constexpr UINT kNoMoveNoSizeShow = 0x43;                // SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW
constexpr UINT kNoMoveNoSizeNoActivateShow = 0x53;      // ... | SWP_NOACTIVATE
// SWP_SHOWWINDOW is left out here, so a call with these flags does not make a hidden window
// visible.
constexpr UINT kNoMoveNoSizeNoActivate = 0x13;
// These are special marker values for SetWindowPos and not real windows. They are const and not
// constexpr because a reinterpret_cast is not allowed in a constant expression.
const HWND kTopmost = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
const HWND kNotTopmost = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

// F must be the true signature of the named function, since the compiler cannot check a name
// against a type.
template <class F>
F user32(const char* name) {
  return win32::ProcAs<F>(kUser32, name);
}

base::Error notFound() { return base::MakeError(std::string(kSimWindowTitle) + " window not found"); }

HWND findSimWindow() {
  auto find = user32<FindWindowWFn>("FindWindowW");
  if (find == nullptr) return nullptr;
  std::wstring title = base::WidenUTF8(kSimWindowTitle);
  // The null class name lets a window of any class match, so the title alone decides.
  return find(nullptr, title.c_str());
}

// A missing function and a false answer look the same to the caller: both give false.
bool callBool(const char* name, HWND w) {
  auto f = user32<HwndBoolFn>(name);
  return f != nullptr && f(w) != 0;
}

void restoreIfIconic(HWND w) {
  // The check is needed because SW_RESTORE would also shrink a maximised window to its normal
  // size.
  if (!callBool("IsIconic", w)) return;
  if (auto show = user32<ShowWindowFn>("ShowWindow")) show(w, kShowRestore);
}

void setWindowPos(HWND w, HWND after, UINT flags) {
  // The zero position and size are ignored only because each flag set used here contains
  // SWP_NOMOVE and SWP_NOSIZE. Flags without them would move the window to 0,0 and shrink it.
  if (auto pos = user32<SetWindowPosFn>("SetWindowPos")) pos(w, after, 0, 0, 0, 0, flags);
}

}  // namespace

// Must run before any coordinates are read, as Windows gives scaled ones to a process that is not
// DPI aware. The setting belongs to the whole process, so it is made once, and concurrent first
// callers wait for it. The older function is the fallback when the newer one is missing or
// refuses.
void ensureDPIAwareness() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto ctx = user32<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext");
    // -4: per-monitor awareness, version 2.
    if (ctx != nullptr && ctx(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return;
    if (auto aware = user32<SetProcessDPIAwareFn>("SetProcessDPIAware")) aware();
  });
}

base::Result<WindowRect> SimWindowRect() {
  ensureDPIAwareness();
  HWND w = findSimWindow();
  if (w == nullptr) return std::unexpected(notFound());

  WindowRect r;
  r.IsIconic = callBool("IsIconic", w);
  r.IsVisible = callBool("IsWindowVisible", w);
  if (auto fg = user32<GetForegroundWindowFn>("GetForegroundWindow")) r.IsForeground = fg() == w;
  if (auto get = user32<GetWindowLongWFn>("GetWindowLongW")) {
    // The casts keep the bits and only drop the sign: a LONG with its top bit set becomes a large
    // unsigned value.
    r.Style = static_cast<uint32_t>(get(w, kGwlStyle));
    r.ExStyle = static_cast<uint32_t>(get(w, kGwlExStyle));
  }
  auto query = win32::ProcAs<SHQueryUserNotificationStateFn>(kShell32, "SHQueryUserNotificationState");
  int state = 0;
  // A failed query may not leave a usable value, so the state goes back to 0, which the JSON then
  // omits.
  if (query != nullptr && FAILED(query(&state))) state = 0;
  r.UserNotificationState = state;
  DisplayINI ini = readKorvaneDisplayINI();
  r.IniFullScreen = ini.FullScreen;
  r.IniBorder = ini.Border;
  r.HasWindowState = true;

  // The monitor is read before the early return below, so a minimised or hidden window still
  // reports one. "Nearest" gives a monitor even for a window that lies on none.
  auto fromWindow = user32<MonitorFromWindowFn>("MonitorFromWindow");
  auto info = user32<GetMonitorInfoWFn>("GetMonitorInfoW");
  if (fromWindow != nullptr && info != nullptr) {
    if (HMONITOR mon = fromWindow(w, kMonitorDefaultToNearest)) {
      MONITORINFO mi{};
      // GetMonitorInfoW requires the size to be filled in before the call.
      mi.cbSize = sizeof mi;  // 40 bytes
      if (info(mon, &mi)) {
        r.MonitorX = mi.rcMonitor.left;
        r.MonitorY = mi.rcMonitor.top;
        // The edges are in desktop coordinates: left 1920 and right 3840 give x 1920 and width
        // 1920.
        r.MonitorWidth = mi.rcMonitor.right - mi.rcMonitor.left;
        r.MonitorHeight = mi.rcMonitor.bottom - mi.rcMonitor.top;
      }
    }
  }
  // From here on only a window that is shown counts; for others X, Y, Width and Height keep their
  // zeros, and that is a success and not an error.
  if (r.IsIconic || !r.IsVisible) return r;

  RECT client{};
  auto getClient = user32<GetClientRectFn>("GetClientRect");
  if (getClient == nullptr || !getClient(w, &client)) return base::Fail("GetClientRect failed");
  // The client area starts at 0,0 in its own coordinates, so converting that point gives its place
  // on the screen, without caption or borders.
  POINT origin{0, 0};
  auto toScreen = user32<ClientToScreenFn>("ClientToScreen");
  if (toScreen == nullptr || !toScreen(w, &origin)) return base::Fail("ClientToScreen failed");
  int width = client.right - client.left, height = client.bottom - client.top;
  // With an empty client area the position stays zero too, so a position never comes without a
  // size.
  if (width > 0 && height > 0) {
    r.X = origin.x;
    r.Y = origin.y;
    r.Width = width;
    r.Height = height;
  }
  return r;
}

base::Status BringSimToFront() {
  ensureDPIAwareness();
  HWND w = findSimWindow();
  if (w == nullptr) return std::unexpected(notFound());
  restoreIfIconic(w);
  // Into the topmost band and straight back out: above all others, not
  // left topmost.
  setWindowPos(w, kTopmost, kNoMoveNoSizeShow);
  setWindowPos(w, kNotTopmost, kNoMoveNoSizeShow);
  // Windows may refuse to change the foreground window. The answer is not passed on, so success
  // here means that the window was found and the steps were tried.
  callBool("SetForegroundWindow", w);
  return {};
}

base::Status SetSimTopmost(bool on) {
  ensureDPIAwareness();
  HWND w = findSimWindow();
  if (w == nullptr) return std::unexpected(notFound());
  if (on) {
    restoreIfIconic(w);
    // SWP_NOACTIVATE keeps this call from taking the keyboard focus, unlike BringSimToFront.
    setWindowPos(w, kTopmost, kNoMoveNoSizeNoActivateShow);
  } else {
    setWindowPos(w, kNotTopmost, kNoMoveNoSizeNoActivate);
  }
  return {};
}

}  // namespace stewdesk::kvsdk

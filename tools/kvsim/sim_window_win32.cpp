#include <windows.h>

#include "internal/base/wide_text.h"
#include "internal/kvsdk/window_rect.h"
#include "tools/kvsim/sim_picture.h"
#include "tools/kvsim/sim_window.h"

namespace stewdesk::kvsim {
namespace {

constexpr wchar_t kWindowClass[] = L"KvsimSimulatorWindow";

COLORREF colorOf(PictureColor c) {
  switch (c) {
    case PictureColor::Gray: return RGB(48, 52, 60);
    case PictureColor::White: return RGB(255, 255, 255);
    case PictureColor::Amber: return RGB(255, 190, 40);
    case PictureColor::Black: break;
  }
  return RGB(0, 0, 0);
}

}  // namespace

// A real top-level window with a caption: the system's window manager keeps
// its state, so unlike on a bare X server nothing needs emulating.
struct SimWindow::Impl {
  HWND hwnd = nullptr;
  int width = 0, height = 0;
  WindowContent shown;
  bool drawn = false;

  void paint(HDC dc) {
    // Drawn off-screen first, so a capture never sees a half-drawn band.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(mem, bmp);
    WindowPicture pic = LayOutWindow(shown, width, height);
    for (const PictureRect& r : pic.rects) {
      RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
      HBRUSH brush = CreateSolidBrush(colorOf(r.color));
      FillRect(mem, &rc, brush);
      DeleteObject(brush);
    }
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    HGDIOBJ oldFont = SelectObject(mem, GetStockObject(ANSI_FIXED_FONT));
    std::wstring line = base::WidenUTF8(pic.line);
    TextOutW(mem, 16, pic.lineTop, line.c_str(), static_cast<int>(line.size()));
    SelectObject(mem, oldFont);
    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self != nullptr) self->paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_CLOSE:
        // Closing the window stops the simulator, which then removes it.
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  }
};

SimWindow::SimWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SimWindow::~SimWindow() {
  if (impl_ && impl_->hwnd != nullptr) DestroyWindow(impl_->hwnd);
}

base::Result<std::unique_ptr<SimWindow>> SimWindow::Open(int x, int y, int width, int height) {
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Impl::Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  // The client area gets the asked size; the frame goes around it.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT rc{x, y, x + width, y + height};
  AdjustWindowRect(&rc, style, FALSE);
  std::wstring title = base::WidenUTF8(kvsdk::kSimWindowTitle);
  HWND hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), style, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return base::Fail("CreateWindowExW failed: winapi error #" + std::to_string(GetLastError()));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
  impl->hwnd = hwnd;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  return std::unique_ptr<SimWindow>(new SimWindow(std::move(impl)));
}

// Messages are dispatched by WaitForInput; there is no descriptor to wait on.
int SimWindow::Fd() const { return -1; }

// The system's window manager handles the window requests: nothing to log.
std::vector<base::Json> SimWindow::HandleEvents() { return {}; }

void SimWindow::Show(const WindowContent& c) {
  Impl& m = *impl_;
  bool same = c.frame == m.shown.frame && c.carIdx == m.shown.carIdx && c.camGroup == m.shown.camGroup &&
              c.speed == m.shown.speed && c.slowMotion == m.shown.slowMotion && c.lastFrame == m.shown.lastFrame;
  if (same && m.drawn) return;
  m.shown = c;
  m.drawn = true;
  InvalidateRect(m.hwnd, nullptr, FALSE);
}

}  // namespace stewdesk::kvsim

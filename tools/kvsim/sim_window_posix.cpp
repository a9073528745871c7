/*
 * Shows the simulator's picture through Xlib and answers window requests sent by other clients.
 * Open connects, creates the window and blocks until it is mapped. After that HandleEvents drains
 * the event queue, acts on client messages and marks the picture dirty, and Show redraws if the
 * content differs or the mark is set. All of them work on one Impl, which holds the connection and
 * the resources created on it.
 */
#include "internal/kvsdk/x11_includes.h"

#include "tools/kvsim/sim_window.h"

#include <algorithm>

#include "internal/base/quote.h"
#include "internal/kvsdk/window_rect.h"
#include "internal/kvsdk/x11_window.h"
#include "tools/kvsim/sim_picture.h"

namespace stewdesk::kvsim {

using base::Json;

// Handles that are still zero or null have not been created, and the destructor relies on this to
// decide what to free. Open sets emulateWM once, and it decides whether requests are only logged
// or also carried out.
struct SimWindow::Impl {
  Display* d = nullptr;
  Window win = 0;
  Pixmap back = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  int width = 0, height = 0;
  bool emulateWM = false;
  // Starts true so that the first Show draws even if its content equals a default WindowContent.
  bool dirty = true;
  WindowContent shown;
  unsigned long black = 0, white = 0, gray = 0, amber = 0;

  Atom atom(const char* name) const { return XInternAtom(d, name, False); }

  unsigned long color(unsigned short r, unsigned short g, unsigned short b) const {
    XColor c{};
    // X colour channels have 16 bits; multiplying by 257 maps 0..255 onto the full range, as 255 *
    // 257 = 65535.
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c)) return WhitePixel(d, DefaultScreen(d));
    return c.pixel;
  }

  void setWMState(long state) {
    Atom a = atom("WM_STATE");
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so a
    // 32-bit integer type would be misread. The second element is the icon window, here none.
    long data[2] = {state, static_cast<long>(None)};
    XChangeProperty(d, win, a, a, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
  }

  void setActive(Window w) {
    long data[1] = {static_cast<long>(w)};
    XChangeProperty(d, DefaultRootWindow(d), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 1);
  }

  // Rewrites the whole property from a list read back from the server. The state is first erased
  // and then appended if wanted, so it is listed at most once however often it is added. Toggling
  // (action 2) a state that is present makes want false, so it is just erased; an action that is
  // neither add nor toggle removes.
  void changeNetState(long action, Atom state) {
    std::vector<long> now = kvsdk::x11::GetCardinals(d, win, "_NET_WM_STATE", "ATOM");
    bool has = std::find(now.begin(), now.end(), static_cast<long>(state)) != now.end();
    bool want = action == kvsdk::x11::kNetWMStateAdd || (action == 2 && !has);
    now.erase(std::remove(now.begin(), now.end(), static_cast<long>(state)), now.end());
    if (want) now.push_back(static_cast<long>(state));
    XChangeProperty(d, win, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(now.data()), static_cast<int>(now.size()));
  }

  std::string atomName(long a) const {
    // Atom 0 is None; asking the server for its name would raise an X error, which by default ends
    // the process.
    if (a == 0) return "";
    char* n = XGetAtomName(d, static_cast<Atom>(a));
    if (n == nullptr) return "";
    std::string s(n);
    XFree(n);
    return s;
  }

  void clientMessage(const XClientMessageEvent& e, std::vector<Json>& log) {
    // Open also listens on the root window, so messages about other clients' windows arrive here
    // too.
    if (e.window != win) return;
    if (e.message_type == atom("_NET_ACTIVE_WINDOW")) {
      log.push_back(Json::MakeObject().Add("window", Json::Str("activate")));
      if (emulateWM) {
        XMapRaised(d, win);
        setWMState(NormalState);
        setActive(win);
      }
    } else if (e.message_type == atom("_NET_WM_STATE")) {
      long action = e.data.l[0];
      Json j = Json::MakeObject();
      j.Add("window", Json::Str("wm_state"));
      j.Add("action", Json::Str(action == 1 ? "add" : action == 0 ? "remove" : "toggle"));
      j.Add("state", Json::Str(atomName(e.data.l[1])));
      log.push_back(std::move(j));
      if (emulateWM) {
        // One message can change two states at once, such as both directions of maximizing; a 0
        // marks an unused slot.
        for (int i = 1; i <= 2; ++i) {
          if (e.data.l[i] != 0) changeNetState(action, static_cast<Atom>(e.data.l[i]));
        }
      }
    } else if (e.message_type == atom("WM_CHANGE_STATE") && e.data.l[0] == IconicState) {
      log.push_back(Json::MakeObject().Add("window", Json::Str("iconify")));
      if (emulateWM) {
        XUnmapWindow(d, win);
        setWMState(IconicState);
        auto active = kvsdk::x11::GetCardinals(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", "WINDOW");
        // Clears the active window only if it is still this one, so that another window's
        // activation is not wiped out.
        if (!active.empty() && static_cast<Window>(active[0]) == win) setActive(None);
      }
    }
  }

  void fill(unsigned long pixel, int x, int y, int w, int h) {
    XSetForeground(d, gc, pixel);
    // A negative size would turn into a huge unsigned one, so it is drawn as 0 instead.
    XFillRectangle(d, back, gc, x, y, static_cast<unsigned>(std::max(w, 0)), static_cast<unsigned>(std::max(h, 0)));
  }

  // Composes the picture in the pixmap and copies it over with one request, so the window does not
  // pass through partly drawn stages. The flush matters because Xlib buffers requests, and the
  // copy could otherwise wait until some later call sends it.
  void draw() {
    WindowPicture pic = LayOutWindow(shown, width, height);
    for (const PictureRect& r : pic.rects) {
      unsigned long pixel = r.color == PictureColor::Gray    ? gray
                            : r.color == PictureColor::White ? white
                            : r.color == PictureColor::Amber ? amber
                                                             : black;
      fill(pixel, r.x, r.y, r.w, r.h);
    }
    if (font != nullptr) {
      XSetForeground(d, gc, white);
      // XDrawString takes the baseline, not the top of the text. With lineTop 100 and an ascent of
      // 11 the baseline is 122, which puts the top of the text near 111.
      XDrawString(d, back, gc, 16, pic.lineTop + 2 * font->ascent, pic.line.data(), static_cast<int>(pic.line.size()));
    }
    XCopyArea(d, back, win, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
    XFlush(d);
    dirty = false;
  }
};

SimWindow::SimWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The connection is closed last because freeing the other resources needs it.
SimWindow::~SimWindow() {
  if (!impl_ || impl_->d == nullptr) return;
  Display* d = impl_->d;
  if (impl_->font != nullptr) XFreeFont(d, impl_->font);
  if (impl_->gc != nullptr) XFreeGC(d, impl_->gc);
  if (impl_->back != 0) XFreePixmap(d, impl_->back);
  if (impl_->win != 0) XDestroyWindow(d, impl_->win);
  XCloseDisplay(d);
}

base::Result<std::unique_ptr<SimWindow>> SimWindow::Open(int x, int y, int width, int height) {
  auto impl = std::make_unique<Impl>();
  impl->d = XOpenDisplay(nullptr);
  if (impl->d == nullptr) {
    const char* name = std::getenv("DISPLAY");
    return base::Fail("cannot open display " + base::Quote(name ? name : ""));
  }
  Display* d = impl->d;
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  impl->width = width;
  impl->height = height;
  // A window manager that follows the EWMH convention sets this property on the root window, so an
  // empty result means none is running. The answer is taken once, before the window exists.
  impl->emulateWM = kvsdk::x11::GetCardinals(d, root, "_NET_SUPPORTING_WM_CHECK", "WINDOW").empty();
  impl->black = BlackPixel(d, screen);
  impl->white = WhitePixel(d, screen);
  impl->gray = impl->color(48, 52, 60);
  impl->amber = impl->color(255, 190, 40);

  impl->win = XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  impl->black, impl->gray);
  Window w = impl->win;
  XStoreName(d, w, kvsdk::kSimWindowTitle);
  std::string title = kvsdk::kSimWindowTitle;
  // XStoreName sets the older WM_NAME property; this one carries the same title marked as UTF-8.
  XChangeProperty(d, w, impl->atom("_NET_WM_NAME"), impl->atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XClassHint cls{const_cast<char*>("kvsim"), const_cast<char*>("Kvsim")};
  XSetClassHint(d, w, &cls);
  // A fixed size: recordings crop to the client area.
  XSizeHints hints{};
  hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, w, &hints);
  // Events must be selected before the window is mapped: a missed MapNotify would leave the loop
  // below waiting forever.
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  // Clients send activation and state requests to the root window, so it has to be watched for
  // them to arrive here.
  XSelectInput(d, root, SubstructureNotifyMask);

  impl->back = XCreatePixmap(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(DefaultDepth(d, screen)));
  impl->gc = XCreateGC(d, w, 0, nullptr);
  // A missing font is tolerated: draw then leaves out the text line and still paints the
  // rectangles.
  impl->font = XLoadQueryFont(d, "fixed");
  if (impl->font != nullptr) XSetFont(d, impl->gc, impl->font->fid);

  XMapRaised(d, w);
  if (impl->emulateWM) {
    impl->setWMState(NormalState);
    impl->setActive(w);
  }
  XSync(d, False);
  // Wait until the window is mapped so that it is findable when Open returns.
  for (;;) {
    XEvent ev;
    // Takes only structure events of this window from the queue, so an early Expose stays there
    // for HandleEvents.
    XWindowEvent(d, w, StructureNotifyMask, &ev);
    if (ev.type == MapNotify) break;
  }
  return std::unique_ptr<SimWindow>(new SimWindow(std::move(impl)));
}

// Xlib may already have read events into its own queue, in which case poll() stays silent although
// events are waiting. Call HandleEvents before blocking on this descriptor.
int SimWindow::Fd() const { return ConnectionNumber(impl_->d); }

std::vector<Json> SimWindow::HandleEvents() {
  std::vector<Json> log;
  Impl& m = *impl_;
  while (XPending(m.d) > 0) {
    XEvent ev;
    XNextEvent(m.d, &ev);
    switch (ev.type) {
      case Expose:
        m.dirty = true;
        break;
      case MapNotify:
        if (ev.xmap.window == m.win && m.emulateWM) m.setWMState(NormalState);
        m.dirty = true;
        break;
      case ClientMessage:
        m.clientMessage(ev.xclient, log);
        break;
      default:
        break;
    }
  }
  return log;
}

void SimWindow::Show(const WindowContent& c) {
  Impl& m = *impl_;
  // The labels are not compared, so a label that changes while carIdx and camGroup stay the same
  // does not cause a redraw by itself.
  bool same = c.frame == m.shown.frame && c.carIdx == m.shown.carIdx && c.camGroup == m.shown.camGroup &&
              c.speed == m.shown.speed && c.slowMotion == m.shown.slowMotion && c.lastFrame == m.shown.lastFrame;
  if (same && !m.dirty) return;
  m.shown = c;
  m.draw();
}

}  // namespace stewdesk::kvsim

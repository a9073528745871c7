/*
 * Finds windows by title, reads their properties and sends requests to the root window, all
 * through Xlib. FindWindowByTitle compares the result of WindowTitle on two levels of the window
 * tree, and HasNetWMState reads its list through GetCardinals. The caller owns the display
 * connection, and nothing is remembered between calls. Lists and strings that Xlib allocates are
 * copied and freed before returning.
 */
#include "internal/kvsdk/x11_includes.h"

#include "internal/kvsdk/x11_window.h"

namespace stewdesk::kvsdk::x11 {

std::string WindowTitle(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of the title.
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    std::string title;
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    // A UTF-8 title is final even when it is empty; only a missing one or one of another type
    // falls through to WM_NAME.
    if (type == utf8) return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return "";
}

namespace {

std::vector<Window> children(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  // Xlib lists children from the bottom of the stack to the top, so of two windows with the same
  // title under one parent the lower one is found first.
  if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids != nullptr) {
    out.assign(kids, kids + n);
    XFree(kids);
  }
  return out;
}

}  // namespace

Window FindWindowByTitle(Display* d, const std::string& title) {
  if (d == nullptr) return 0;
  for (Window top : children(d, DefaultRootWindow(d))) {
    // The top window is tested before its children, and the search goes no deeper than these two
    // levels.
    if (WindowTitle(d, top) == title) return top;
    for (Window inner : children(d, top)) {
      if (WindowTitle(d, inner) == title) return inner;
    }
  }
  return 0;
}

std::vector<long> GetCardinals(Display* d, Window w, const char* property, const char* typeName) {
  // True means the atom is not created. If the server does not know the name, no window can have
  // the property.
  Atom prop = XInternAtom(d, property, True);
  if (prop == None) return {};
  Atom want = XInternAtom(d, typeName, False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // At most 64 values are read. Any type is accepted here and compared afterwards.
  if (XGetWindowProperty(d, w, prop, 0, 64, False, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    if ((type == want || want == None) && format == 32) {
      // Xlib hands out 32-bit-format data as an array of long, which is 8 bytes per value on
      // 64-bit Linux, so reading it as 32-bit integers would give wrong values.
      const long* v = reinterpret_cast<const long*>(data);
      out.assign(v, v + n);
    }
    XFree(data);
  }
  return out;
}

bool HasNetWMState(Display* d, Window w, const char* state) {
  Atom want = XInternAtom(d, state, True);
  if (want == None) return false;
  for (long a : GetCardinals(d, w, "_NET_WM_STATE", "ATOM")) {
    if (static_cast<Atom>(a) == want) return true;
  }
  return false;
}

// The event is only queued. The caller has to flush, sync or close the connection before the
// message is sure to leave the program.
void SendRootMessage(Display* d, Window w, const char* messageType, std::array<long, 5> data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, messageType, False);
  ev.xclient.format = 32;
  for (size_t i = 0; i < data.size(); ++i) ev.xclient.data.l[i] = data[i];
  // A client receives the event if it has selected one of these two masks on the root window, as
  // window managers do.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace stewdesk::kvsdk::x11

// The stand-in simulator's X11 window, titled "Korvane Simulator": the
// frame band (frame_band.h), the frame as large digits and a line with the
// followed car and camera group.
//
// Without a window manager on the display (as under a bare Xvfb) the window
// plays the manager's part for itself: it keeps its own WM_STATE and
// _NET_WM_STATE, answers activation requests by raising itself and naming
// itself in the root's _NET_ACTIVE_WINDOW, and iconify requests by
// unmapping itself, so the client's window queries see what they would see
// under a real manager. Every such request is reported for the command log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::kvsim {

struct WindowContent {
  int64_t frame = 0;
  int64_t lastFrame = 0;
  int carIdx = 0;
  int camGroup = 0;
  std::string carLabel;    // "#07"
  std::string groupLabel;  // "Chase"
  int speed = 0;
  bool slowMotion = false;
};

class SimWindow {
 public:
  // Opens the window on $DISPLAY ("cannot open display %q" without one).
  static base::Result<std::unique_ptr<SimWindow>> Open(int x, int y, int width, int height);
  ~SimWindow();
  SimWindow(const SimWindow&) = delete;
  SimWindow& operator=(const SimWindow&) = delete;

  // The X connection's descriptor, for poll().
  int Fd() const;
  // Handles every queued event; returns log records of window requests.
  std::vector<base::Json> HandleEvents();
  // Redraws when the content changed or the window was exposed.
  void Show(const WindowContent& c);

  struct Impl;

 private:
  explicit SimWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace stewdesk::kvsim

// A sim link client for tests: answers from fields and records every call
// in order as text, e.g. "ReplaySetPlaySpeed(4,slow)".
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "internal/kvsdk/client.h"

namespace stewdesk::testsupport {

// Each override writes its name and arguments to calls before it answers, so a call that is told
// to fail is recorded too. Inspect, ReplaySetPlayPosition and SimWindowRect take their answers
// from the public fields; the other calls that return a status report success. Nothing is locked,
// so calls from several threads must not overlap.
class FakeClient : public kvsdk::Client {
 public:
  kvsdk::InspectPayload payload;
  // When this holds an error, Inspect returns it and payload is not used.
  base::Status inspectResult;
  // Answers of SimWindowRect in turn; the last one repeats.
  std::deque<base::Result<kvsdk::WindowRect>> rects;
  // Returned by ReplaySetPlayPosition only; the speed and camera calls do not look at it.
  base::Status seekResult;
  std::vector<std::string> calls;

  base::Status BringSimToFront() override { return note("BringSimToFront"); }
  base::Status CamSetState(int state) override { return note("CamSetState(" + std::to_string(state) + ")"); }
  base::Status CamSwitchNum(const std::string& car, int group, int camera) override {
    return note("CamSwitchNum(" + car + "," + std::to_string(group) + "," + std::to_string(camera) + ")");
  }
  base::Status CamSwitchPos(int pos, int group, int camera) override {
    return note("CamSwitchPos(" + std::to_string(pos) + "," + std::to_string(group) + "," + std::to_string(camera) + ")");
  }
  base::Result<kvsdk::InspectPayload> Inspect() override {
    note("Inspect");
    if (!inspectResult) return std::unexpected(inspectResult.error());
    return payload;
  }
  base::Status ReplaySetPlayPosition(int mode, int frame) override {
    note("ReplaySetPlayPosition(" + std::to_string(mode) + "," + std::to_string(frame) + ")");
    return seekResult;
  }
  base::Status ReplaySetPlaySpeed(int speed, bool slow) override {
    return note("ReplaySetPlaySpeed(" + std::to_string(speed) + (slow ? ",slow)" : ")"));
  }
  base::Status SetSimTopmost(bool on) override { return note(on ? "SetSimTopmost(on)" : "SetSimTopmost(off)"); }
  void Shutdown() override { note("Shutdown"); }
  base::Result<kvsdk::WindowRect> SimWindowRect() override {
    note("SimWindowRect");
    // A test that sets no rectangle gets the error for a missing window.
    if (rects.empty()) return base::Fail("Korvane Simulator window not found");
    auto r = rects.front();
    // The last entry is kept as the lasting answer: with A and B queued, three calls give A, B, B.
    if (rects.size() > 1) rects.pop_front();
    return r;
  }
  base::Status Startup() override { return note("Startup"); }

 private:
  base::Status note(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
};

// A visible, decorated 1280x720 window at (100, 50) on a 1920x1080 primary
// monitor.
inline kvsdk::WindowRect GoodWindow() {
  kvsdk::WindowRect r;
  // The right edge is at 100 + 1280 = 1380 and the bottom at 50 + 720 = 770, both inside the
  // monitor's size.
  r.X = 100, r.Y = 50, r.Width = 1280, r.Height = 720;
  r.MonitorWidth = 1920, r.MonitorHeight = 1080;
  r.HasWindowState = true;
  r.Style = kvsdk::kWindowStyleCaption;
  r.IsVisible = true;
  r.IsForeground = true;
  return r;
}

}  // namespace stewdesk::testsupport

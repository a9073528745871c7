// kvsim: the stand-in simulator. Offers the telemetry memory, the session
// text, the broadcast message and the "Korvane Simulator" window on Linux
// and on Windows, so that sim-inspect, the Studio and the capture engine can
// be run and tested without the real simulator. See README.md.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/os.h"
#include "tools/kvsim/sim_channels.h"
#include "tools/kvsim/sim_session.h"
#include "tools/kvsim/sim_state.h"
#include "tools/kvsim/sim_window.h"

namespace {

using namespace stewdesk;

// Values() is called once, so the camera car, group and play speed shown together come from one
// set of values.
kvsim::WindowContent contentOf(const kvsim::SimState& s) {
  kvsim::TelemetryValues v = s.Values();
  return kvsim::WindowContent{s.Frame(), s.LastFrame(), v.CamCarIdx, v.CamGroupNumber,
                              s.FollowedCarLabel(), s.CameraGroupLabel(), v.ReplayPlaySpeed,
                              v.ReplayPlaySlowMotion != 0};
}

// Sets up the session, state, log, command receiver, window and telemetry object in that order,
// then loops until a stop is requested. A failed step returns its error, and main prints it.
// Locals are destroyed in reverse, so the telemetry object goes first and readers see the
// disconnect before the window and receiver disappear.
base::Status run(const std::vector<std::string>& args) {
  base::FlagSet fs("kvsim", &std::cerr);
  std::string* rpy = fs.String("rpy", "", "replay file whose session, track, drivers and length to offer");
  int64_t* frames = fs.Int("frames", 0, "replay length in frames (overrides the replay's)");
  int64_t* width = fs.Int("width", 1280, "window client width");
  int64_t* height = fs.Int("height", 720, "window client height");
  int64_t* x = fs.Int("x", 0, "window x");
  int64_t* y = fs.Int("y", 0, "window y");
  bool* window = fs.Bool("window", true, "open the window (on Linux it needs DISPLAY)");
  std::string* logPath = fs.String("log", "", "append received commands as JSON lines to this file");
  if (auto st = fs.Parse(args); !st) return st;
  // These bounds also keep width and height well inside int for the casts passed to Open.
  if (*width < 96 || *height < 64 || *width > 8192 || *height > 8192) {
    return base::Fail("window size must be between 96x64 and 8192x8192");
  }

  kvsim::SimSession session = kvsim::DemoSession();
  if (!rpy->empty()) {
    auto s = kvsim::SessionFromReplay(*rpy);
    if (!s) return base::FailWrap("read replay", s.error());
    session = std::move(*s);
  }
  // Zero or a negative value keeps the length of the demo or replay session.
  if (*frames > 0) session.frameCount = *frames;
  kvsim::SimState state(session);

  std::ofstream log;
  if (!logPath->empty()) {
    log.open(*logPath, std::ios::app);
    if (!log) return base::Fail("open " + *logPath + ": cannot write");
  }
  // Does nothing without a log file. Each line is flushed at once, so another process can follow
  // the commands while kvsim runs.
  auto writeLog = [&](const base::Json& j) {
    if (log.is_open()) log << base::MarshalCompactLine(j) << std::flush;
  };

  auto sockPath = kvsim::BroadcastAddress();
  if (!sockPath) return base::Fail("no usable broadcast socket address");
  auto receiver = kvsim::BroadcastReceiver::Bind(*sockPath);
  if (!receiver) return std::unexpected(receiver.error());

  std::unique_ptr<kvsim::SimWindow> win;
  if (*window) {
    auto w = kvsim::SimWindow::Open(static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*width),
                                    static_cast<int>(*height));
    if (!w) return std::unexpected(w.error());
    win = std::move(*w);
    win->Show(contentOf(state));
  }
  // The telemetry object comes last: once it exists every channel is up.
  auto telemetry = kvsim::TelemetryObject::Create(kvsim::SessionText(session), state.Values());
  if (!telemetry) return std::unexpected(telemetry.error());

  kvsim::InstallStopHandlers();
  std::cout << "kvsim ready: telemetry " << (*telemetry)->Name() << ", broadcast " << *sockPath << std::endl;

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  // Already due, so the first pass does not wait and publishes straight away.
  auto nextTick = last;
  const auto tick = std::chrono::microseconds(1000000 / kvsim::kTickRate);
  while (!kvsim::StopRequested()) {
    // The cast drops fractions: 16.6 ms left becomes 16, and less than 1 ms becomes 0, which polls
    // without waiting until the tick is due. A late tick gives a negative number, clamped to 0.
    // The cap of 20 ms bounds the time until the stop flag is checked again.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
    kvsim::WaitForInput(**receiver, win.get(), static_cast<int>(std::clamp<long long>(wait, 0, 20)));
    auto now = Clock::now();
    // The state is given the measured time, not a fixed tick, because a pass may end early on
    // input or run late.
    state.Advance(std::chrono::duration<double>(now - last).count());
    last = now;
    bool commanded = false;
    // Commands are applied after the time step, in the order they were received.
    for (const kvsim::ReceivedCommand& c : (*receiver)->Drain()) {
      writeLog(state.Apply(c.wParam, c.lParam));
      commanded = true;
    }
    if (win) {
      // Window events are logged but do not set commanded, so their effect is published with the
      // next due tick.
      for (const base::Json& j : win->HandleEvents()) writeLog(j);
      win->Show(contentOf(state));
    }
    // A command is published at once so its sender need not wait for the tick. The next tick
    // counts from now, so a long stall is not followed by a burst of catch-up publishes.
    if (commanded || now >= nextTick) {
      (*telemetry)->Publish(state.Values());
      nextTick = now + tick;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  stewdesk::base::SetBinaryStdio();
  std::vector<std::string> args = stewdesk::base::CommandLineArgs(argc, argv);
  auto st = run(args);
  if (!st) {
    // An ExitRequest carries its own exit code and ends the program without an error message.
    // Other errors are printed and give 1.
    if (auto* exit = stewdesk::base::As<stewdesk::base::ExitRequest>(st.error())) return exit->code;
    std::cerr << "kvsim: " << st.error().message << "\n";
    return 1;
  }
  return 0;
}

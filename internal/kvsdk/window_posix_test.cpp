// The window operations against the stand-in simulator on a private Xvfb
// display (skipped when Xvfb is not installed).
#include "internal/kvsdk/window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "internal/kvsdk/x11_includes.h"
#include "internal/kvsdk/x11_window.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsdk {
namespace {

// Each test gets its own simulator process, temporary folder and display connection, while the
// Xvfb server is shared: xvfb_ is a borrowed pointer that TearDown leaves alone.
class SimWindowOnXvfb : public testing::Test {
 protected:
  // The order matters. DISPLAY is set before any window operation, because those take no display
  // argument and find the server through the environment, and the simulator must be running before
  // its window can be looked up by title.
  void SetUp() override {
    auto x = kvsim::SharedXvfbServer();
    ASSERT_TRUE(x) << x.error().message;
    // Skipping returns from SetUp, but TearDown still runs, so it has to cope with a fixture that
    // holds no display and no process.
    if (*x == nullptr) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = *x;
    ::setenv("DISPLAY", xvfb_->Display().c_str(), 1);
    kvsim::KvsimOptions o;
    o.binary = KVSIM_BINARY;
    // These numbers are what the tests expect back: origin 40,30 and a client area of 640 by 360.
    // The log file is what logText() reads.
    o.args = {"-x", "40", "-y", "30", "-width", "640", "-height", "360", "-log", log().string()};
    o.env = {{"DISPLAY", xvfb_->Display()},
             {"STEWDESK_KVSDK_SHM", (dir_ / "telemetry").string()},
             {"STEWDESK_KVSDK_BROADCAST", (dir_ / "bc").string()}};
    auto p = kvsim::KvsimProcess::Start(o);
    ASSERT_TRUE(p) << p.error().message;
    sim_ = std::move(*p);
    display_ = XOpenDisplay(xvfb_->Display().c_str());
    ASSERT_NE(display_, nullptr);
    // The window id lets tests act on the window directly through Xlib, beside the functions under
    // test.
    window_ = x11::FindWindowByTitle(display_, kSimWindowTitle);
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    // display_ is still null when SetUp skipped or stopped early, and XCloseDisplay must not be
    // given null.
    if (display_ != nullptr) XCloseDisplay(display_);
    sim_.reset();
    ::unsetenv("DISPLAY");
  }

  std::filesystem::path log() const { return dir_ / "commands.jsonl"; }
  std::string logText() const {
    // A log that does not exist reads as empty text, so a search in it finds nothing instead of
    // the read failing.
    return std::filesystem::exists(log()) ? testsupport::ReadTestFile(log()) : std::string();
  }
  // A failed lookup is recorded as a test failure and gives an all-zero rectangle. Under waitRect
  // this holds for each poll, so a wait only suits states in which the window can still be found.
  WindowRect rect() {
    auto r = SimWindowRect();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : WindowRect{};
  }
  // Waits until the stand-in has handled what was sent to it.
  bool waitRect(const std::function<bool(const WindowRect&)>& cond) {
    return kvsim::WaitFor([&] { return cond(rect()); }, 3000);
  }

  kvsim::XvfbServer* xvfb_ = nullptr;
  testsupport::TempDir dir_;
  std::unique_ptr<kvsim::KvsimProcess> sim_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(SimWindowOnXvfb, VisibleWindowGivesItsClientAreaAndMonitor) {
  WindowRect r = rect();
  EXPECT_EQ(r.X, 40);
  EXPECT_EQ(r.Y, 30);
  EXPECT_EQ(r.Width, 640);
  EXPECT_EQ(r.Height, 360);
  EXPECT_TRUE(r.HasWindowState);
  EXPECT_TRUE(r.IsVisible);
  EXPECT_TRUE(r.IsForeground);
  EXPECT_FALSE(r.IsIconic);
  // Equality with zero means that no style bit at all may be reported here, not just that the
  // caption bits are clear.
  EXPECT_EQ(r.Style, 0u);  // no window manager draws a caption
  EXPECT_EQ(r.MonitorWidth, 1280);
  EXPECT_EQ(r.MonitorHeight, 720);
}

// The Studio answers status requests on several threads at once, each
// opening and closing its own display connection; XRandR's per-display
// bookkeeping in libXext is shared by all of them.
TEST_F(SimWindowOnXvfb, ConcurrentCallersEachGetTheWindow) {
  // 8 threads with 60 calls each make 480 lookups, enough for opening and closing of connections
  // to overlap.
  constexpr int kThreads = 8, kCalls = 60;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        auto r = SimWindowRect();
        // The threads only count bad results in an atomic, and the one expectation runs after the
        // joins. A failed result is tested first, so r is not dereferenced without a value.
        if (!r || r->Width != 640 || r->MonitorWidth != 1280) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SimWindowOnXvfb, MovedWindowIsFollowed) {
  XMoveWindow(display_, window_, 300, 200);
  // XSync sends the request and waits until the server has processed it. The simulator may react
  // later, which is why the position is polled.
  XSync(display_, False);
  EXPECT_TRUE(waitRect([](const WindowRect& r) { return r.X == 300 && r.Y == 200; }));
}

TEST_F(SimWindowOnXvfb, TopmostIsSetAndCleared) {
  ASSERT_TRUE(SetSimTopmost(true));
  EXPECT_TRUE(waitRect([](const WindowRect& r) { return r.ExStyle == kWindowExStyleTopmost; }));
  ASSERT_TRUE(SetSimTopmost(false));
  EXPECT_TRUE(waitRect([](const WindowRect& r) { return r.ExStyle == 0; }));
  std::string log = logText();
  // The log shows how the change was asked for, as _NET_WM_STATE messages with add and then
  // remove, and not merely that the state changed.
  EXPECT_NE(log.find(R"({"window":"wm_state","action":"add","state":"_NET_WM_STATE_ABOVE"})"), std::string::npos)
      << log;
  EXPECT_NE(log.find(R"({"window":"wm_state","action":"remove","state":"_NET_WM_STATE_ABOVE"})"),
            std::string::npos);
}

TEST_F(SimWindowOnXvfb, MinimisedWindowHasNoGeometryUntilBroughtToFront) {
  XIconifyWindow(display_, window_, DefaultScreen(display_));
  XSync(display_, False);
  // This must hold before going on, since the checks below mean nothing for a window that is not
  // minimised yet.
  ASSERT_TRUE(waitRect([](const WindowRect& r) { return r.IsIconic; }));
  WindowRect r = rect();
  EXPECT_FALSE(r.IsVisible);
  EXPECT_EQ(r.Width, 0);
  EXPECT_EQ(r.Height, 0);
  std::string json = base::MarshalCompactLine(ToJson(r));
  // False flags are left out of the JSON, so a missing key is how "not visible" looks there.
  EXPECT_EQ(json.find("is_visible"), std::string::npos) << json;

  // Topmost off leaves a minimised window where it is.
  ASSERT_TRUE(SetSimTopmost(false));
  // Waiting for the logged removal makes the next check meaningful: without it, IsIconic could be
  // read before the simulator had handled the message.
  EXPECT_TRUE(kvsim::WaitFor([&] { return logText().find("\"remove\"") != std::string::npos; }, 3000));
  EXPECT_TRUE(rect().IsIconic);

  ASSERT_TRUE(BringSimToFront());
  // Visibility, focus and size are awaited together, as they need not all change at the same
  // moment.
  EXPECT_TRUE(waitRect([](const WindowRect& r) { return r.IsVisible && r.IsForeground && r.Width == 640; }));
  EXPECT_FALSE(rect().IsIconic);
  EXPECT_NE(logText().find(R"({"window":"activate"})"), std::string::npos);
}

TEST_F(SimWindowOnXvfb, StoppedSimHasNoWindow) {
  // Only the simulator stops and the display stays up, so the error is about a missing window and
  // not about a display that cannot be opened.
  sim_->Stop();
  auto r = SimWindowRect();
  ASSERT_FALSE(r);
  const std::string want = "Korvane Simulator window not found on X display " + std::string(std::getenv("DISPLAY")) +
                           " (start the simulator there, or set DISPLAY to the display it runs on)";
  EXPECT_EQ(r.error().message, want);
  EXPECT_EQ(BringSimToFront().error().message, want);
  EXPECT_EQ(SetSimTopmost(true).error().message, want);
}

// Without a display the message says so and what to set.
TEST(SimWindowWithoutDisplay, IsNotFound) {
  const char* old = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv may no longer be valid once setenv or
  // unsetenv has run.
  std::string saved = old ? old : "";
  struct Case {
    const char* display;  // null: unset
    const char* want;
  };
  const Case cases[] = {
      {nullptr,
       "Korvane Simulator window not found: DISPLAY is not set (run stewdesk with the simulator's X display, for "
       "example DISPLAY=:99)"},
      {":9876",
       "Korvane Simulator window not found: cannot open X display :9876 named by DISPLAY (set DISPLAY to the "
       "simulator's display)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    if (c.display) ::setenv("DISPLAY", c.display, 1);
    else ::unsetenv("DISPLAY");
    auto r = SimWindowRect();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
  }
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace stewdesk::kvsdk

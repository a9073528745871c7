/*
 * Pins down the verdicts, the refusal texts, the JSON form and the crop rectangle with exact
 * expected values. Most inputs start from GoodWindow, which the expectations here need to be a
 * visible, captioned 1280x720 window on a 1920x1080 primary monitor, and then change a few fields.
 * Tables drive the verdict and clamping tests, while FakeClient supplies the window, or the lack
 * of one, for verifyDisplayForCapture.
 */
#include "internal/capture/display.h"

#include <gtest/gtest.h>

#include "tools/testsupport/fake_client.h"

namespace stewdesk::capture {
namespace {

using testsupport::FakeClient;
using testsupport::GoodWindow;

// Replaces position and size only. The monitor stays that of GoodWindow, so a window meant for
// another monitor needs its monitor fields changed too.
kvsdk::WindowRect window(int x, int y, int w, int h) {
  kvsdk::WindowRect r = GoodWindow();
  r.X = x, r.Y = y, r.Width = w, r.Height = h;
  return r;
}

kvsdk::WindowRect borderless(int x, int y, int w, int h) {
  kvsdk::WindowRect r = window(x, y, w, h);
  // With no caption bits the window takes the borderless branches.
  r.Style = 0;
  return r;
}

TEST(AssessDisplayMode, Rows) {
  struct Case {
    const char* name;
    std::optional<kvsdk::WindowRect> rect;
    const char* mode;
    const char* status;
    const char* message;
    bool onPrimary;
  };
  // The zero size proves the order of the tests: were the size looked at first, these rows would
  // come out as "too_small". The argument covers both a configured full screen and an absent
  // setting.
  auto minimized = [](std::optional<bool> iniFull) {
    kvsdk::WindowRect r = GoodWindow();
    r.IsIconic = true;
    r.X = r.Y = r.Width = r.Height = 0;
    r.IniFullScreen = iniFull;
    return r;
  };
  auto hidden = GoodWindow();
  hidden.IsVisible = false;
  auto d3dFront = borderless(0, 0, 1920, 1080);
  d3dFront.UserNotificationState = 3;
  // Neither in front nor filling its monitor, so notification state 3 must not block it.
  auto d3dBackSmall = window(100, 50, 1280, 720);
  d3dBackSmall.UserNotificationState = 3;
  d3dBackSmall.IsForeground = false;
  // Without a monitor size the off-screen test is skipped, and the negative x alone makes the
  // window count as not primary.
  auto noMonitor = window(-10, 0, 1280, 720);
  noMonitor.MonitorWidth = noMonitor.MonitorHeight = 0;
  auto secondary = window(1920, 0, 1280, 720);
  // Moves the monitor along with the window. Left at 0, the overlap would be 1920 - 1920 = 0 and
  // the verdict would be off-screen instead of secondary.
  secondary.MonitorX = 1920;
  // Sets position, size and monitor only and leaves the window state fields at their defaults.
  auto noState = kvsdk::WindowRect{100, 50, 1280, 720, 0, 0, 1920, 1080};

  // Several rows sit one pixel either side of a limit: 1952 and 1953 wide for spanning, 639 and
  // 640 for the minimum width, 1904 and 1903 for filling the monitor. A changed margin or
  // comparison shows up as a failure in one row of such a pair.
  const Case cases[] = {
      {"absent", std::nullopt, "unknown", "warn", "Could not inspect Korvane window geometry.", false},
      {"hidden", hidden, "hidden", "blocked", "Korvane window is hidden and cannot be recorded.", true},
      {"minimized, configured full screen", minimized(true), "exclusive_fullscreen", "blocked",
       "Korvane appears to be configured for Exclusive Fullscreen (minimized while inactive).", true},
      {"minimized", minimized(std::nullopt), "minimized", "warn",
       "Korvane is minimized; Render will restore it automatically before recording.", true},
      {"full-screen Direct3D in front", d3dFront, "exclusive_fullscreen", "blocked",
       "Korvane is running in Exclusive Fullscreen, which causes black frames or broken desktop captures.", true},
      {"full-screen Direct3D elsewhere, window in the back", d3dBackSmall, "windowed", "ok",
       "Windowed (1280x720) \u2014 ready to record.", true},
      {"33 wider than its monitor", borderless(0, 0, 1953, 1080), "spanning_monitors", "blocked",
       "Korvane spans multiple monitors (1953x1080 across a 1920x1080 display).", true},
      {"32 wider is one monitor", borderless(0, 0, 1952, 1080), "borderless", "ok",
       "Borderless Windowed (1952x1080) \u2014 preferred capture mode.", true},
      {"639 wide", window(0, 0, 639, 360), "too_small", "blocked",
       "Korvane window (639x360) is too small to record readable Steward evidence.", true},
      {"640x360 passes", window(0, 0, 640, 360), "windowed", "ok", "Windowed (640x360) \u2014 ready to record.", true},
      {"16 smaller than the monitor", borderless(8, 8, 1904, 1064), "borderless", "ok",
       "Borderless Windowed (1904x1064) \u2014 preferred capture mode.", true},
      {"17 smaller than the monitor", borderless(8, 8, 1903, 1063), "borderless_windowed", "ok",
       "Borderless Window (1903x1063) \u2014 ready to record.", true},
      {"no window state counts as windowed", noState, "windowed", "ok", "Windowed (1280x720) \u2014 ready to record.",
       true},
      {"unknown monitor, negative x", noMonitor, "windowed", "warn",
       "Windowed (1280x720) is on a secondary monitor (uses GDI fallback capture).", false},
      {"secondary monitor", secondary, "windowed", "warn",
       "Windowed (1280x720) is on a secondary monitor (uses GDI fallback capture).", false},
      {"half off the right edge", window(1280, 0, 1280, 720), "windowed", "warn",
       "Windowed (1280x720) is partially off-screen.", true},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure, which would otherwise show only this shared loop.
    SCOPED_TRACE(c.name);
    DisplayAssessment a = AssessDisplayMode(c.rect);
    EXPECT_EQ(a.Mode, c.mode);
    EXPECT_EQ(a.Status, c.status);
    EXPECT_EQ(a.Message, c.message);
    EXPECT_EQ(a.OnPrimaryMonitor, c.onPrimary);
    EXPECT_EQ(a.Width, c.rect ? c.rect->Width : 0);
    // Holds for each row: a verdict other than "ok" must tell the user what to do, and "ok" must
    // not.
    EXPECT_EQ(a.Guidance.empty(), a.Status == "ok");
  }
}

// Between them the two records cover the optional keys: the first has a size but no guidance, the
// second guidance but no size.
TEST(AssessDisplayMode, JsonAndRefusalText) {
  DisplayAssessment ok = AssessDisplayMode(GoodWindow());
  EXPECT_EQ(base::MarshalCompactLine(ToJson(ok)),
            "{\"mode\":\"windowed\",\"status\":\"ok\",\"label\":\"Windowed\",\"message\":\"Windowed (1280x720) \u2014 "
            "ready to record.\",\"width\":1280,\"height\":720,\"on_primary_monitor\":true}\n");
  DisplayAssessment unknown = AssessDisplayMode(std::nullopt);
  EXPECT_EQ(base::MarshalCompactLine(ToJson(unknown)),
            "{\"mode\":\"unknown\",\"status\":\"warn\",\"label\":\"Unknown\",\"message\":\"Could not inspect Korvane "
            "window geometry.\",\"guidance\":\"Borderless Windowed or Windowed mode on your primary monitor is "
            "preferred.\",\"on_primary_monitor\":false}\n");

  // The error builder doesn't look at the status, so an "ok" assessment serves to check the text
  // without a guidance part.
  EXPECT_EQ(MakeUnsupportedDisplayModeError(ok).message, "capture refused (Windowed): Windowed (1280x720) \u2014 ready to record.");
  DisplayAssessment small = AssessDisplayMode(window(0, 0, 100, 100));
  base::Error e = MakeUnsupportedDisplayModeError(small);
  EXPECT_EQ(e.message,
            "capture refused (Window Too Small): Korvane window (100x100) is too small to record readable Steward "
            "evidence. Resize Korvane to at least 1280x720 in Windowed or Borderless Windowed mode.");
  // Wrapping adds context to the error, and the typed cause must still be found through it.
  ASSERT_NE(base::As<UnsupportedDisplayModeError>(base::Wrap("render", e)), nullptr);
  EXPECT_EQ(base::As<UnsupportedDisplayModeError>(e)->Assessment.Mode, "too_small");
}

TEST(VerifyDisplayForCapture, Verdicts) {
  kvsdk::WindowRect min = GoodWindow();
  min.IsIconic = true;
  {
    FakeClient c;
    // Both calls below are expected to see this same minimised window, so afterRestore alone makes
    // the difference between passing and being refused.
    c.rects = {min};
    auto before = verifyDisplayForCapture(c, false, false);
    ASSERT_TRUE(before.has_value()) << before.error().message;
    auto after = verifyDisplayForCapture(c, false, true);
    ASSERT_FALSE(after.has_value());
    const auto* refused = base::As<UnsupportedDisplayModeError>(after.error());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Assessment.Status, "blocked");
    EXPECT_EQ(after.error().message,
              "capture refused (Minimized): Korvane remained minimized after attempting to restore it. Restore "
              "Korvane onto a visible monitor in Borderless Windowed or Windowed mode and try again.");
    // Skipping the check lets even a blocked window through.
    EXPECT_TRUE(verifyDisplayForCapture(c, true, true).has_value());
  }
  {
    FakeClient c;  // no window
    auto failed = verifyDisplayForCapture(c, false, false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "could not verify Korvane display mode: Korvane Simulator window not found");
    // Two levels are checked: the call succeeds, yet the optional inside it is empty because there
    // was no window to return.
    auto skipped = verifyDisplayForCapture(c, true, false);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_FALSE(skipped->has_value());
  }
}

TEST(ClampRectToMonitor, Cases) {
  struct Case {
    const char* name;
    std::optional<kvsdk::WindowRect> rect;
    bool allowNegative;
    CaptureRect want;
  };
  auto onMonitor = [](int x, int y, int w, int h) {
    kvsdk::WindowRect r = window(x, y, w, h);
    return r;
  };
  // Clears the monitor size, so the limits come from allowNegative instead of from monitor edges.
  auto free = [](int x, int y, int w, int h) {
    kvsdk::WindowRect r = window(x, y, w, h);
    r.MonitorWidth = r.MonitorHeight = 0;
    return r;
  };
  // In the row at x = 1700, 1920 - 1700 leaves 220 pixels, under the minimum of 320, so the
  // rectangle is filled in but not usable. In the row at -100,-10, the right edge is 1280 - 100 =
  // 1180 and the bottom 720 - 10 = 710; with left and top raised to 0 these become the size.
  const Case cases[] = {
      {"absent", std::nullopt, false, {}},
      {"too small before clamping", onMonitor(0, 0, 319, 240), false, {}},
      {"1921 wide on a 1920 monitor", onMonitor(0, 0, 1921, 1080), false, {0, 0, 1920, 1080, true}},
      {"odd width rounds down", onMonitor(10, 20, 1279, 721), false, {10, 20, 1278, 720, true}},
      {"mostly off the monitor becomes too small", onMonitor(1700, 0, 1280, 720), false, {1700, 0, 220, 720, false}},
      {"unknown monitor clamps negatives", free(-100, -10, 1280, 720), false, {0, 0, 1180, 710, true}},
      {"unknown monitor keeps negatives when allowed", free(-100, -10, 1280, 720), true,
       {-100, -10, 1280, 720, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureRect got = clampRectToMonitor(c.rect, c.allowNegative);
    EXPECT_EQ(got.Usable, c.want.Usable);
    // Coordinates are compared when the row expects a usable rectangle or a width, which includes
    // the 220 wide one. The two empty results are checked through Usable alone.
    if (c.want.Usable || c.want.Width) {
      EXPECT_EQ(got.X, c.want.X);
      EXPECT_EQ(got.Y, c.want.Y);
      EXPECT_EQ(got.Width, c.want.Width);
      EXPECT_EQ(got.Height, c.want.Height);
    }
  }
}

}  // namespace
}  // namespace stewdesk::capture

// The Windows stand-in end to end: the real client finds its named file
// mapping, drives it with the registered broadcast message, finds its window
// by title and reads the frame back from the window's pixels; closing it
// removes the mapping.
#include <windows.h>

#include <gtest/gtest.h>

#include "internal/base/wide_text.h"
#include "internal/kvsdk/sim_client.h"
#include "internal/kvsdk/window_rect.h"
#include "tools/kvsim/frame_band.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsim {
namespace {

constexpr int kWidth = 640, kHeight = 360;

class KvsimOnWindows : public testing::Test {
 protected:
  std::string log() const { return (dir_ / "commands.jsonl").string(); }

  std::unique_ptr<KvsimProcess> start(std::vector<std::string> args) {
    args.insert(args.end(), {"-width", std::to_string(kWidth), "-height", std::to_string(kHeight), "-log", log()});
    auto p = KvsimProcess::Start({KVSIM_BINARY, args, {}});
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : nullptr;
  }

  // The band as the window's client area shows it now.
  base::Result<BandValue> bandInWindow() {
    HWND w = FindWindowW(nullptr, base::WidenUTF8(kvsdk::kSimWindowTitle).c_str());
    if (w == nullptr) return base::Fail("window not found");
    HDC dc = GetDC(w);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
    GdiFlush();
    // DIB rows are BGR, padded to 4 bytes; the band is grey-level, so the
    // channel order does not matter.
    int stride = (kWidth * 3 + 3) & ~3;
    auto band = DecodeFrameBand(static_cast<const uint8_t*>(bits), kWidth, kHeight, stride);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(w, dc);
    return band;
  }

  int inspectFrame(kvsdk::Client& c) {
    auto p = c.Inspect();
    return p ? p->ReplayFrameNum : -1;
  }

  testsupport::TempDir dir_;
};

TEST_F(KvsimOnWindows, ObeysTheBroadcastsAndShowsTheFrame) {
  auto sim = start({"-frames", "100000", "-x", "40", "-y", "30"});
  ASSERT_TRUE(sim);
  kvsdk::SimClient c;
  ASSERT_TRUE(c.Startup());

  ASSERT_TRUE(c.ReplaySetPlayPosition(0, 70000));
  ASSERT_TRUE(c.CamSwitchNum("7", 2, 0));
  ASSERT_TRUE(WaitFor([&] { return inspectFrame(c) == 70000 && c.Inspect()->CamCarIdx == 2; }, 5000));
  ASSERT_TRUE(WaitFor([&] { auto b = bandInWindow(); return b && b->frame == 70000; }, 5000));
  auto band = bandInWindow();
  ASSERT_TRUE(band) << band.error().message;
  EXPECT_EQ(band->carIdx, 2);
  EXPECT_EQ(band->camGroup, 2);

  ASSERT_TRUE(c.ReplaySetPlaySpeed(1, false));
  ASSERT_TRUE(WaitFor([&] { return inspectFrame(c) >= 70030; }, 5000));  // half a second of play
  ASSERT_TRUE(c.ReplaySetPlaySpeed(0, false));
  ASSERT_TRUE(c.CamSetState(8));
  ASSERT_TRUE(WaitFor([&] { return c.Inspect()->CamCameraState == 8; }, 5000));

  // The window the client finds is the stand-in's, with the asked client
  // size and a caption.
  auto rect = c.SimWindowRect();
  ASSERT_TRUE(rect) << rect.error().message;
  EXPECT_EQ(rect->Width, kWidth);
  EXPECT_EQ(rect->Height, kHeight);
  EXPECT_TRUE(rect->IsVisible);
  EXPECT_FALSE(rect->IsIconic);
  EXPECT_EQ(rect->Style & kvsdk::kWindowStyleCaption, kvsdk::kWindowStyleCaption);
  c.Shutdown();

  std::string text = testsupport::ReadTestFile(log());
  EXPECT_NE(text.find(R"({"cmd":"replay_set_play_position","mode":0,"frame":70000,"w_param":4,"l_param":70000,)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"({"cmd":"cam_switch_num","car_number_code":7,"car_idx":2,"group":2,"camera":0,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"cmd":"cam_set_state","state":8,)"), std::string::npos);

  EXPECT_EQ(sim->Stop(), 0);
  kvsdk::SimClient after;
  auto st = after.Startup();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message.starts_with("not connected to Korvane (OpenFileMappingW failed: "))
      << st.error().message;
}

TEST_F(KvsimOnWindows, SecondSimulatorIsRefusedWhileTheFirstHoldsTheMapping) {
  auto first = start({"-window=false"});
  ASSERT_TRUE(first);
  auto second = KvsimProcess::Start({KVSIM_BINARY, {"-window=false"}, {}});
  ASSERT_FALSE(second);
  EXPECT_EQ(first->Stop(), 0);
}

}  // namespace
}  // namespace stewdesk::kvsim

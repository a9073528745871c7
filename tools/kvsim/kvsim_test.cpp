// The stand-in end to end on a private Xvfb display: the real client
// drives it, the window shows the frame, the command log records it, and
// SIGTERM removes its channels.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/kvsdk/sim_client.h"
#include "internal/kvsdk/x11_includes.h"
#include "internal/kvsdk/x11_window.h"
#include "tools/kvsim/frame_band.h"
#include "tools/kvsim/harness.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsim {
namespace {

namespace fs = std::filesystem;

// Tests share one X display, but each has its own temporary directory for the telemetry file,
// socket and command log. The two channel paths go into this process's environment for the client
// and into the child's for the simulator; both sides must get the same ones to meet.
class KvsimOnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    auto x = SharedXvfbServer();
    // A server that is installed but fails to start is a test failure; a null pointer merely skips
    // the test.
    ASSERT_TRUE(x) << x.error().message;
    if (*x == nullptr) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = *x;
    ::setenv("DISPLAY", xvfb_->Display().c_str(), 1);
    ::setenv("STEWDESK_KVSDK_SHM", telemetry().c_str(), 1);
    ::setenv("STEWDESK_KVSDK_BROADCAST", socket().c_str(), 1);
  }
  // Also runs after a skipped SetUp, where unsetting a missing variable does no harm. DISPLAY
  // stays set to the shared server.
  void TearDown() override {
    ::unsetenv("STEWDESK_KVSDK_SHM");
    ::unsetenv("STEWDESK_KVSDK_BROADCAST");
  }

  std::string telemetry() const { return (dir_ / "telemetry").string(); }
  std::string socket() const { return (dir_ / "bc").string(); }
  std::string log() const { return (dir_ / "commands.jsonl").string(); }

  // Adds the window size that bandOnScreen reads, so the two must change together. A failed start
  // is recorded here and returns null, which callers have to check before going on.
  std::unique_ptr<KvsimProcess> start(std::vector<std::string> args) {
    args.insert(args.end(), {"-width", "640", "-height", "360", "-log", log()});
    auto p = KvsimProcess::Start({KVSIM_BINARY, args,
                                  {{"DISPLAY", xvfb_->Display()},
                                   {"STEWDESK_KVSDK_SHM", telemetry()},
                                   {"STEWDESK_KVSDK_BROADCAST", socket()}}});
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : nullptr;
  }

  // The band as the window shows it now, read from the screen.
  base::Result<BandValue> bandOnScreen() {
    Display* d = XOpenDisplay(xvfb_->Display().c_str());
    Window w = kvsdk::x11::FindWindowByTitle(d, kvsdk::kSimWindowTitle);
    XImage* img = XGetImage(d, w, 0, 0, 640, 360, AllPlanes, ZPixmap);
    std::vector<uint8_t> rgb(640 * 360 * 3);
    for (int y = 0; y < 360; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Red is taken from bits 16..23, green from 8..15 and blue from 0..7, so 0xFF8040 gives
        // 255, 128, 64. The decoder sums the three channels, so their order would not affect the
        // band.
        unsigned long px = XGetPixel(img, x, y);
        uint8_t* o = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        o[0] = static_cast<uint8_t>(px >> 16);
        o[1] = static_cast<uint8_t>(px >> 8);
        o[2] = static_cast<uint8_t>(px);
      }
    }
    XDestroyImage(img);
    XCloseDisplay(d);
    return DecodeFrameBand(rgb.data(), 640, 360, 640 * 3);
  }

  // Gives -1 while no state can be read, so a polling condition just tries again.
  int inspectFrame(kvsdk::Client& c) {
    auto p = c.Inspect();
    return p ? p->ReplayFrameNum : -1;
  }

  XvfbServer* xvfb_ = nullptr;
  testsupport::TempDir dir_;
};

TEST_F(KvsimOnXvfb, ObeysTheClientAndShowsTheFrame) {
  auto sim = start({"-frames", "100000"});
  ASSERT_TRUE(sim);
  kvsdk::SimClient c;
  ASSERT_TRUE(c.Startup());

  ASSERT_TRUE(c.ReplaySetPlayPosition(0, 70000));
  ASSERT_TRUE(c.CamSwitchNum("7", 2, 0));
  // Commands take effect in another process, so the result is polled for. The telemetry and the
  // window are waited for separately, as one may show the new frame before the other.
  ASSERT_TRUE(WaitFor([&] { return inspectFrame(c) == 70000 && c.Inspect()->CamCarIdx == 2; }, 3000));
  ASSERT_TRUE(WaitFor([&] { auto b = bandOnScreen(); return b && b->frame == 70000; }, 3000));
  auto band = bandOnScreen();
  ASSERT_TRUE(band) << band.error().message;
  EXPECT_EQ(band->carIdx, 2);
  EXPECT_EQ(band->camGroup, 2);

  ASSERT_TRUE(c.ReplaySetPlaySpeed(1, false));
  // 30 frames past 70000, at 60 frames per second.
  ASSERT_TRUE(WaitFor([&] { return inspectFrame(c) >= 70030; }, 3000));  // half a second of play
  ASSERT_TRUE(c.ReplaySetPlaySpeed(0, false));
  ASSERT_TRUE(c.CamSetState(8));
  // The camera state was sent after the pause. Once it shows up, the pause has been obeyed too,
  // given that commands are handled in order, and the frame read next should be final.
  ASSERT_TRUE(WaitFor([&] { return c.Inspect()->CamCameraState == 8; }, 3000));
  int paused = inspectFrame(c);
  // Playback still running at normal speed would move about 6 frames in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(inspectFrame(c), paused);
  c.Shutdown();

  std::string text = testsupport::ReadTestFile(log());
  // The expected texts stop after a comma, so the fields that follow in the log line are left
  // unchecked. The car is asked for by number 7 but logged with index 2 as well, the index that
  // the band shows.
  EXPECT_NE(text.find(R"({"cmd":"replay_set_play_position","mode":0,"frame":70000,"w_param":4,"l_param":70000,)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"({"cmd":"cam_switch_num","car_number_code":7,"car_idx":2,"group":2,"camera":0,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"cmd":"cam_set_state","state":8,)"), std::string::npos);

  // Status 0 rather than 143 shows that the simulator handled SIGTERM and left by itself, which is
  // what lets it remove the two files checked next.
  EXPECT_EQ(sim->Stop(), 0);
  EXPECT_FALSE(fs::exists(telemetry()));
  EXPECT_FALSE(fs::exists(socket()));
}

// What the capture engine will do: record the window with ffmpeg, encode
// it as the clips are encoded and read the frame back from a still.
TEST_F(KvsimOnXvfb, FrameSurvivesARecordedClip) {
  if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // Places the window at the screen's origin, because ffmpeg grabs the 640x360 area at +0,0 and
  // not a particular window.
  auto sim = start({"-frames", "5000", "-x", "0", "-y", "0"});
  ASSERT_TRUE(sim);
  kvsdk::SimClient c;
  ASSERT_TRUE(c.Startup());
  ASSERT_TRUE(c.ReplaySetPlayPosition(0, 4321));
  // The recording must not begin before the frame is on screen, since the still is taken from the
  // clip's first frame.
  ASSERT_TRUE(WaitFor([&] { auto b = bandOnScreen(); return b && b->frame == 4321; }, 3000));
  std::string clip = (dir_ / "clip.mp4").string(), still = (dir_ / "still.rgb").string();
  // Scaling to 480 leaves cells 10 pixels wide. The yuv420p format stores colour at half
  // resolution, which costs a grey-level band nothing.
  auto rec = testsupport::RunProcess({"/usr/bin/ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", "30",
                                      "-draw_mouse", "0", "-video_size", "640x360", "-i", xvfb_->Display() + "+0,0",
                                      "-frames:v", "10", "-vf", "scale=480:270,format=yuv420p", clip});
  ASSERT_EQ(rec.status, 0) << rec.err;
  auto dec = testsupport::RunProcess({"/usr/bin/ffmpeg", "-loglevel", "error", "-i", clip, "-frames:v", "1", "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", still});
  ASSERT_EQ(dec.status, 0) << dec.err;
  std::string rgb = testsupport::ReadTestFile(still);
  // Raw video has no header, so the file holds exactly one frame of 388800 bytes.
  ASSERT_EQ(rgb.size(), 480u * 270u * 3u);
  auto band = DecodeFrameBand(reinterpret_cast<const uint8_t*>(rgb.data()), 480, 270, 480 * 3);
  ASSERT_TRUE(band) << band.error().message;
  EXPECT_EQ(band->frame, 4321);
}

TEST_F(KvsimOnXvfb, OffersTheSessionOfAGivenReplay) {
  rpywriter::Scenario sc;
  sc.Cars = 2;
  sc.Seconds = 4;
  sc.SessionID = 31337;
  auto rpy = rpywriter::WriteReplayInto(dir_.str(), sc);
  ASSERT_TRUE(rpy) << rpy.error().message;
  // Runs without a window, since this test reads telemetry and no pixels.
  auto sim = start({"-rpy", *rpy, "-window=false"});
  ASSERT_TRUE(sim);
  kvsdk::SimClient c;
  ASSERT_TRUE(c.Startup());
  auto p = c.Inspect();
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->SessionID, 31337);
  EXPECT_EQ(p->TrackDisplayName, sc.Track);
  // 4 seconds at 60 frames per second make 240. The sum of the current frame and the frames left
  // is compared, so the test need not know where the replay stands.
  EXPECT_EQ(p->ReplayFrameNum + p->ReplayFrameEnd, 240);
  EXPECT_EQ(p->Drivers.size(), 2u);  // the pace car is left out
}

TEST_F(KvsimOnXvfb, RefusesToReplaceAFileThatIsNotASocket) {
  // Puts an ordinary file where the simulator wants to bind its socket; its content shows
  // afterwards whether it was touched.
  testsupport::WriteTestFile(socket(), "precious");
  // Run directly because the error text on stderr is compared, and KvsimProcess reports just the
  // exit status.
  auto r = testsupport::RunProcess({KVSIM_BINARY, "-window=false"},
                                   {.setEnv = {{"STEWDESK_KVSDK_SHM", telemetry()},
                                               {"STEWDESK_KVSDK_BROADCAST", socket()}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvsim: bind " + socket() + ": exists and is not a socket\n");
  EXPECT_EQ(testsupport::ReadTestFile(socket()), "precious");
  // The failed start must not leave a telemetry file behind either.
  EXPECT_FALSE(fs::exists(telemetry()));
}

}  // namespace
}  // namespace stewdesk::kvsim

// The reader against replays made by an independent writer: roster and
// frame counts must be what that writer put in.
#include <gtest/gtest.h>

#include <array>

#include "internal/replay/replay.h"

namespace stewdesk::replay {
namespace {

TEST(GoldenReplays, DecodeCompletely) {
  struct Case {
    const char* path;
    size_t drivers, frames, inputs, states, times, cars;
    int64_t keyframes;
  };
  const std::array cases = {
      Case{"g1/31415926_golden_one.rpy", 9, 1800, 1525, 1493, 1715, 16154, 1},
      Case{"g2/golden-two.rpy", 14, 1500, 1500, 1475, 1052, 21000, 2},
      Case{"g3/777_short.rpy", 6, 720, 710, 703, 682, 3600, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ParseReplay(std::string(STEWDESK_SOURCE_DIR) + "/testdata/golden/" + c.path);
    // This must stop the test, because r is dereferenced below; the remaining cases then do not
    // run.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->Info.Drivers.size(), c.drivers);
    EXPECT_EQ(r->Info.VersKeyframes, c.keyframes);
    auto frames = DecodeFrames(r->Image, r->Info.PTPROffset, r->Info.SRPROffset, FindLocalSchema(r->Image));
    ASSERT_EQ(frames.size(), c.frames);
    size_t inputs = 0, states = 0, times = 0, cars = 0;
    for (size_t i = 0; i < frames.size(); i++) {
      // Each frame must carry its own position as index, so a repeated or reordered frame fails
      // even when the total is right.
      ASSERT_EQ(frames[i].FrameIndex, static_cast<int64_t>(i));
      // has_value() adds 0 or 1, so the sum counts frames that have the part: 1525 of 1800 in the
      // first case.
      inputs += frames[i].PlayerCarInputs.has_value();
      states += frames[i].PlayerCarState.has_value();
      times += frames[i].SessionTime.has_value();
      // Adds up entries over all frames, not distinct cars: 3600 in 720 frames is 5 per frame on
      // average.
      cars += frames[i].RemoteCars.size();
    }
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(cars, c.cars);
  }
}

}  // namespace
}  // namespace stewdesk::replay

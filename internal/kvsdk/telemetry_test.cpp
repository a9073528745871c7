// The telemetry memory: header and buffer choice, the connected bit, and
// images whose header or descriptors point outside the mapping.
#include "internal/kvsdk/telemetry.h"

#include <gtest/gtest.h>

#include "tools/testsupport/test_image.h"
#include "tools/kvsim/telemetry_writer.h"

namespace stewdesk::kvsdk {
namespace {

using testimage::bytes;
using testimage::kSession;
using testimage::values;
MemoryView view(const std::string& image) {
  return MemoryView{reinterpret_cast<const unsigned char*>(image.data()), image.size()};
}

// Four buffers holding the value 100 + i, with the given tick counts.
std::string fourBuffers(std::array<int32_t, 4> ticks, int32_t numBuf) {
  std::string image = kvsim::BuildImage("", {});
  unsigned char* m = bytes(image);
  kvsim::PutLE32(m + kOffNumBuf, numBuf);
  for (int i = 0; i < 4; ++i) {
    int32_t off = 2048 + 64 * i;
    kvsim::PutLE32(m + OffBufOffset(i), off);
    kvsim::PutLE32(m + OffBufTickCount(i), ticks[static_cast<size_t>(i)]);
    kvsim::PutLE32(m + off, 100 + i);  // ReplayFrameNum sits at offset 0 of a buffer
  }
  return image;
}

TEST(LatestVarInt, PicksTheFirstBufferWithTheGreatestTickAmongThoseInUse) {
  struct Case {
    std::array<int32_t, 4> ticks;
    int32_t numBuf;
    int32_t want;
  };
  const Case cases[] = {
      {{7, 9, 9, 3}, 4, 101},    // first of equal maxima
      {{7, 9, 9, 30}, 2, 101},   // only buffers 0 and 1 are in use
      {{7, 9, 9, 30}, 9, 103},   // at most four are looked at
      {{-5, -2, -9, -1}, 4, 100},  // nothing above -1: buffer 0
      {{7, 9, 9, 3}, 0, 0},      // no buffers: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "numBuf " << c.numBuf << " ticks " << c.ticks[0] << "," << c.ticks[1] << ","
                                    << c.ticks[2] << "," << c.ticks[3]);
    std::string image = fourBuffers(c.ticks, c.numBuf);
    TelemetryHeader h = readHeader(view(image));
    EXPECT_EQ(latestVarInt(view(image), readVarHeaders(view(image), h), kVarReplayFrameNum, h), c.want);
  }
}

TEST(Inspect, ReadsValuesAndKeepsOnlyRealCars) {
  std::string image = kvsim::BuildImage(kSession, values(250));
  auto p = inspectMemory(view(image));
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->TrackDisplayName, "Ring");
  EXPECT_EQ(p->SessionID, 5);
  EXPECT_EQ(p->ReplayFrameNum, 250);
  EXPECT_EQ(p->ReplayFrameEnd, 750);
  EXPECT_EQ(p->CamCarIdx, 2);
  ASSERT_EQ(p->Drivers.size(), 1u);  // pace car and blank number left out
  EXPECT_EQ(p->Drivers[0].CarNumber, "07");
  EXPECT_EQ(base::MarshalCompactLine(ToJson(*p)),
            R"({"track_display_name":"Ring","track_config_name":"","session_id":5,"subsession_id":0,)"
            R"("replay_frame_num":250,"replay_frame_end":750,"replay_play_speed":0,"cam_car_idx":2,)"
            R"("cam_group_number":0,"cam_camera_state":0,"camera_groups":null,"drivers":[{"car_idx":2,)"
            R"("car_number":"07","user_name":"A","car_screen_name":"","is_pace_car":false}]})"
            "\n");
}

TEST(Inspect, StatusWithoutBitZeroIsDisconnected) {
  std::string image = kvsim::BuildImage(kSession, values(1), /*connected=*/false);
  kvsim::PutLE32(bytes(image) + kOffStatus, 6);
  auto p = inspectMemory(view(image));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "Korvane sim disconnected");
}

// Offsets, lengths and counts that point beyond the mapping read as 0 or
// empty text instead of touching memory outside it.
TEST(Inspect, HeaderPointingOutsideTheMappingReadsAsZeroOrEmpty) {
  struct Case {
    const char* name;
    size_t field;
    int32_t value;
    int wantFrame;
    int wantSession;
  };
  const Case cases[] = {
      {"session text offset beyond the end", kOffSessionInfoOffset, 1 << 30, 42, 0},
      {"session text offset negative", kOffSessionInfoOffset, -64, 42, 0},
      {"session text length beyond the end", kOffSessionInfoLen, 0x7fffffff, 42, 5},
      {"descriptor array beyond the end", kOffVarHeaderOffset, 0x7ffffff0, 0, 5},
      {"huge descriptor count", kOffNumVars, 0x7fffffff, 42, 5},
      {"newest buffer beyond the end", OffBufOffset(1), 0x7ffffff0, 0, 5},
      {"newest buffer at a negative offset", OffBufOffset(1), -0x7ffffff0, 0, 5},
      {"buffer length beyond the end", kOffBufLen, 0x7fffffff, 42, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // BuildImage publishes once, into buffer 1, which is then the newest.
    std::string image = kvsim::BuildImage(kSession, values(42));
    kvsim::PutLE32(bytes(image) + c.field, c.value);
    auto p = inspectMemory(view(image));
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->ReplayFrameNum, c.wantFrame);
    EXPECT_EQ(p->SessionID, c.wantSession);
  }
}

TEST(ReadVarHeaders, DescriptorsAreClippedToTheMapping) {
  std::string image = kvsim::BuildImage("", values(42));
  TelemetryHeader h = readHeader(view(image));
  // Cut the mapping in the middle of the third descriptor's name.
  size_t cut = kHeaderSize + 2 * kVarHeaderSize + 16 + 3;
  MemoryView part{reinterpret_cast<const unsigned char*>(image.data()), cut};
  VarHeaderMap vars = readVarHeaders(part, h);
  EXPECT_EQ(vars.size(), 3u);
  EXPECT_TRUE(vars.contains("Rep"));  // the name ends where the mapping does
  // A descriptor whose value offset lies beyond the mapping reads 0.
  winVarHeader far{2, 1 << 30, 1, "Far"};
  VarHeaderMap one{{"Far", far}};
  EXPECT_EQ(latestVarInt(view(image), one, "Far", h), 0);
  EXPECT_EQ(latestVarInt(view(image), one, "Missing", h), 0);
}

TEST(ReadHeader, MappingShorterThanTheHeaderReadsZeros) {
  std::string image = kvsim::BuildImage(kSession, values(42));
  MemoryView tiny{reinterpret_cast<const unsigned char*>(image.data()), 6};
  TelemetryHeader h = readHeader(tiny);
  EXPECT_EQ(h.version, 2);
  EXPECT_EQ(h.status, 0);  // its last byte is beyond the mapping
  EXPECT_FALSE(inspectMemory(tiny));
}

}  // namespace
}  // namespace stewdesk::kvsdk

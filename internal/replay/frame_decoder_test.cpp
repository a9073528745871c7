/*
 * Builds replay images byte by byte, intact or damaged at a chosen spot, and checks what the
 * frame, car, input, reference-frame and schema decoders make of them. The little-endian helpers
 * feed the chunk and record builders, whose strings a Stream collects between its two tags;
 * finish() must run before decode(), because it sets the stream's end. Most tests are tables of
 * cases in which one value sits just inside or outside a limit. The last test instead takes a
 * generated replay and compares decoding in many short runs with a single pass.
 */
#include "internal/replay/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "internal/base/json.h"
#include "internal/replay/image_bytes.h"
#include "internal/replay/replay_info.h"
#include "internal/replay/replay_json.h"
#include "internal/replay/sim_var.h"
#include "tools/rpywriter/bit_writer.h"
#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::replay {
namespace {

// Low byte first, and bits above the sixteenth are dropped: 0x5432 becomes the bytes 32 54.
std::string le16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A chunk with its head; length defaults to the real one, padding to 4.
std::string chunk(int type, const std::string& body, int length = -1) {
  // An explicit length is written as given, even when it contradicts the body, which is how the
  // tests make damaged chunks.
  std::string c = le16(static_cast<uint32_t>(type)) +
                  le16(static_cast<uint32_t>(length < 0 ? body.size() + 4 : length)) + body;
  // The padding is not counted in the length field, matching the decoder, which rounds the length
  // up to 4 to find the next chunk. A 34-byte body gives length 38 and 40 bytes in all; the outer
  // % 4 adds nothing when the size is already aligned.
  c.append((4 - c.size() % 4) % 4, '\0');
  return c;
}

// One remote car record: u16 length, eight words (w7 carries the index).
std::string carRecord(int carIdx, int length = 34, uint32_t w1 = 1000) {
  // The record always holds at least 2 + 32 = 34 bytes, so a length below 34 is only a false claim
  // in its head.
  std::string r = le16(static_cast<uint32_t>(length));
  for (int k = 0; k < 8; k++) {
    r += le32(k == 7 ? static_cast<uint32_t>(carIdx) << 16 : k == 1 ? w1 : 0);
  }
  // Longer records really get their extra bytes, so the next record starts where the length says:
  // length 40 adds 6 zeros.
  r.append(static_cast<size_t>(std::max(0, length - 34)), '\0');
  return r;
}

// The first word holds the time in its low 24 bits and the state, 4, in the four bits above; the
// second holds session number 2. The time must stay below 2^24 or it would spill into the state.
std::string sessionTimeBody(uint32_t hundredths) { return le32(hundredths | (4u << 24)) + le32(2); }

// An image with a header area, "PTPR", a stream and "SRPR".
struct Stream {
  std::string b;
  // srpr stays 0 until finish(), and DecodeFrames returns nothing for an end at or before the
  // start.
  int64_t ptpr = 0, srpr = 0;

  // pad counts from the start of the tag, so 12 leaves 8 filler bytes before the stream. The 600
  // bytes in front keep ptpr above 0, which DecodeFrames requires.
  explicit Stream(int pad = 12, std::string afterTag = "") : b(600, '\0') {
    std::memcpy(b.data(), "YLPR", 4);
    ptpr = static_cast<int64_t>(b.size());
    b += "PTPR";
    std::string filler(static_cast<size_t>(pad - 4), '\0');
    // The min keeps an afterTag longer than the filler from being written past its end.
    std::memcpy(filler.data(), afterTag.data(), std::min(afterTag.size(), filler.size()));
    b += filler;
  }
  void keyframe() { b += std::string("VERS") + std::string(12, '\0'); }
  // A frame of the given chunks, padded with a skipped chunk to at least
  // 100 bytes (the probe's minimum); size < 0 writes the real size.
  int64_t frame(const std::vector<std::string>& chunks, int size = -1, uint32_t tick = 0x5432) {
    std::string body;
    for (const auto& c : chunks) body += c;
    // The filler brings the frame to exactly 100 bytes: one session-time chunk takes 12, so the
    // filler is a 4-byte head plus 76 zeros, and 8 + 12 + 80 = 100. Chunks are multiples of 4, so
    // a body reaching this line has at most 88 bytes and the subtraction cannot go below 0.
    if (body.size() + 8 < 100) body += chunk(99, std::string(100 - 8 - body.size() - 4, '\0'));
    const int64_t at = static_cast<int64_t>(b.size());
    // A forced size changes only the header; the bytes that follow stay as they are. The default
    // tick matters to the probe, since a start 4 bytes too late reads it as a frame size.
    b += le16(static_cast<uint32_t>(size < 0 ? body.size() + 8 : size)) + le16(0) + le16(tick) + le16(7);
    b += body;
    return at;
  }
  void finish() {
    srpr = static_cast<int64_t>(b.size());
    // The bytes after the tag keep the image longer than the stream, so a chunk overhanging the
    // last frame still has bytes to read.
    b += "SRPR" + std::string(60, '\0');
  }
  std::vector<FrameData> decode(const std::optional<SimVarBlockHeader>& schema = std::nullopt) const {
    return DecodeFrames(b, ptpr, srpr, schema);
  }
};

// The wrong start must find fewer frames, not none. With the stream at +12, the probe from +16
// reads tick 0x5432 as size 21554, counts one frame and leaves the stream, against five from +12.
// In the last case size 150 counts once and then lands on zeros inside the second frame.
TEST(DecodeFrames, ProbeChoosesTheLongerRun) {
  struct Case {
    const char* name;
    int pad;
    std::string afterTag;  // bytes at PTPR + 4 .. the stream
    int64_t firstOffset;   // relative to PTPR
  };
  // With pad 16 the bytes at +12 are read as a frame header.
  const std::vector<Case> cases = {
      {"frames at +12", 12, "", 12},
      {"+12 holds a too-small size", 16, std::string(8, '\0') + le16(64), 16},
      {"+12 holds a plausible size leading nowhere", 16, std::string(8, '\0') + le16(150), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.pad, c.afterTag);
    for (int k = 0; k < 5; k++) s.frame({chunk(50, sessionTimeBody(100 + k))});
    s.finish();
    auto frames = s.decode();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].Offset, s.ptpr + c.firstOffset);
    // Times run from 100 to 104, so the fifth frame's value shows that the walk stayed aligned
    // through all five.
    EXPECT_EQ(frames[4].SessionTime->SessionTimeHundredths, 104);
  }
}

TEST(DecodeFrames, NoPlausibleFrameOrBadBoundsGiveNothing) {
  Stream s;
  // Both starts must fail here: +12 reads size 60 and +16 reads the tick. The default tick would
  // pass as a size and give the probe one frame.
  s.frame({}, 60, 0);  // below the probe's minimum size (and 0 read from +16)
  s.frame({});
  s.finish();
  EXPECT_TRUE(s.decode().empty());

  Stream ok;
  ok.frame({});
  ok.finish();
  // Shows that this stream decodes with proper bounds, so the empty results below come from the
  // bounds alone: start 0, end equal to start, and end one byte past the image.
  EXPECT_EQ(ok.decode().size(), 1u);
  EXPECT_TRUE(DecodeFrames(ok.b, 0, ok.srpr, std::nullopt).empty());
  EXPECT_TRUE(DecodeFrames(ok.b, ok.ptpr, ok.ptpr, std::nullopt).empty());
  EXPECT_TRUE(DecodeFrames(ok.b, ok.ptpr, static_cast<int64_t>(ok.b.size()) + 1, std::nullopt).empty());
}

TEST(DecodeFrames, KeyframesAreSkippedAndNotCounted) {
  Stream s;
  // A keyframe at the very start makes the probe skip it as well; the start at +16 lands on the
  // keyframe's zeros and finds nothing.
  s.keyframe();
  const int64_t f0 = s.frame({});
  s.keyframe();
  s.keyframe();
  // The six bits above the tick are all set, so a decoder that did not mask them would report
  // 0xFC01 instead of 1.
  const int64_t f1 = s.frame({}, -1, 0xFC01);
  s.frame({});
  s.finish();
  auto frames = s.decode();
  ASSERT_EQ(frames.size(), 3u);
  // The index counts frames only, so the two keyframes between the first and second frame leave no
  // gap.
  for (size_t i = 0; i < frames.size(); i++) EXPECT_EQ(frames[i].FrameIndex, static_cast<int64_t>(i));
  EXPECT_EQ(frames[0].Offset, f0);
  EXPECT_EQ(frames[1].Offset, f1);
  EXPECT_EQ(frames[1].TickTime, 1);  // low 10 bits
  EXPECT_EQ(frames[1].Flags, 7);
  EXPECT_EQ(frames[1].Size, 100);
}

TEST(DecodeFrames, ImplausibleFrameSizeEndsTheStream) {
  // 1..7 would start the next frame inside this one's header.
  for (int bad : {0, 1, 7, 60001}) {
    SCOPED_TRACE(bad);
    Stream s;
    s.frame({});
    s.frame({});
    // The probe counts the two good frames before this one, which beats the single frame it finds
    // from +16. The good frame after it must stay undecoded, since the decoder does not search for
    // a new header after a bad one.
    s.frame({}, bad);
    s.frame({});
    s.finish();
    EXPECT_EQ(s.decode().size(), 2u);
  }
}

TEST(DecodeFrames, LastFrameIsBoundedByTheStreamEnd) {
  Stream s;
  s.frame({});
  // Claims 400 bytes, but SRPR follows after 100: its chunks stop at SRPR.
  s.frame({chunk(50, sessionTimeBody(9))}, 400);
  s.finish();
  // Leaves just the 4 tag bytes after the stream, so the claimed 400 bytes also run past the end
  // of the image.
  s.b.resize(static_cast<size_t>(s.srpr) + 4);
  auto frames = s.decode();
  ASSERT_EQ(frames.size(), 2u);
  // Size repeats the header's claim; the stream end limits only where chunks are read.
  EXPECT_EQ(frames[1].Size, 400);
  EXPECT_EQ(frames[1].SessionTime->SessionTimeHundredths, 9);
}

TEST(DecodeFrames, BadChunkEndsItsFrameOnly) {
  // The session time comes second in the first frame, so its presence tells whether the chunk list
  // went on past the chunk under test.
  const std::string st = chunk(50, sessionTimeBody(5));
  struct Case {
    const char* name;
    std::string first;
    bool laterChunkDecoded;
  };
  const std::vector<Case> cases = {
      {"good chunk", chunk(7, "abcd"), true},
      {"length below 4", chunk(7, "abcd", 3), false},
      {"type above 300", chunk(301, "abcd"), false},
      {"type 300 is still a type", chunk(300, "abcd"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.frame({c.first, st});
    s.frame({st});
    s.finish();
    auto frames = s.decode();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].SessionTime.has_value(), c.laterChunkDecoded);
    // The next frame is found through the frame size, not through the chunks, so it decodes in
    // every case.
    EXPECT_TRUE(frames[1].SessionTime.has_value());
  }
}

TEST(DecodeFrames, ChunkMayOverhangItsFrameByFourBytes) {
  struct Case {
    int length;  // of the session-time chunk that starts 8 bytes before the frame's end
    bool decoded;
  };
  for (const Case c : {Case{12, true}, Case{16, false}}) {
    SCOPED_TRACE(c.length);
    Stream s;
    // Header and filler take 8 + 84 = 92 bytes, and the 8 bytes added next complete the claimed
    // 100. The tick is 0 so that the probe finds no frame from +16.
    s.b += le16(100) + le16(0) + le16(0) + le16(0) + chunk(99, std::string(80, '\0'));
    // The chunk starts at byte 92 of the frame. Length 12 ends at 104, exactly the allowed 4 bytes
    // over; length 16 ends at 108 and is rejected.
    s.b += le16(50) + le16(static_cast<uint32_t>(c.length)) + le32(77);
    s.frame({});  // its first four bytes are the overhanging chunk's second word
    s.finish();
    auto frames = s.decode();
    // Reading the second frame's first bytes as chunk data does not consume them; they still serve
    // as its header.
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].SessionTime.has_value(), c.decoded);
    if (c.decoded) {
      EXPECT_EQ(frames[0].SessionTime->SessionTimeHundredths, 77);
      // The second word is the next frame's size, 100, followed by its zero field; the low 6 bits
      // give 36.
      EXPECT_EQ(frames[0].SessionTime->SessionNum, 100 & 0x3F);
    }
  }
}

TEST(DecodeFrames, SessionTimeNeedsBothWordsInsideItsChunk) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::optional<int> hundredths;
  };
  // The single word makes a chunk of length 8, while the decoder needs 12 bytes inside the chunk
  // to read both words.
  const std::vector<Case> cases = {
      {"whole chunk", {chunk(50, sessionTimeBody(4321))}, 4321},
      // One word only: the second word would come from the next chunk's head.
      {"one word", {chunk(50, le32(4321)), chunk(7, "abcdefgh")}, std::nullopt},
      {"later replaces earlier", {chunk(50, sessionTimeBody(1)), chunk(50, sessionTimeBody(2))}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.frame(c.chunks);
    s.finish();
    auto frames = s.decode();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].SessionTime.has_value(), c.hundredths.has_value());
    if (c.hundredths) {
      EXPECT_EQ(frames[0].SessionTime->SessionTimeHundredths, *c.hundredths);
      EXPECT_EQ(frames[0].SessionTime->SessionState, 4);
      EXPECT_EQ(frames[0].SessionTime->SessionNum, 2);
    }
  }
}

TEST(DecodeFrames, RemoteCarRecords) {
  struct Case {
    const char* name;
    std::string records;
    std::vector<int> cars;
  };
  // Length 1001 still fits in 10 bits, so the upper limit rejects it, not the mask. Replacing the
  // high byte turns 0x0022 into 0xFC22, which masks back to 34. In the last case 30 bytes remain,
  // fewer than the smallest record, so no length is read from them.
  const std::vector<Case> cases = {
      {"three good", carRecord(1) + carRecord(2) + carRecord(3), {1, 2, 3}},
      {"third has length 20", carRecord(1) + carRecord(2) + carRecord(3, 20), {1, 2}},
      {"longer record's tail skipped", carRecord(1, 40) + carRecord(2), {1, 2}},
      {"length above 1000", carRecord(1) + carRecord(2, 1001), {1}},
      {"length in the low 10 bits", std::string(carRecord(1)).replace(1, 1, "\xFC") + carRecord(2), {1, 2}},
      {"too short for another record", carRecord(1) + std::string(30, '\x22'), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.frame({chunk(3, c.records), chunk(50, sessionTimeBody(1))});
    s.finish();
    auto frames = s.decode();
    ASSERT_EQ(frames.size(), 1u);
    std::vector<int> got;
    // Iterating the list yields decoded cars, and the index comes from the upper half of word 7,
    // where carRecord put it.
    for (const CarState& car : frames[0].RemoteCars) got.push_back(car.CarIdx);
    EXPECT_EQ(got, c.cars);
    EXPECT_TRUE(frames[0].SessionTime.has_value());  // a bad record ends only its chunk
  }
}

TEST(DecodeSchunkCar, FieldsFromTheEightWords) {
  const uint32_t w[8] = {
      63u << 26,                                                   // EngPower full scale
      0xABCDEFu | 1u << 24 | 1u << 27 | 2u << 28 | 1u << 30 | 1u << 31,  // DLong, flags, stream -2, invalid
      0x7FFu | 0x8000u << 16,                                      // Roll +pi, Alt minimum
      0x7FFFFu | 0xFFFu << 20,                                     // DLat +300, RPM 20000
      0xFFFFFFu | 0x7Fu << 24,                                     // Vx -1, steer +pi/2
      0x800000u | 0xFFu << 24,                                     // Vy minimum, ignored top byte
      0x8000u | 0x7FFu << 16,                                      // AngVel minimum, pitch +pi/2
      0x7FFFu | 63u << 16 | 1u << 23 | 7u << 24 | 0xFu << 28,      // yaw +pi, car 63, brake, gear 7
  };
  // Four leading bytes put the record at offset 4, so a decoder that ignored its offset would read
  // the wrong words.
  std::string img(4, '\0');
  for (uint32_t v : w) img += le32(v);
  const CarState c = DecodeSchunkCar(img, 4);
  EXPECT_DOUBLE_EQ(c.EngPower, 1.0);
  EXPECT_EQ(c.DLong, 0xABCDEF);
  EXPECT_TRUE(c.LookLeft);
  EXPECT_FALSE(c.LookRight);
  EXPECT_TRUE(c.PitLimiter);
  EXPECT_EQ(c.StreamID, -2);
  EXPECT_FALSE(c.IsValid);
  EXPECT_DOUBLE_EQ(c.Roll, kPi);
  EXPECT_NEAR(c.Alt, -50.0, 0.01);
  EXPECT_DOUBLE_EQ(c.DLat, 300);
  EXPECT_DOUBLE_EQ(c.EngRPM, 20000);
  // The raw speeds are signed 24-bit numbers: 0xFFFFFF extends to -1 and 0x800000 to the minimum,
  // -8388608.
  EXPECT_EQ(c.VxRaw, -1);
  EXPECT_DOUBLE_EQ(c.SteerAng, kPi / 2);
  EXPECT_EQ(c.VyRaw, -0x800000);
  EXPECT_EQ(c.AngVelRaw, -32768);
  EXPECT_DOUBLE_EQ(c.Pitch, kPi / 2);
  EXPECT_DOUBLE_EQ(c.Yaw, kPi);
  EXPECT_EQ(c.CarIdx, 63);
  EXPECT_TRUE(c.Brakelight);
  EXPECT_EQ(c.Gear, 7);
  // The stored gear is one above the name shown: 7 reads as "6", and the inputs test below has 4
  // reading as "3".
  EXPECT_EQ(c.GearName(), "6");

  // The packed form's accessors agree with the decoded record.
  const PackedCar p = ReadPackedCar(img, 4);
  // The accessors work on the packed words directly, so a change to a field's layout has to reach
  // both them and the full decoding.
  EXPECT_EQ(p.DLat(), c.DLat);
  EXPECT_EQ(p.CarIdx(), c.CarIdx);
  EXPECT_EQ(p.IsValid(), c.IsValid);
}

TEST(DecodePlayerCarInputs, Fields) {
  // Gear takes bits 0 to 3, engine speed bits 4 to 13 and steering the top 10 bits, where 0x200 is
  // the most negative signed value.
  const uint32_t a = 4u | 1023u << 4 | 0x200u << 22;  // gear 4, RPM full scale, steer minimum
  const uint32_t b = 255u << 16 | 51u << 24;
  // Exactly the 12 bytes the decoder requires. Throttle byte 0x80 must be read as unsigned 128; as
  // a signed char it would give a negative throttle. The explicit length keeps the zero bytes of
  // the literal.
  const std::string img = le32(a) + le32(b) + std::string("\x80\0\0\0", 4);
  const PlayerCarInputs in = DecodePlayerCarInputs(img, 0);
  EXPECT_EQ(in.Gear, 4);
  EXPECT_EQ(in.GearName(), "3");
  EXPECT_DOUBLE_EQ(in.EngRPM, 15000);
  EXPECT_NEAR(in.SteerAng, -3 * kPi, 0.02);
  EXPECT_DOUBLE_EQ(in.Throttle, 128 / 255.0);
  EXPECT_DOUBLE_EQ(in.Brake, 1.0);
  EXPECT_DOUBLE_EQ(in.Handbrake, 0.2);
}

// The reference-frame bit stream for R, V, W, Q and SI, after `prefix`.
std::string refFrameBits(const std::function<void(rpywriter::BitWriter&)>& prefix) {
  // The order and the three numbers given for each group must match DecodeSimRefFrame, because the
  // stream carries no markers: one differing width would shift every later value.
  rpywriter::BitWriter w;
  // The prefix goes into the same writer, so the reference frame follows it at the next bit, not
  // at a byte boundary.
  prefix(w);
  for (double v : {100.5, -20.25, 3.0}) w.PutFloat(v, -11, 6, 23, true);
  for (double v : {40.0, -1.5, 0.0}) w.PutFloat(v, -7, 4, 16, true);
  for (double v : {0.0, 0.0, 0.5}) w.PutFloat(v, -7, 4, 16, true);
  for (double v : {0.0, 0.0, 0.5, 0.75}) w.PutFloat(v, -15, 4, 16, true);
  w.Put(17, 16);
  return w.Bytes();
}

SimVarBlockHeader schemaOf(const std::vector<int>& types) {
  SimVarBlockHeader h;
  h.Tag = " HVS";
  h.CarIdx = -1;
  // The reference-frame walk looks only at the type codes and their order; the names and versions
  // are fillers.
  for (int t : types) h.Entries.push_back(SimVarEntry{"v" + std::to_string(t), t, 1, ""});
  return h;
}

TEST(DecodeFrames, PlayerChunk) {
  // Twelve bytes of inputs and 4 unused ones make 16, the offset at which the reference frame
  // starts. A body of just 12 bytes is below that, so not even its inputs are decoded.
  const std::string inputs = le32(3) + le32(0) + std::string(4, '\0') + std::string(4, '\0');
  const std::string plain = refFrameBits([](rpywriter::BitWriter&) {});
  // These bits match the entries 1, 5, 5 before the 15: a type 1 entry takes one bit, and a type 5
  // entry takes a presence bit followed by a value only when that bit is set.
  const std::string skipped = refFrameBits([](rpywriter::BitWriter& w) {
    w.Put(1, 1);                        // type 1
    w.Put(0, 1);                        // type 5, absent
    w.Put(1, 1);                        // type 5, present
    w.PutFloat(0.75, -6, 3, 6, false);  //   and its value
  });
  struct Case {
    const char* name;
    std::string body;
    std::optional<SimVarBlockHeader> schema;
    bool inputs, state;
  };
  const std::vector<Case> cases = {
      {"no reference frame bytes", inputs, std::nullopt, true, false},
      {"short inputs record", inputs.substr(0, 12), std::nullopt, false, false},
      {"no schema: frame from bit 0", inputs + plain, std::nullopt, true, true},
      {"schema with the frame only", inputs + plain, schemaOf({15}), true, true},
      {"entries of types 1 and 5 skipped", inputs + skipped, schemaOf({1, 5, 5, 15}), true, true},
      {"unskippable type before the frame", inputs + plain, schemaOf({2, 15}), true, false},
      {"no type-15 entry", inputs + plain, schemaOf({1, 1}), true, false},
      {"stream ends while skipping", inputs + "", schemaOf({1, 15}), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.frame({chunk(1, c.body)});
    s.finish();
    auto frames = s.decode(c.schema);
    ASSERT_EQ(frames.size(), 1u);
    // Inputs are stored before the reference frame is tried, so a schema that cannot be walked
    // costs only the car state.
    EXPECT_EQ(frames[0].PlayerCarInputs.has_value(), c.inputs);
    ASSERT_EQ(frames[0].PlayerCarState.has_value(), c.state);
    if (c.state) {
      const PlayerCarState& p = *frames[0].PlayerCarState;
      // Exact comparison works because the values written are short binary fractions, such as
      // 100.5 and -20.25, which fit the mantissa widths without rounding.
      EXPECT_EQ(p.Pos, (std::array<double, 3>{100.5, -20.25, 3.0}));
      EXPECT_EQ(p.Vel, (std::array<double, 3>{40.0, -1.5, 0.0}));
      EXPECT_EQ(p.AngVel[2], 0.5);
      EXPECT_EQ(p.Orient, (std::array<double, 4>{0.0, 0.0, 0.5, 0.75}));
      EXPECT_EQ(p.SectionIndex, 17);
    }
  }
}

TEST(DecodeLocalRefFrame, LongStreamsAndTruncation) {
  // A stream longer than the on-stack buffer decodes the same.
  std::string bits = refFrameBits([](rpywriter::BitWriter&) {}) + std::string(100, '\0');
  // The 100 extra bytes exceed the 64-byte stack buffer and force the heap copy; decoding stops
  // after the section index, so they do not affect the result.
  auto f = DecodeLocalRefFrame(std::nullopt, std::span(reinterpret_cast<const uint8_t*>(bits.data()), bits.size()));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->R[0], 100.5);
  // Cut short: the missing values are zero.
  bits = refFrameBits([](rpywriter::BitWriter&) {}).substr(0, 6);
  // Six bytes hold the first float whole but end inside the second. Truncation is therefore not an
  // error here: a result comes back and its later fields are 0.
  f = DecodeLocalRefFrame(std::nullopt, std::span(reinterpret_cast<const uint8_t*>(bits.data()), bits.size()));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->R[0], 100.5);
  EXPECT_EQ(f->Q[3], 0.0);
  EXPECT_EQ(f->SI, 0);
}

std::string section(std::string_view tag, int32_t carIdx, const std::string& payload) {
  std::string s(tag);
  // The stored size covers the payload alone. The header before it takes 12 bytes, or 16 with the
  // car index that only the " HVS" tag carries.
  s += le32(0) + le32(static_cast<uint32_t>(payload.size()));
  if (tag == " HVS") s += le32(static_cast<uint32_t>(carIdx));
  return s + payload;
}

std::string payload(int version, const std::vector<std::string>& entries) {
  // A payload is a version byte, a 16-bit entry count and the entries, so even an empty one has 3
  // bytes.
  std::string p(1, static_cast<char>(version));
  p += le16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) p += e;
  return p;
}

TEST(ParseSimVarSection, EntriesAndBounds) {
  // An entry is a zero-terminated name, a type byte and a version byte; payload version 1 adds a
  // parameter length and that many bytes. The explicit string lengths are needed because the
  // literals contain zeros.
  const std::string v1 = payload(1, {std::string("Ref\0\x0f\x02\x02\xAA\xBB", 9), std::string("Fuel\0\x05\x01\x00", 8)});
  auto h = parseSimVarSection(section(" HVS", -1, v1), 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Tag, " HVS");
  EXPECT_EQ(h->CarIdx, -1);
  EXPECT_EQ(h->HeaderVersion, 1);
  EXPECT_EQ(h->PayloadSize, static_cast<int64_t>(v1.size()));
  ASSERT_EQ(h->Entries.size(), 2u);
  EXPECT_EQ(h->Entries[0].Name, "Ref");
  EXPECT_EQ(h->Entries[0].TypeCode, 15);
  EXPECT_EQ(h->Entries[0].Version, 2);
  EXPECT_EQ(h->Entries[0].TypeParamBytes, "\xAA\xBB");
  EXPECT_EQ(h->Entries[1].Name, "Fuel");

  // Version 0 entries carry no parameters; another tag has no car index.
  auto other = parseSimVarSection(section("XHVS", 0, payload(0, {std::string("A\0\x01\x01", 4)})), 0);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->CarIdx);
  ASSERT_EQ(other->Entries.size(), 1u);
  EXPECT_EQ(other->Entries[0].TypeCode, 1);

  struct Bad {
    const char* name;
    std::string image;
  };
  // The cuts below follow this layout: 11 bytes end inside the 12-byte head, 14 inside the car
  // index, and one byte less than the whole makes the payload size point past the image.
  const std::string good = section(" HVS", -1, v1);
  const std::vector<Bad> bad = {
      {"header cut", good.substr(0, 11)},
      {"car index cut", good.substr(0, 14)},
      {"payload past the image", good.substr(0, good.size() - 1)},
      {"payload below 3 bytes", section(" HVS", -1, "\x01\x00")},
      {"name without zero", section(" HVS", -1, payload(0, {"Name"}))},
      {"type and version cut", section(" HVS", -1, payload(0, {std::string("N\0\x01", 3)}))},
      {"parameter length missing", section(" HVS", -1, payload(1, {std::string("N\0\x01\x01", 4)}))},
      {"parameters cut", section(" HVS", -1, payload(1, {std::string("N\0\x01\x01\x05\x01", 6)}))},
      {"more entries than bytes", section(" HVS", -1, payload(0, {std::string("A\0\x01\x01", 4)}).replace(1, 2, le16(2)))},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(parseSimVarSection(b.image, 0));
  }
}

TEST(FindLocalSchema, TakesTheFirstParsableSectionOfCarMinusOne) {
  const std::string p = payload(0, {std::string("Ref\0\x0f\x01", 6)});
  // Only the third section qualifies: the first belongs to car 4 and the second has a 1-byte
  // payload. The fourth, with no entries, would show up as a different offset if the search did
  // not stop at the first match.
  std::string img = std::string(16, '\0') + section(" HVS", 4, p) + section(" HVS", -1, std::string(1, '\0')) +
                    section(" HVS", -1, p) + section(" HVS", -1, payload(0, {}));
  auto h = FindLocalSchema(img);
  ASSERT_TRUE(h);
  // The payload p has 9 bytes, so the sections start at 16, 41 and 58, and 58 is expected.
  EXPECT_EQ(h->SectionOffset, 16 + 2 * 16 + static_cast<int64_t>(p.size()) + 1);
  EXPECT_FALSE(FindLocalSchema(std::string(16, '\0') + section(" HVS", 4, p)));
}

TEST(RemoteCarList, PackedAndPlainValues) {
  RemoteCarList list;
  PackedCar p;
  p.W[7] = 5u << 16;
  list.push_back(p);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].CarIdx, 5);
  EXPECT_EQ(list.Packed().size(), 1u);

  CarState c;
  c.CarIdx = 9;
  c.DLat = 1.2345;  // kept exactly, not quantized
  // Adding a plain value to a packed list must keep the earlier car readable, while Packed() turns
  // empty because the list is no longer made of packed cars alone.
  list.push_back(c);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].CarIdx, 5);
  EXPECT_EQ(list[1].DLat, 1.2345);
  EXPECT_TRUE(list.Packed().empty());
}

}  // namespace
}  // namespace stewdesk::replay

namespace stewdesk::replay {
namespace {

// Frames in their JSON form, one line each, for whole-list comparisons.
std::vector<std::string> framesJson(const std::vector<FrameData>& frames) {
  // The comparison sees just what ToJson writes, so a frame field absent from the JSON would not
  // be checked.
  std::vector<std::string> out;
  out.reserve(frames.size());
  for (const auto& f : frames) out.push_back(base::MarshalCompactLine(ToJson(f)));
  return out;
}

// Runs of a few frames on several threads give exactly the frames of one
// sequential pass, on intact and on damaged streams (a damaged frame still
// ends the stream where it did), and never read bytes they have reported
// done: the callback scribbles over them before later runs decode.
TEST(DecodeFrames, ParallelRunsMatchOneSequentialPass) {
  rpywriter::Scenario sc;
  sc.Cars = 4;
  sc.Seconds = 6;
  sc.Events = {{rpywriter::EventKind::kSpin, 2, 100}};
  const std::string intact = rpywriter::WriteReplay(sc);
  auto info = ParseReplayBytes("x.rpy", intact);
  ASSERT_TRUE(info.has_value());
  const auto schema = FindLocalSchema(intact);
  const auto whole = DecodeFrames(intact, info->PTPROffset, info->SRPROffset, schema, {.Threads = 1});
  // Frame 200 is damaged below, so there must be well over 200 frames for later runs to exist
  // behind it.
  ASSERT_GT(whole.size(), 300u);
  // The header offset of frame 200. Damage at +0 hits its size, at +8 its first chunk's type and
  // at +10 that chunk's length.
  const int64_t mid = whole[200].Offset;

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int64_t end;       // stream end passed to the decoder
    size_t wantCount;  // 0: not checked
  };
  auto put16 = [](std::string& b, int64_t at, uint16_t v) {
    b[static_cast<size_t>(at)] = static_cast<char>(v & 0xFF);
    b[static_cast<size_t>(at) + 1] = static_cast<char>(v >> 8);
  };
  // A bad size at frame 200 keeps frames 0 to 199, hence 200. A bad chunk costs only the rest of
  // its own frame, so the count stays whole. Where garbage or a cut decides the count, only
  // agreement between the two ways of decoding is checked.
  const Case cases[] = {
      {"intact", [](std::string&) {}, info->SRPROffset, whole.size()},
      {"frame size 0", [&](std::string& b) { put16(b, mid, 0); }, info->SRPROffset, 200},
      {"frame size too large", [&](std::string& b) { put16(b, mid, 60001); }, info->SRPROffset, 200},
      {"bad chunk type", [&](std::string& b) { put16(b, mid + 8, 301); }, info->SRPROffset, whole.size()},
      {"bad chunk length", [&](std::string& b) { put16(b, mid + 10, 2); }, info->SRPROffset, whole.size()},
      {"garbage burst", [&](std::string& b) {
         for (int64_t k = 0; k < 3000; ++k) b[static_cast<size_t>(mid + 500 + k)] = static_cast<char>(k * 37 + 11);
       }, info->SRPROffset, 0},
      {"stream cut inside a frame", [](std::string&) {}, mid + 700, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = intact;
    c.damage(image);
    // Runs of 2^40 bytes exceed the stream, so all frames fall into one run on one thread, which
    // gives the reference result for the same damaged image.
    const auto sequential = DecodeFrames(image, info->PTPROffset, c.end, schema,
                                         {.Threads = 1, .ChunkBytes = int64_t{1} << 40});
    if (c.wantCount > 0) {
      EXPECT_EQ(sequential.size(), c.wantCount);
    }
    for (unsigned threads : {2u, 5u}) {
      // Each thread count needs a fresh copy, because the callback destroys the image while it is
      // decoded.
      std::string scratch = image;
      DecodeOptions options{.Threads = threads, .ChunkBytes = 3000};
      // The callback may run on several threads at once without a lock, because the runs report
      // ranges that do not overlap: each goes from 4 bytes into its run, or from the tag for the
      // first, up to the next run's start. The 4 bytes left out may still be read by the run
      // before.
      options.Done = [&scratch](int64_t from, int64_t to) {
        std::memset(scratch.data() + from, 0xEE, static_cast<size_t>(to - from));
      };
      const auto parallel = DecodeFrames(scratch, info->PTPROffset, c.end, schema, options);
      // A read from a range already reported would meet 0xEE bytes and could show up here as a
      // differing frame.
      EXPECT_EQ(framesJson(parallel), framesJson(sequential)) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace stewdesk::replay

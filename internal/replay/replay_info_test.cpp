/*
 * Builds replay images in memory, runs the parser and the byte search helpers on them and compares
 * the results. Img starts from zero bytes, so a test writes just the parts it is about and the
 * rest reads as absent. Offsets are plain numbers, so a field that moves in the parser shows up as
 * a failure. The last test works on files and sets the whole-file reader against the header-only
 * one.
 */
#include "internal/replay/replay_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/replay/image_bytes.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::replay {
namespace {

// A minimal image: 512 zero bytes (or more) with the signature.
struct Img {
  std::string b;
  explicit Img(size_t size = 512) : b(size, '\0') { std::memcpy(b.data(), "YLPR", 4); }
  // Writes the bytes one by one, lowest first, so the image is little-endian on any host. The
  // image grows with zero bytes when the value ends past it.
  void u32(size_t off, uint32_t v) {
    if (b.size() < off + 4) b.resize(off + 4, '\0');
    for (int i = 0; i < 4; i++) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void raw(size_t off, std::string_view s) {
    if (b.size() < off + s.size()) b.resize(off + s.size(), '\0');
    std::memcpy(b.data() + off, s.data(), s.size());
  }
  // Writes a whole roster record. The car number is the car index plus 10, so index 4 gives number
  // 14, and the score is the same for each driver.
  void driver(size_t off, uint32_t carIdx, int32_t custID, std::string_view name) {
    raw(off, "FNMT");
    u32(off + 12, carIdx);
    u32(off + 16, static_cast<uint32_t>(custID));
    u32(off + 20, 2500);
    u32(off + 24, carIdx + 10);
    raw(off + 28, name);
    // A short name would leave a record at the end of the image below 92 bytes, and the parser
    // ignores records that are cut short.
    if (b.size() < off + 92) b.resize(off + 92, '\0');
  }
  void car(size_t off, int32_t custID, std::string_view abbrev, std::string_view path) {
    raw(off, "TNRD");
    u32(off + 12, static_cast<uint32_t>(custID));
    raw(off + 80, abbrev);
    raw(off + 144, path);
    if (b.size() < off + 208) b.resize(off + 208, '\0');
  }
};

TEST(ParseReplayBytes, RejectsShortFilesAndWrongSignature) {
  Img small(511);
  auto r = ParseReplayBytes("x.rpy", small.b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "file too small to be a valid replay: 511 bytes");

  Img bad;
  bad.raw(0, std::string("MZ\x90\x01", 4));
  r = ParseReplayBytes("x.rpy", bad.b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, R"(not a Korvane replay file: expected magic "YLPR", got "MZ\x90\x01")");
}

TEST(ParseReplayBytes, MinimalFileHasEmptyFields) {
  Img img;
  auto r = ParseReplayBytes("/data/replays/123_a.rpy", img.b);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->FileName, "123_a.rpy");
  EXPECT_EQ(r->FilePath, "/data/replays/123_a.rpy");
  EXPECT_EQ(r->FileSize, 512);
  EXPECT_EQ(r->UserID, 0);
  EXPECT_EQ(r->UserName, "");
  EXPECT_EQ(r->SessionID, 0);
  EXPECT_TRUE(r->QuickEntries.empty());
  EXPECT_TRUE(r->Assets.empty());
  EXPECT_TRUE(r->Drivers.empty());
  EXPECT_TRUE(r->SessionPhases.empty());
  EXPECT_EQ(r->PTPROffset, 0);
  EXPECT_EQ(r->SRPROffset, 0);
}

TEST(ParseReplayBytes, HeaderFieldsQuickEntriesAndAssets) {
  Img img(1024);
  img.u32(44, static_cast<uint32_t>(-7));
  img.raw(56, "Ana \xff\xfe Lima");  // a run of two bad bytes gives one U+FFFD
  img.raw(132, "2024-01-02 03:04:05 and more text that is cut at 32");
  // Two entries of 12 bytes take 284 to 307, which puts the asset length at 308 and the list at
  // 312.
  img.u32(128, 2);
  img.u32(284, 11);
  img.u32(288, 12);
  img.u32(292, 13);
  img.u32(296, static_cast<uint32_t>(-1));
  img.u32(300, 22);
  img.u32(304, 23);
  // Splitting at the commas gives five pieces. The empty one and the one holding a single space
  // are dropped, while the spaces and the tab around the kept names stay.
  const std::string assets = "trackA,, carB , ,\tcarC";
  img.u32(308, static_cast<uint32_t>(assets.size()));
  img.raw(312, assets);
  img.raw(600, "QUALIFY then RACE");
  auto r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->UserID, -7);
  EXPECT_EQ(r->UserName, "Ana \xEF\xBF\xBD Lima");
  EXPECT_EQ(r->Timestamp, "2024-01-02 03:04:05 and more tex");
  ASSERT_EQ(r->QuickEntries.size(), 2u);
  EXPECT_EQ(r->QuickEntries[0].UserID, 11);
  EXPECT_EQ(r->QuickEntries[1].UserID, -1);
  EXPECT_EQ(r->QuickEntries[1].ClassID, 23);
  EXPECT_EQ(r->Assets, (std::vector<std::string>{"trackA", " carB ", "\tcarC"}));
  EXPECT_EQ(r->SessionPhases, (std::vector<std::string>{"QUALIFY", "RACE"}));
}

TEST(ParseReplayBytes, QuickEntryCountBeyondTheFileReadsWhatFits) {
  Img img(512);  // room for (512 - 284) / 12 = 19 entries
  // The count asks for 12000 bytes and 228 are left. The 19 entries that fit end exactly at byte
  // 512, so no asset length can follow and the list stays empty.
  img.u32(128, 1000);
  for (uint32_t k = 0; k < 19; k++) img.u32(284 + 12 * k, k + 1);
  auto r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->QuickEntries.size(), 19u);
  EXPECT_EQ(r->QuickEntries[18].UserID, 19);
  EXPECT_TRUE(r->Assets.empty());
}

TEST(ParseReplayBytes, SessionRecordNeedsItsWholeLength) {
  Img img(1024);
  img.raw(700, "FNKW");
  img.u32(728, 987654321u);
  img.raw(784, "Server Name");
  img.raw(848, "Track\\Layout");
  auto r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->SessionID, 987654321);
  EXPECT_EQ(r->Server, "Server Name");
  EXPECT_EQ(r->TrackLayout, "Track\\Layout");

  // The texts are still within the 911 bytes, yet the record is ignored as a whole instead of
  // being read in part.
  img.b.resize(700 + 211);  // one byte short of the record
  r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->SessionID, 0);
  EXPECT_EQ(r->TrackLayout, "");
}

TEST(ParseReplayBytes, CarRecordsMatchDriversByPosition) {
  Img img(4096);
  // Order matters here: the first car record is compared with the first driver, the second with
  // the second, and so on. A record whose id does not match is used up and not offered to the next
  // driver, which is why Bob still gets the third.
  img.driver(600, 0, -1, "Pace Car");
  img.driver(700, 3, 100, "Ann");
  img.driver(800, 4, 200, "Bob");
  img.driver(900, 63, 300, "Spectator");
  img.car(1200, 999, "PACE", "safety\\pace");   // pace car takes any record
  img.car(1500, 555, "XX", "wrong\\car");       // Ann's record has another id: skipped
  img.car(1800, 200, "BB", "gt3\\bob");         // third record belongs to Bob
  auto r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Drivers.size(), 4u);
  EXPECT_TRUE(r->Drivers[0].IsPaceCar());
  EXPECT_EQ(r->Drivers[0].CarPath, "safety\\pace");
  EXPECT_EQ(r->Drivers[1].CarPath, "");
  EXPECT_EQ(r->Drivers[2].Name, "Bob");
  EXPECT_EQ(r->Drivers[2].CarPath, "gt3\\bob");
  EXPECT_EQ(r->Drivers[2].AbbrevName, "BB");
  EXPECT_EQ(r->Drivers[2].CarNumberStr(), "14");
  EXPECT_EQ(r->Drivers[3].CarPath, "");
  EXPECT_TRUE(r->Drivers[3].IsSpectator());
  EXPECT_FALSE(r->Drivers[2].IsSpectator());
}

TEST(ParseReplayBytes, RosterRecordsOutsideTheirWindowsOrCutShortAreIgnored) {
  // The image goes on 512 bytes past the search window, so the record outside it is whole and only
  // the window excludes it.
  Img img(0x30000 + 512);
  img.driver(600, 1, 100, "Inside");
  img.driver(0x30000 - 3, 2, 200, "Straddles the window");
  img.driver(0x30000 + 100, 3, 300, "Outside");
  auto r = ParseReplayBytes("f.rpy", img.b);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Drivers.size(), 1u);
  EXPECT_EQ(r->Drivers[0].Name, "Inside");

  Img cut(1024);
  cut.driver(600, 1, 100, "Whole");
  // Written with raw because driver would pad the image and complete the record.
  cut.raw(1024 - 91, "FNMT");  // one byte short of a record
  r = ParseReplayBytes("f.rpy", cut.b);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Drivers.size(), 1u);
}

TEST(ParseReplayBytes, StreamSectionOffsetsAndKeyframes) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::string>> tags;
    int64_t ptpr, srpr, size, keyframes;
  };
  // The length is given because the literals contain zero bytes, at which a plain conversion would
  // stop. versX has a 1 where vers0 has four zero bytes after the tag, and must not be counted as
  // a keyframe.
  const std::string vers0("VERS\0\0\0\0", 8), versX("VERS\1\0\0\0", 8);
  // In the first row the size is 2000 - 1000 - 16 = 984 and two of the three VERS tags count.
  // Without an SRPR behind the PTPR both size and count stay 0, even with a keyframe at 1100.
  const std::vector<Case> cases = {
      {"both", {{1000, "PTPR"}, {1100, vers0}, {1200, versX}, {1300, vers0}, {2000, "SRPR"}}, 1000, 2000, 984, 2},
      {"no SRPR", {{1000, "PTPR"}, {1100, vers0}}, 1000, 0, 0, 0},
      {"SRPR before PTPR", {{900, "SRPR"}, {1000, "PTPR"}}, 1000, 900, 0, 0},
      {"no PTPR", {{2000, "SRPR"}}, 0, 2000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Img img(4096);
    for (const auto& [off, tag] : c.tags) img.raw(off, tag);
    auto r = ParseReplayBytes("f.rpy", img.b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->PTPROffset, c.ptpr);
    EXPECT_EQ(r->SRPROffset, c.srpr);
    EXPECT_EQ(r->PTPRDataSize, c.size);
    EXPECT_EQ(r->VersKeyframes, c.keyframes);
  }
}

TEST(ImageBytes, FindAllAndReadCString) {
  const std::string img = "abcabcabXabc";
  // A range end of -1 means the end of the image. The match at 9 ends at 12, exactly there, and
  // still counts.
  EXPECT_EQ(findAll(img, "abc", 0, -1), (std::vector<int64_t>{0, 3, 9}));
  EXPECT_EQ(findAll(img, "abc", -5, 11), (std::vector<int64_t>{0, 3}));  // last match ends past 11
  EXPECT_EQ(findAll(img, "abc", 1, 100), (std::vector<int64_t>{3, 9}));
  EXPECT_EQ(findAll("aaaa", "aa", 0, -1), (std::vector<int64_t>{0, 2}));  // no overlaps

  const std::string text("name\0rest", 9);
  EXPECT_EQ(readCString(text, 0, 64), "name");
  EXPECT_EQ(readCString(text, 0, 2), "na");
  EXPECT_EQ(readCString(text, 5, 64), "rest");  // stops at the end of the image
  EXPECT_EQ(readCString(text, 9, 4), "");
  EXPECT_EQ(readCString(text, -1, 4), "");
  EXPECT_EQ(readCString("\xC3\xA9t\xE9\x80", 0, 10), "\xC3\xA9t\xEF\xBF\xBD");
}

// Images of many megabytes are searched piece by piece on several threads:
// matches across piece boundaries, at the very end and cut by the search
// window come out as one sequential search finds them.
TEST(ImageBytes, LargeImagesGiveTheSameMatches) {
  constexpr int64_t kMiB = 1 << 20;
  std::string img(40 * kMiB, '\0');
  // The positions lie just before, on and just behind multiples of 8 MiB, so matches cross such a
  // boundary, start on it or follow right after it. The last one fills the final four bytes.
  const std::vector<int64_t> at = {100, 8 * kMiB - 2, 8 * kMiB + 2, 16 * kMiB - 3, 24 * kMiB,
                                   40 * kMiB - 4};
  for (int64_t p : at) std::memcpy(img.data() + p, "SRPR", 4);
  EXPECT_EQ(findAll(img, "SRPR", 0, -1), at);
  EXPECT_EQ(findAll(img, "SRPR", 101, 16 * kMiB), (std::vector<int64_t>{8 * kMiB - 2, 8 * kMiB + 2}));
  EXPECT_EQ(findAll(img, "SRPR", 9 * kMiB, 40 * kMiB - 1),
            (std::vector<int64_t>{16 * kMiB - 3, 24 * kMiB}));
  const std::pair<int64_t, int64_t> firsts[] = {
      {0, 100}, {101, 8 * kMiB - 2}, {8 * kMiB - 1, 8 * kMiB + 2}, {8 * kMiB + 3, 16 * kMiB - 3},
      {16 * kMiB, 24 * kMiB}, {24 * kMiB + 1, 40 * kMiB - 4}, {40 * kMiB - 3, -1}};
  for (auto [from, want] : firsts) EXPECT_EQ(findFirst(img, "SRPR", from), want) << from;
}

TEST(ParseReplayFile, ReadErrorsAndTheHeaderOnlyForm) {
  testsupport::TempDir dir;
  const std::string missing = (dir / "missing.rpy").string();
  auto r = ParseReplay(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + missing + ": " + testsupport::FileNotFoundText());
  EXPECT_FALSE(ParseReplayHeader(missing));

  // A replay larger than the header read limit: roster and size are right,
  // the stream end lies beyond the bytes read.
  rpywriter::Scenario sc;
  sc.Cars = 6;
  sc.Seconds = 40;
  const std::string bytes = rpywriter::WriteReplay(sc);
  // If the replay fitted in the limit, both readers would see the same bytes and the comparison
  // below would prove nothing about the cut.
  ASSERT_GT(bytes.size(), static_cast<size_t>(kHeaderReadLimit));
  const std::string path = (dir / "777_big.rpy").string();
  testsupport::WriteTestFile(path, bytes);

  auto whole = ParseReplay(path);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->Image, bytes);
  EXPECT_GT(whole->Info.SRPROffset, kHeaderReadLimit);

  auto head = ParseReplayHeader(path);
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->FileSize, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(head->Drivers.size(), whole->Info.Drivers.size());
  EXPECT_EQ(head->Drivers.back().Name, whole->Info.Drivers.back().Name);
  EXPECT_EQ(head->SessionID, whole->Info.SessionID);
  EXPECT_EQ(head->SRPROffset, 0);
  EXPECT_EQ(head->PTPRDataSize, 0);
}

}  // namespace
}  // namespace stewdesk::replay

/*
 * Pins down the session text reader with small hand-written texts and tables of cases. The parser
 * tests check which lines count by indentation, section and key, and which list items survive. The
 * tables for splitKV and PadCarNum hold the edge cases of quoting and leading zeros. The last two
 * tests fix where the car setup section begins, ends and is cut off.
 */
#include "internal/kvsdk/session_yaml.h"

#include <gtest/gtest.h>

namespace stewdesk::kvsdk {
namespace {

TEST(ParseSessionYAML, ReadsTheFixedLayout) {
  // Mixes CR LF and LF endings, so both have to give the same clean values.
  const char text[] =
      "---\r\n"
      "WeekendInfo:\r\n"
      " TrackDisplayName: 'Lakeside Park'\r\n"
      " TrackConfigName: \"Grand Prix\"\r\n"
      " SessionID: 123\r\n"
      " SubSessionID: abc\r\n"
      " WeekendOptions:\r\n"
      "  SessionID: 999\r\n"  // nested map: ignored
      "# a comment:\n"
      "CameraInfo:\n"
      " Groups:\n"
      " - GroupNum: 1\n"
      "   GroupName: 'Nose'\n"
      "   Cameras:\n"
      "   - CameraNum: 1\n"  // a nested item opens a nameless group
      "     CameraName: CamNose\n"
      "   - CameraNum: 2\n"
      " - GroupNum: 2\n"
      "   GroupName: \"Far Chase\"\n"
      " - GroupNum: 3\n"  // no name: dropped
      "DriverInfo:\n"
      " DriverCarIdx: 1\n"
      " Drivers:\n"
      " - CarIdx: 0\n"
      "   UserName: Pace Car\n"
      "   CarNumber: \"0\"\n"
      "   CarIsPaceCar: 1\n"
      " - CarIdx: 4\n"
      "   UserName: A: B\n"
      "   CarNumber: \"07\"\n"
      "   CarIsPaceCar: true\n"
      "   CarScreenName: GT3\n"
      " - CarIdx: 5\n"
      "   carnumber: 9\n"  // keys are case-sensitive
      "...\n";
  SessionSummary s = ParseSessionYAML(text);
  EXPECT_EQ(s.TrackDisplayName, "Lakeside Park");
  EXPECT_EQ(s.TrackConfigName, "Grand Prix");
  // Still 123 because the later 999 sits one level deeper.
  EXPECT_EQ(s.SessionID, 123);
  // "abc" is not a number and reads as 0.
  EXPECT_EQ(s.SubSessionID, 0);
  // Five list items open a group here, but the two cameras and group 3 never get a GroupName, so
  // two groups remain.
  ASSERT_EQ(s.CameraGroups.size(), 2u);
  EXPECT_EQ(s.CameraGroups[0].GroupNum, 1);
  EXPECT_EQ(s.CameraGroups[0].GroupName, "Nose");
  EXPECT_EQ(s.CameraGroups[1].GroupName, "Far Chase");
  // Unlike groups, drivers are kept whatever they lack: the third has only an index.
  ASSERT_EQ(s.Drivers.size(), 3u);
  EXPECT_TRUE(s.Drivers[0].IsPaceCar);
  EXPECT_EQ(s.Drivers[1].CarIdx, 4);
  // The value contains a colon of its own, which must survive the split at the first one.
  EXPECT_EQ(s.Drivers[1].UserName, "A: B");
  EXPECT_EQ(s.Drivers[1].CarNumber, "07");
  EXPECT_FALSE(s.Drivers[1].IsPaceCar);  // only "1" marks the pace car
  EXPECT_EQ(s.Drivers[1].CarScreenName, "GT3");
  EXPECT_EQ(s.Drivers[2].CarNumber, "");
}

// A known key counts only inside its own section, so the track name under "Foo" is ignored.
TEST(ParseSessionYAML, EmptyOrForeignTextGivesZeroValues) {
  SessionSummary s = ParseSessionYAML("Foo:\n TrackDisplayName: X\n");
  EXPECT_EQ(s.TrackDisplayName, "");
  EXPECT_TRUE(s.Drivers.empty());
  EXPECT_TRUE(ParseSessionYAML("").CameraGroups.empty());
}

TEST(SplitKV, Table) {
  struct Case {
    const char* line;
    bool ok;
    const char* key;
    const char* value;
  };
  // Covers the quote rules at their limits: an empty pair, a lone quote and a pair that does not
  // match, the last two being left as they are.
  const Case cases[] = {
      {"Key: value", true, "Key", "value"},
      {"  Key  :   spaced  ", true, "Key", "spaced"},
      {"Key:", true, "Key", ""},
      {"Key: \"quoted\"", true, "Key", "quoted"},
      {"Key: 'single'", true, "Key", "single"},
      {"Key: \"\"", true, "Key", ""},
      {"Key: \"", true, "Key", "\""},
      {"Key: 'mixed\"", true, "Key", "'mixed\""},
      {"Key: \"\"x\"\"", true, "Key", "\"x\""},  // one pair only
      {"Time: 12:30", true, "Time", "12:30"},
      {": value", false, "", ""},
      {"no colon", false, "", ""},
  };
  for (const Case& c : cases) {
    // Names the failing row in the test output, since the rows share the same checks.
    SCOPED_TRACE(c.line);
    KeyValue kv = splitKV(c.line);
    EXPECT_EQ(kv.ok, c.ok);
    EXPECT_EQ(kv.key, c.key);
    EXPECT_EQ(kv.value, c.value);
  }
}

TEST(PadCarNum, Table) {
  struct Case {
    const char* text;
    int want;
  };
  // The thousands carry leading zeros plus digits: "099" is 99 + (1 + 2) * 1000 = 3099. Without a
  // leading zero the number stays plain, and surrounding spaces do not count.
  const Case cases[] = {
      {"07", 2007}, {"007", 3007}, {"012", 3012}, {"0", 0},   {"00", 2000}, {"12", 12},
      {" 5 ", 5},   {"A1", 0},     {"", 0},       {"  ", 0},  {"099", 3099}, {"0123", 4123},
      // Near the int limit the sum wraps to its low 32 bits instead of
      // overflowing (2,147,483,647 + 4,000 = 0x80000F9F).
      {"02147483647", static_cast<int>(0x80000F9Fu)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PadCarNum(c.text), c.want);
  }
}

TEST(ExtractCarSetupYAML, CutsTheSectionOut) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  // The blank line inside the first section must stay, while line ends after its last line are
  // trimmed away.
  const Case cases[] = {
      {"between sections", "WeekendInfo:\n A: 1\nCarSetup:\n Tires:\n  LF: 1\n\n  RF: 2\nDriverInfo:\n B: 2\n",
       "CarSetup:\n Tires:\n  LF: 1\n\n  RF: 2"},
      {"last section keeps the final ...", "A:\n x: 1\nCarSetup:\n UpdateCount: 3\n...\n",
       "CarSetup:\n UpdateCount: 3\n..."},
      {"CR LF", "CarSetup:\r\n X: 1\r\nNext:\r\n", "CarSetup:\n X: 1"},
      {"indented CarSetup is not the section", "A:\n CarSetup:\n  X: 1\n", ""},
      {"none", "WeekendInfo:\n A: 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractCarSetupYAML(c.text), c.want);
  }
}

TEST(ExtractCarSetupYAML, StopsBeforeTheLineThatPassesTheLimit) {
  std::string text = "CarSetup:\n";
  std::string line(999, 'x');
  for (int i = 0; i < 100; ++i) text += " " + line + "\n";  // 1,000-byte lines
  std::string got = ExtractCarSetupYAML(text);
  EXPECT_LE(got.size(), 65536u);
  EXPECT_GT(got.size(), 65536u - 1001);
  EXPECT_EQ(got.back(), 'x');  // whole lines only
}

}  // namespace
}  // namespace stewdesk::kvsdk

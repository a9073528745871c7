/*
 * Checks the settings parser against a table of small INI texts, the file reader against a
 * temporary Documents folder, and the JSON form of a window against exact text. No simulator or
 * display is needed.
 */
#include "internal/kvsdk/window_rect.h"

#include <gtest/gtest.h>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsdk {
namespace {

TEST(ParseRendererDisplayINI, Table) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<bool> fullScreen;
    std::optional<bool> border;
  };
  // Each row gives the text and both expected flags, where std::nullopt means absent. In the third
  // row the first fullScreen precedes any section and "border=0" belongs to another one, so only
  // the "border=no" under [display] counts.
  const Case cases[] = {
      {"yes with a trailing comment", "[Display]\nFullScreen = Yes ; comment\n", true, std::nullopt},
      {"unknown value makes it absent", "[Display]\nfullScreen=1\nfullScreen=2\n", std::nullopt, std::nullopt},
      {"outside the section", "fullScreen=1\n[Other]\nborder=0\n[display]\nborder=no\n", std::nullopt, false},
      {"section name trimmed, any case", "[ DISPLAY ]\r\nBORDER=TRUE\r\nfullscreen=false\r\n", false, true},
      {"comments and lines without a key", "[Display]\n; fullScreen=1\n# border=1\n=1\nfullScreen\n",
       std::nullopt, std::nullopt},
      {"later line wins", "[Display]\nborder=1\nborder=0\n", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The trace adds the row's name to a failure, which otherwise shows only the loop's line.
    SCOPED_TRACE(c.name);
    DisplayINI ini = ParseRendererDisplayINI(c.text);
    EXPECT_EQ(ini.FullScreen, c.fullScreen);
    EXPECT_EQ(ini.Border, c.border);
  }
}

TEST(ReadKorvaneDisplayINI, ReadsTheFileUnderDocuments) {
  testsupport::TempDir docs;
  // The same folder is read before and after the file is written, which also shows that an earlier
  // miss is not remembered.
  EXPECT_FALSE(readKorvaneDisplayINIIn(docs.str()).FullScreen);
  EXPECT_FALSE(readKorvaneDisplayINIIn("").Border);
  testsupport::WriteTestFile(docs / "Korvane/rendererDX11Monitor.ini", "[Display]\nfullScreen=1\n");
  EXPECT_EQ(readKorvaneDisplayINIIn(docs.str()).FullScreen, true);
}

TEST(WindowRectJson, OmitsEmptyStateFields) {
  // Position and size stay in the JSON even at zero, while the zero monitor, style and
  // notification fields and the false flags vanish.
  WindowRect iconic;
  iconic.HasWindowState = true;
  iconic.IsIconic = true;
  EXPECT_EQ(base::MarshalCompactLine(ToJson(iconic)),
            "{\"x\":0,\"y\":0,\"width\":0,\"height\":0,\"has_window_state\":true,\"is_iconic\":true}\n");
  // The values follow the order of WindowRect's fields, so moving or inserting a field there
  // shifts them. 0xC00000 is written as 12582912, the monitor origin 0,0 is dropped, and
  // IniFullScreen stays although it is false.
  WindowRect full{10, 20, 640, 360, 0, 0, 1280, 720, true, kWindowStyleCaption, kWindowExStyleTopmost,
                  false, true, true, 0, false, true};
  EXPECT_EQ(base::MarshalCompactLine(ToJson(full)),
            "{\"x\":10,\"y\":20,\"width\":640,\"height\":360,\"monitor_width\":1280,\"monitor_height\":720,"
            "\"has_window_state\":true,\"style\":12582912,\"ex_style\":8,\"is_visible\":true,"
            "\"is_foreground\":true,\"ini_full_screen\":false,\"ini_border\":true}\n");
}

}  // namespace
}  // namespace stewdesk::kvsdk

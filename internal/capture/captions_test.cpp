/*
 * Checks the caption, drawtext and label filters against fixed inputs and exact results. The two
 * sanitizer tests run tables of input and expected text; the escape test compares single strings.
 */
#include "internal/capture/captions.h"

#include <gtest/gtest.h>

namespace stewdesk::capture {
namespace {

struct TextCase {
  const char* in;
  const char* want;
};

TEST(Captions, SanitizeCaptionLine) {
  // A \x escape swallows every hex digit after it, so the ones here are followed by a space,
  // another escape or a letter beyond f.
  const TextCase cases[] = {
      {"Car #12 Unsafe Rejoin", "Car #12 Unsafe Rejoin"},
      // The apostrophe and the arrow go; the doubled space they leave collapses.
      {"Lap 3: driver's line \xE2\x86\x92 T1", "Lap 3: drivers line T1"},
      {"\t a\r\nb \\ c ", "a b c"},
      {"bell\x07 and \x7F del", "bell and del"},
      {"\xFF\xFEinvalid", "invalid"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sanitizeCaptionLine(c.in), c.want);
  }
  // 200 bytes in, 110 out: the literal pins kMaxCaptionBytes.
  std::string longLine(200, 'x');
  EXPECT_EQ(sanitizeCaptionLine(longLine).size(), 110u);
}

TEST(Captions, DrawtextEscapes) {
  EXPECT_EQ(escapeDrawtextText("100% a'b,c:d;e=f[g]\\h"), "100\\% a\\'b\\,c\\:d\\;e\\=f\\[g\\]\\\\h");
  EXPECT_EQ(escapeDrawtextText("plain text"), "plain text");
  EXPECT_EQ(escapeDrawtextPath("C:\\Windows\\Fonts\\segoeui.ttf"), "C\\:/Windows/Fonts/segoeui.ttf");
  EXPECT_EQ(escapeDrawtextPath("/usr/share/fonts/a,b.ttf"), "/usr/share/fonts/a\\,b.ttf");
}

TEST(Captions, SanitizeLabel) {
  const TextCase cases[] = {
      {"focal_chase", "focal_chase"},
      {"far chase/left", "far_chase_left"},
      {"T-1 \xC3\xA9", "T-1__"},  // one underscore per character, not per byte
      {"", "shot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sanitizeLabel(c.in), c.want);
  }
}

}  // namespace
}  // namespace stewdesk::capture

/*
 * Checks the exact output of quoting, list and CSV formatting, and the RFC 3339 time formats. The
 * time test changes the process-wide TZ variable, so it must not run beside other code that reads
 * the local zone.
 */
#include <gtest/gtest.h>

#include "internal/base/csv.h"
#include "internal/base/quote.h"
#include "internal/base/timefmt.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::base {
namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\", R"("a\"b\\")"},
      {"\n\t\x01\x7f", R"("\n\t\x01\x7f")"},
      {"bad\xff", R"("bad\xff")"},
      {"héllo 日本", "\"héllo 日本\""},
      {"\u202e\u00a0", R"("\u202e\u00a0")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.in), c.want);
  }
  EXPECT_EQ(FormatList({"a", "b"}), "[a b]");
  EXPECT_EQ(FormatList({}), "[]");
}

TEST(CSV, QuotesOnlyWhenNeeded) {
  std::string out;
  // The empty field stays bare, while a comma, a quote, a leading blank or a line break brings
  // quotes; inner quotes are doubled.
  AppendCSVRow(out, {"plain", "", "a,b", "say \"hi\"", " lead", "two\nlines"});
  EXPECT_EQ(out, "plain,,\"a,b\",\"say \"\"hi\"\"\",\" lead\",\"two\nlines\"\n");
}

TEST(TimeFormat, RFC3339) {
  auto t = FromUnixMillis(1767225600123);  // 2026-01-01T00:00:00.123Z
  EXPECT_EQ(FormatRFC3339UTC(t), "2026-01-01T00:00:00Z");
  testsupport::SetEnv("TZ", "UTC");
  // tzset makes the C library read the changed TZ.
  tzset();
  EXPECT_EQ(FormatRFC3339Local(t), "2026-01-01T00:00:00Z");
  testsupport::SetEnv("TZ", "EST5");
  tzset();
  // "EST5" is five hours west of UTC, so midnight falls on the evening before.
  EXPECT_EQ(FormatRFC3339Local(t), "2025-12-31T19:00:00-05:00");
  testsupport::UnsetEnv("TZ");
  tzset();
}

}  // namespace
}  // namespace stewdesk::base

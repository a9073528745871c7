/*
 * Runs Parse, Compare and IsNewer over tables of inputs and expected results. Each row is traced
 * by its text, so a failure names the input that caused it.
 */
#include "internal/version/version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace stewdesk::version {
namespace {

TEST(Version, Parse) {
  struct Case {
    std::string text;
    std::optional<Number> want;
  };
  // The prefix rows fix the order of stripping: "vV1.2.3" parses, while "Vv1.2.3" loses only its
  // "V" and fails on the part "v1". "1.-2.3" is cut at the minus to "1." and so runs out of dots.
  const Case cases[] = {
      {"1.2.3", Number{1, 2, 3}},
      {"v1.2.3", Number{1, 2, 3}},
      {"V1.2.3", Number{1, 2, 3}},
      {"vV1.2.3", Number{1, 2, 3}},
      {"  v0.10.200\t\n", Number{0, 10, 200}},
      {"1.2.3-beta", Number{1, 2, 3}},
      {"1.2.3+build.7", Number{1, 2, 3}},
      {"1.2.3-rc.1+x", Number{1, 2, 3}},
      {"007.0.0", Number{7, 0, 0}},
      {"9223372036854775807.0.0", Number{INT64_MAX, 0, 0}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.", std::nullopt},
      {".1.2", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1.2. 3", std::nullopt},
      {"Vv1.2.3", std::nullopt},
      {"9223372036854775808.0.0", std::nullopt},
      {"", std::nullopt},
      {"dev", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Parse(c.text);
    // ASSERT leaves the test on a mismatch, so c.want is known to hold a value where it is
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->major, c.want->major);
      EXPECT_EQ(got->minor, c.want->minor);
      EXPECT_EQ(got->patch, c.want->patch);
    }
  }
}

TEST(Version, CompareAndIsNewer) {
  struct Case {
    std::string a, b;
    std::optional<int> cmp;
    bool newer;
  };
  // The rows with garbage show where the two functions part: Compare gives nullopt, while IsNewer
  // still answers.
  const Case cases[] = {
      {"1.10.0", "1.9.9", 1, true},
      {"1.9.9", "1.10.0", -1, false},
      {"2.0.0", "1.99.99", 1, true},
      {"1.2.4", "1.2.3", 1, true},
      {"v1.2.3", "1.2.3-beta", 0, false},
      {"0.1.9", "0.1.9", 0, false},
      {"1.0.0", "garbage", std::nullopt, true},
      {"garbage", "1.0.0", std::nullopt, false},
      {"garbage", "other", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(Compare(c.a, c.b), c.cmp);
    EXPECT_EQ(IsNewer(c.a, c.b), c.newer);
  }
}

}  // namespace
}  // namespace stewdesk::version

/*
 * Pins down how evidence profiles are parsed and looked up, and which time stamp forms
 * ParseReplayTime accepts. The profile tests feed inline JSON to ParseEvidenceProfiles and compare
 * the resulting fields or the exact error text, so rewording a message means changing it here as
 * well. The time test holds three spellings against one UTC instant, then tries inputs that must
 * give nullopt.
 */
#include "internal/steward/profile.h"

#include <gtest/gtest.h>

#include "internal/steward/checks.h"

namespace stewdesk::steward {
namespace {

TEST(EvidenceProfiles, UserProfileTakesStandardForWhatItLeavesOut) {
  auto all = ParseEvidenceProfiles(R"({"profiles": [{"name": "league", "context_before_s": 15,
      "angles": [{"car": "protester", "camera_groups": ["Chase", "Cockpit"]}], "deadline_hours": 0}]})");
  ASSERT_TRUE(all.has_value()) << all.error().message;
  // The built-in standard and quick profiles come first and the one from the JSON is added to
  // them.
  ASSERT_EQ(all->size(), 3u);
  auto p = FindProfile(*all, "league");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->ContextBeforeSec, 15);
  // Not in the JSON, so this value and the next two come from the standard profile.
  EXPECT_EQ(p->ContextAfterSec, 10);
  EXPECT_EQ(p->NarrativeMinChars, 20);
  EXPECT_TRUE(p->RealSpeed);
  // A written 0 has to survive: it is a given value, not a gap to fill in.
  EXPECT_EQ(p->DeadlineHours, 0);
  ASSERT_EQ(p->Angles.size(), 1u);
  EXPECT_EQ(p->Angles[0].Car, AngleCar::kProtester);
  // An empty name selects the standard profile instead of failing as unknown.
  EXPECT_EQ(FindProfile(*all, "")->Name, "standard");
  EXPECT_EQ(FindProfile(*all, "nope").error().message, "unknown evidence profile \"nope\" (known: standard, quick, league)");
}

TEST(EvidenceProfiles, BadFilesNameTheKey) {
  // List positions in the messages count from 1: the first angle is angles[1], and a first profile
  // without a name is #1.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"profiles": [{"name": "a", "context_befor_s": 3}]})", "profile \"a\" key \"context_befor_s\": unknown key"},
      {R"({"profiles": [{"name": "a", "context_after_s": -1}]})",
       "profile \"a\" key \"context_after_s\": must be a number of seconds, 0 or more"},
      {R"({"profiles": [{"name": "a", "real_speed": "yes"}]})", "profile \"a\" key \"real_speed\": must be true or false"},
      {R"({"profiles": [{"name": "a", "narrative_min_chars": 2.5}]})",
       "profile \"a\" key \"narrative_min_chars\": must be a whole number, 0 or more"},
      {R"({"profiles": [{"name": "a", "angles": [{"car": "accused", "camera_groups": ["TV1"]}]}]})",
       "profile \"a\" key \"angles[1].camera_groups\": \"TV1\" is not a camera group (Chase, Cockpit, Far Chase, "
       "Rear Chase, Chopper, Blimp)"},
      {R"({"profiles": [{"name": "a", "angles": [{"car": "marshal", "camera_groups": ["Chase"]}]}]})",
       "profile \"a\" key \"angles[1].car\": must be \"accused\", \"protester\" or \"any\""},
      {R"({"profiles": [{"name": "a", "angles": [{"camera_groups": ["Chase"]}]}]})",
       "profile \"a\" key \"angles[1].car\": is missing"},
      {R"({"profiles": [{"name": "standard"}]})",
       "profile \"standard\" key \"name\": \"standard\" is already taken by a built-in profile"},
      {R"({"profiles": [{"context_before_s": 1}]})", "profile #1 key \"name\": is missing or blank"},
      {R"({"profile": []})", "key \"profile\": unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseEvidenceProfiles(c.text);
    // error() may not be read on a success, so a case that parses after all ends the whole test
    // here.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
  }
}

TEST(ReplayTime, ReadsTheFormsReplaysCarry) {
  using namespace std::chrono;
  const sys_seconds base = sys_days(year(2023) / 11 / 2) + hours(8) + minutes(15);
  EXPECT_EQ(ParseReplayTime("2023-11-02T08:15:00Z"), base);
  // The fraction is dropped, so .250 still equals the whole second.
  EXPECT_EQ(ParseReplayTime("2023-11-02T09:15:00.250+01:00"), base);
  EXPECT_EQ(ParseReplayTime("Thu Nov  2 09:15:00 2023 +0100 ("), base);
  EXPECT_EQ(ParseReplayTime("2023-11-02 08:15:00"), std::nullopt);  // no zone: unknown
  // Fits the pattern, but February has no day 30.
  EXPECT_EQ(ParseReplayTime("2023-02-30T08:15:00Z"), std::nullopt);
  EXPECT_EQ(ParseReplayTime(""), std::nullopt);
}

}  // namespace
}  // namespace stewdesk::steward

// The rules an accused car can be said to have broken, as the page lists
// them, and the titles shot captions use for them.
#pragma once

#include <array>
#include <string_view>

namespace stewdesk::protest {

// ViolationType values are plain text; these are the accepted ones.
inline constexpr std::string_view kUnsafeRejoin = "unsafe_rejoin";
inline constexpr std::string_view kCourseCutting = "course_cutting";
inline constexpr std::string_view kBlocking = "blocking";
inline constexpr std::string_view kStoppingOnTrack = "stopping_on_track";
inline constexpr std::string_view kIntentionalWrecking = "intentional_wrecking";
inline constexpr std::string_view kJumpStart = "jump_start";
inline constexpr std::string_view kOther = "other";

struct ViolationInfo {
  std::string_view value;
  std::string_view captionTitle;
};

// In the order the Studio lists and validates them.
inline constexpr std::array<ViolationInfo, 7> kViolationTypes = {{
    {kUnsafeRejoin, "Unsafe Rejoin"},
    {kCourseCutting, "Course Cutting"},
    {kBlocking, "Blocking"},
    {kStoppingOnTrack, "Stopping on Track"},
    {kIntentionalWrecking, "Intentional Wrecking"},
    {kJumpStart, "Jump Start"},
    {kOther, "Other Protest"},
}};

// Whether the value is one of kViolationTypes (exact match).
bool IsKnownViolation(std::string_view v);

// The caption title of a violation; "Other Protest" for unknown values.
std::string_view ViolationCaptionTitle(std::string_view v);

}  // namespace stewdesk::protest

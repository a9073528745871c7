// Text filters for burned-in captions and for file names built from shot
// names.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::capture {

// Caption text ffmpeg can draw with any font: tab, line feed and carriage
// return become spaces; printable ASCII stays except the apostrophe and
// the backslash; everything else is dropped. White space is collapsed and
// trimmed, and the result is cut to kMaxCaptionBytes.
std::string sanitizeCaptionLine(std::string_view s);
inline constexpr size_t kMaxCaptionBytes = 110;

// A backslash before each of % ' , : ; = [ \ ] so the text survives the
// drawtext option and filter-graph parsers.
std::string escapeDrawtextText(std::string_view s);

// A font path for drawtext: backslashes become "/", then the text escapes
// apply (a drive colon becomes "\:").
std::string escapeDrawtextPath(std::string_view s);

// File-safe form of a label: every character other than an ASCII letter,
// digit, "-" or "_" becomes one "_"; an empty label becomes "shot".
std::string sanitizeLabel(std::string_view s);

}  // namespace stewdesk::capture

// Line handling shared by the session text scanners: CR LF becomes LF,
// lines split at LF, "---" / "..." / empty lines skipped, indent counted in
// leading spaces only (tabs do not count).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace stewdesk::kvsdk {

std::vector<std::string_view> splitSessionLines(std::string_view text);
bool isSkippedLine(std::string_view line);
int lineIndent(std::string_view line);
std::string_view trimSpace(std::string_view s);
// A decimal integer with an optional sign that fits an int; nullopt else.
std::optional<int> parseDecimal(std::string_view s);
// The same with 0 for text that is not such an integer.
int parseDecimalInt(std::string_view s);

}  // namespace stewdesk::kvsdk

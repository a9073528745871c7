// Removing the temporary files that a write killed half-way left behind.
// Every temporary name the program makes is a fixed pattern with random
// hex digits in it (".tmp-*.json", ".protest.json.tmp-*"); a file of that
// exact shape that nobody has written to for a while is a leftover, since a
// live write keeps touching its file and renames it away within moments.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace stewdesk::base {

// How long a temporary file stays untouched before it counts as left over.
inline constexpr std::chrono::seconds kStaleTempAge{60};

// Whether name is pattern with its last "*" (or its end, when it has
// none) replaced by exactly hexDigits lower-case hexadecimal digits.
bool MatchesTempName(std::string_view name, std::string_view pattern, size_t hexDigits);

// Deletes the regular files (never links or folders) directly in dir whose
// names match pattern and whose last modification is older than minAge.
// Best effort: a folder that cannot be listed and files that cannot be
// removed are left as they are.
void RemoveStaleTempFiles(const std::string& dir, std::string_view pattern, size_t hexDigits,
                          std::chrono::seconds minAge = kStaleTempAge);

}  // namespace stewdesk::base

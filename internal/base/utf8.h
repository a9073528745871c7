// Minimal UTF-8 decoding shared by the JSON writer, quoting and the text
// sanitisers. Invalid input decodes as (kRuneError, 1) like Go's decoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace stewdesk::base {

constexpr char32_t kRuneError = 0xFFFD;

// The first rune of s and its length in bytes; (kRuneError, 0) for empty s.
std::pair<char32_t, size_t> DecodeRune(std::string_view s);
void AppendRune(std::string& out, char32_t r);

}  // namespace stewdesk::base

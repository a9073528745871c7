// Text quoting as messages show values: Quote("a\"b") -> "\"a\\\"b\"".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stewdesk::base {

// Double-quoted with backslash escapes for the quote, the backslash,
// control and non-printable characters and invalid bytes; printable
// Unicode is kept as is.
std::string Quote(std::string_view s);
// A list of texts in its default form: "[a b c]".
std::string FormatList(const std::vector<std::string>& items);
// Whether a code point counts as printable (letters, marks, numbers,
// punctuation, symbols and the ASCII space).
bool IsPrintableRune(char32_t r);

}  // namespace stewdesk::base

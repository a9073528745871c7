// The exact bytes of one member of a JSON object, as they stand in the
// document (for signatures made over a member's text rather than over its
// decoded value).
#pragma once

#include <optional>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

// Finds the top-level member named key (compared after unescaping) in a
// document holding one JSON object and returns a view of its value's raw
// bytes inside doc; nullopt when the object has no such member. When the
// key occurs more than once the last occurrence counts, as it does for the
// JSON reader. The scan never reads outside doc; a document that is not a
// well-formed object fails with "malformed JSON object at offset %d".
// Validate the document with the JSON parser first: the scan checks the
// structure it walks, not every detail of the grammar.
Result<std::optional<std::string_view>> RawJSONMember(std::string_view doc, std::string_view key);

}  // namespace stewdesk::base

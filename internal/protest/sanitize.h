// Neutralising untrusted text before it goes into the dossier, which
// stewards and a language model read: control and direction-changing
// characters, chat-template tokens and angle brackets are removed or made
// harmless. Matching uses RE2, so no input can make it slow.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::protest {

// Decodes text as UTF-8 (an invalid byte reads as U+FFFD and is kept).
// Each run of tab, line feed and carriage return becomes one space (a run
// ends at the next kept character); soft hyphen, zero-width and
// direction-changing characters, the byte-order mark, tag characters and
// every other C0/C1 control are dropped. Surrounding white space is trimmed.
std::string stripControlAndBidi(std::string_view text);

// stripControlAndBidi, then every chat-template marker (in any letter case)
// becomes "[filtered-token]", then "<" becomes "&lt;" and ">" "&gt;".
std::string transformUntrustedDossierText(std::string_view text);

// Every occurrence of name in text, matched literally ignoring letter case
// (Unicode simple case folding), replaced by replacement taken literally.
// An empty name leaves the text unchanged.
std::string replaceCaseInsensitive(std::string_view text, std::string_view name,
                                   std::string_view replacement);

// Trims Unicode white space from both ends.
std::string_view trimSpace(std::string_view text);

// The number of code points of a UTF-8 text (an invalid byte counts as one).
size_t runeCount(std::string_view text);

}  // namespace stewdesk::protest

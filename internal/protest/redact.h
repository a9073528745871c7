// Removing driver names from free text: every roster name becomes the
// driver's race number ("Car #28"), so the dossier stays anonymous.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/replay/replay_info.h"

namespace stewdesk::protest {

// Replaces, ignoring letter case, every Name and AbbrevName of the roster
// (pace car and spectators excluded; trimmed; names of 2 characters or fewer
// kept) by "Car #<number>". Longer names go first, so "Test Driver" is
// replaced before "Test". With transformNames the names are first passed
// through transformUntrustedDossierText, to match text that already was.
std::string redactDriverNames(std::string_view text, const std::vector<replay::Driver>& roster,
                              bool transformNames);

// The dossier's treatment of untrusted text: names redacted as typed, the
// text neutralised (transformUntrustedDossierText), then names redacted
// again as they read after neutralising.
std::string sanitizeText(std::string_view text, const std::vector<replay::Driver>& roster);

}  // namespace stewdesk::protest

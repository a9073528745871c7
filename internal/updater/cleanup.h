#pragma once

#include <string>

namespace stewdesk::updater {

// Removes what an earlier self-update left beside the running executable:
// "<exe>.old" and every "<exe>.old.<anything>" in its folder. Names are
// compared as plain text (no wildcard is built from the path). Never fails,
// never prints.
void CleanupOldBinary();
// The same for a given executable path (testable without a real update).
void CleanupOldBinaryAt(const std::string& exePath);

}  // namespace stewdesk::updater

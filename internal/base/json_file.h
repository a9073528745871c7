// Atomic write of a JSON file that others may read (protest.json): the
// readers see either the old file or the complete new one.
#pragma once

#include <string>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::base {

// Writes value indented by two spaces, without a final newline, through
// ".tmp-*.json" in the path's folder (which must exist), mode 0644, then a
// rename over path. Errors: "create temp|write|chmod|close|rename <file
// name>: <cause>"; the temporary file is removed on every failure.
Status WriteJSONFileAtomic(const std::string& path, const Json& value);

}  // namespace stewdesk::base

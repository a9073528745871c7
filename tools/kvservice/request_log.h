// The request log of the stand-in (kvservice -log FILE): one JSON line per
// request. Bodies that are not UTF-8 text (uploads of clips and setups) are
// written by size and SHA-256 instead of their bytes, and the bearer token
// of an Authorization header never reaches the file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "tools/kvservice/fake_service.h"

namespace stewdesk::kvservice {

// {"method", "path", "query", "headers", and "body" for text or
// "body_bytes" and "body_sha256" otherwise}.
nlohmann::json RequestLogEntry(const RecordedRequest& r);

// The entry as one line of JSON (no line break); never throws, whatever
// bytes the request held.
std::string RequestLogLine(const RecordedRequest& r);

}  // namespace stewdesk::kvservice

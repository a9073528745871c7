// The records of a draft at the protest service: the draft a package
// becomes (POST /api/protests), the id the service answers with, and the
// assets it already holds (GET /api/protests/{id}/assets), each declared
// once as a field table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/base/json.h"
#include "internal/protest/package.h"

namespace stewdesk::uploader {

// The draft: the package's facts, empty texts and zero numbers left out,
// "violation_type" and "window" always written.
base::Json DraftRecordJson(const protest::ProtestPackage& pkg);

// The "id" of a create answer; "" when there is none (or not a text).
std::string CreatedDraftID(const std::optional<nlohmann::json>& answer);

// path -> size_bytes of the "assets" of an asset list answer; entries that
// are not objects are skipped, an answer without a list gives none.
std::map<std::string, int64_t> DraftAssetSizes(const std::optional<nlohmann::json>& answer);

}  // namespace stewdesk::uploader

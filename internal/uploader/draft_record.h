// The records of a draft at the protest service: the draft a package
// becomes (POST /api/protests), the id the service answers with, the
// assets it already holds (GET /api/protests/{id}/assets) and the precheck
// its submit answer may carry (POST /api/protests/{id}/submit), each
// declared once as a field table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/protest/package.h"
#include "internal/uploader/precheck.h"

namespace stewdesk::uploader {

// The draft: the package's facts, empty texts and zero numbers left out,
// "violation_type" and "window" always written.
base::Json DraftRecordJson(const protest::ProtestPackage& pkg);

// The "id" of a create answer; "" when there is none (or not a text).
std::string CreatedDraftID(const std::optional<nlohmann::json>& answer);

// path -> size_bytes of the "assets" of an asset list answer; entries that
// are not objects are skipped, an answer without a list gives none.
std::map<std::string, int64_t> DraftAssetSizes(const std::optional<nlohmann::json>& answer);

// The "precheck" of a submit answer. It is advisory: an answer that is not
// an object, or a "precheck" that is absent or not an object, gives none;
// a "precheck" object with a field of the wrong type is an error.
base::Result<std::optional<PrecheckResult>> SubmitAnswerPrecheck(const std::optional<nlohmann::json>& answer);

}  // namespace stewdesk::uploader

/*
 * Turns results and failures into the JSON answers that handlers send, with all of the writers
 * here that build a body ending in writeJSON, and parses request bodies that must be JSON objects.
 */
#include "internal/localui/replies.h"

#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/localui/service_errors.h"

namespace stewdesk::localui {

void writeJSON(Response& resp, int status, const base::Json& value) {
  resp.status = status;
  // Drops a file attached to the response earlier, so that the JSON body is what remains.
  resp.file.reset();
  resp.SetHeader("Content-Type", "application/json");
  resp.body = base::MarshalCompactLine(value);
}

void writeErr(Response& resp, int status, std::string_view message) {
  base::Json j = base::Json::MakeObject();
  j.Add("error", base::Json::Str(message));
  writeJSON(resp, status, j);
}

void writeAPIError(Response& resp, const serviceclient::APIError& e) { writeReply(resp, apiErrorReply(e)); }

void writeServiceError(Response& resp, const base::Error& e, int fallbackStatus) {
  if (const auto* api = base::As<serviceclient::APIError>(e)) {
    writeAPIError(resp, *api);
    return;
  }
  writeErr(resp, fallbackStatus, e.message);
}

base::Result<nlohmann::json> decodeJSONBody(const Request& req, bool emptyIsObject) {
  // A body of nothing but white space counts as empty here.
  if (emptyIsObject && base::TrimSpace(req.body).empty()) return nlohmann::json::object();
  auto parsed = base::ParseJSON(req.body);
  if (!parsed || !parsed->is_object()) return base::Fail("invalid JSON");
  return std::move(*parsed);
}

}  // namespace stewdesk::localui

#include "internal/localui/replies.h"

#include "internal/base/json_fields.h"
#include "internal/base/url.h"

namespace stewdesk::localui {

void writeJSON(Response& resp, int status, const base::Json& value) {
  resp.status = status;
  resp.file.reset();
  resp.SetHeader("Content-Type", "application/json");
  resp.body = base::MarshalCompactLine(value);
}

void writeErr(Response& resp, int status, std::string_view message) {
  base::Json j = base::Json::MakeObject();
  j.Add("error", base::Json::Str(message));
  writeJSON(resp, status, j);
}

void writeAPIError(Response& resp, const serviceclient::APIError& e) {
  base::Json j = base::Json::MakeObject();
  j.Add("error", base::Json::Str(e.Message));
  if (!e.Code.empty()) j.Add("code", base::Json::Str(e.Code));
  if (!e.DownloadURL.empty()) j.Add("download_url", base::Json::Str(e.DownloadURL));
  if (!e.MinClientVersion.empty()) j.Add("min_client_version", base::Json::Str(e.MinClientVersion));
  // A status outside the error range would turn a failure into a success.
  int status = e.StatusCode >= 400 && e.StatusCode <= 599 ? e.StatusCode : 502;
  writeJSON(resp, status, j);
}

void writeServiceError(Response& resp, const base::Error& e, int fallbackStatus) {
  if (const auto* api = base::As<serviceclient::APIError>(e)) {
    writeAPIError(resp, *api);
    return;
  }
  writeErr(resp, fallbackStatus, e.message);
}

base::Result<nlohmann::json> decodeJSONBody(const Request& req, bool emptyIsObject) {
  if (emptyIsObject && base::TrimSpace(req.body).empty()) return nlohmann::json::object();
  auto parsed = base::ParseJSON(req.body);
  if (!parsed || !parsed->is_object()) return base::Fail("invalid JSON");
  return std::move(*parsed);
}

}  // namespace stewdesk::localui

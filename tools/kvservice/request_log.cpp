/*
 * Turns a recorded request into JSON that can be dumped whatever bytes it held. Text fields are
 * repaired to valid UTF-8, while a body is either kept exactly or replaced by its size and digest.
 */
#include "tools/kvservice/request_log.h"

#include "internal/base/sha256.h"
#include "internal/base/utf8.h"

namespace stewdesk::kvservice {
namespace {

// The comparison is exact, so header names must arrive in lower case for the value to be redacted.
bool isAuthorization(const std::string& lowerName) { return lowerName == "authorization"; }

// The scheme stays (it tells a bearer from a basic login); the secret goes.
std::string redacted(const std::string& value) {
  // "Bearer abc" becomes "Bearer [redacted]"; a value without a space has no scheme to keep and is
  // replaced whole.
  auto space = value.find(' ');
  return (space == std::string::npos ? std::string() : value.substr(0, space + 1)) + "[redacted]";
}

}  // namespace

nlohmann::json RequestLogEntry(const RecordedRequest& r) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [k, v] : r.headers) {
    headers[base::ToValidUTF8(k)] = isAuthorization(k) ? redacted(v) : base::ToValidUTF8(v);
  }
  nlohmann::json j = {{"method", base::ToValidUTF8(r.method)},
                      {"path", base::ToValidUTF8(r.path)},
                      {"query", base::ToValidUTF8(r.query)},
                      {"headers", headers}};
  if (base::IsValidUTF8(r.body)) {
    j["body"] = r.body;
  } else {
    j["body_bytes"] = r.body.size();
    j["body_sha256"] = base::Sha256Hex(r.body);
  }
  return j;
}

std::string RequestLogLine(const RecordedRequest& r) {
  return RequestLogEntry(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace stewdesk::kvservice

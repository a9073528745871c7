// The JSON answers every Studio endpoint gives: compact JSON and a line
// break, "application/json", errors as {"error": message}. A Reply is such
// an answer before it is written: the logic behind the routes returns one,
// so it runs and is tested without a server.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/localui/http_types.h"
#include "internal/serviceclient/api_error.h"

namespace stewdesk::localui {

struct Reply {
  int Status = 200;
  base::Json Body;
};

inline Reply ErrorReply(int status, std::string_view message) {
  base::Json b = base::Json::MakeObject();
  b.Add("error", base::Json::Str(message));
  return Reply{status, std::move(b)};
}

// Writes the answer as every Studio endpoint does.
void writeReply(Response& resp, const Reply& r);

void writeJSON(Response& resp, int status, const base::Json& value);
void writeErr(Response& resp, int status, std::string_view message);
// A failed call to the service: its own status and {"error": message},
// plus "code", "download_url" and "min_client_version" when not empty.
void writeAPIError(Response& resp, const serviceclient::APIError& e);
// An error from a service call: writeAPIError when it carries an
// APIError, otherwise writeErr with fallbackStatus and its message.
void writeServiceError(Response& resp, const base::Error& e, int fallbackStatus);

// The request body as a JSON object; anything else (not JSON, not an
// object) fails with "invalid JSON". An empty body is an empty object
// only when emptyIsObject is set.
base::Result<nlohmann::json> decodeJSONBody(const Request& req, bool emptyIsObject = false);

}  // namespace stewdesk::localui

/*
 * Turns the status and body of an error answer into an APIError, and wraps an APIError in a
 * base::Error whose message is its text form.
 */
#include "internal/serviceclient/api_error.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/base/text.h"

namespace stewdesk::serviceclient {

std::string APIError::Error() const {
  if (!Code.empty()) return "HTTP " + std::to_string(StatusCode) + " (" + Code + "): " + Message;
  return "HTTP " + std::to_string(StatusCode) + ": " + Message;
}

base::Error MakeAPIError(APIError e) {
  // The text is built first, because the next line moves e away.
  std::string text = e.Error();
  return base::Error{std::move(text), std::make_shared<const APIError>(std::move(e))};
}

APIError APIErrorFromResponse(int status, std::string_view body) {
  APIError e;
  e.StatusCode = status;
  if (auto j = base::ParseJSON(body); j && j->is_object()) {
    // Fields are read into a copy, so a body that fails the reader, such as {"error":5}, leaves e
    // with just the status for the raw text below.
    APIError parsed = e;
    auto st = base::FieldReader(*j, "errorBody")
                  .Str("error", parsed.Message)
                  .Str("code", parsed.Code)
                  .Str("download_url", parsed.DownloadURL)
                  .Str("min_client_version", parsed.MinClientVersion)
                  .Done();
    if (st && !parsed.Message.empty()) return parsed;
  }
  e.Message = base::TrimSpace(body);
  return e;
}

}  // namespace stewdesk::serviceclient

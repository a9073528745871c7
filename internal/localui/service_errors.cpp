#include "internal/localui/service_errors.h"

#include "internal/localui/replies.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::localui {

void writeReply(Response& resp, const Reply& r) { writeJSON(resp, r.Status, r.Body); }

Reply apiErrorReply(const serviceclient::APIError& e) {
  // A status outside the error range (a redirect the client did not
  // follow) would not reach the page as a failure with its text.
  Reply r = ErrorReply(e.StatusCode >= 400 && e.StatusCode <= 599 ? e.StatusCode : 502, e.Message);
  if (!e.Code.empty()) r.Body.Add("code", base::Json::Str(e.Code));
  if (!e.DownloadURL.empty()) r.Body.Add("download_url", base::Json::Str(e.DownloadURL));
  if (!e.MinClientVersion.empty()) r.Body.Add("min_client_version", base::Json::Str(e.MinClientVersion));
  return r;
}

Reply serviceFailureReply(const base::Error& e, const std::string& sessionPath) {
  if (const auto* api = base::As<serviceclient::APIError>(e)) {
    if (api->StatusCode == 401) {
      (void)serviceclient::ClearSession(sessionPath);
      return ErrorReply(401, kSessionExpiredMessage);
    }
    return apiErrorReply(*api);
  }
  return ErrorReply(502, e.message);
}

}  // namespace stewdesk::localui

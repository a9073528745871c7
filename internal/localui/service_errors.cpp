#include "internal/localui/service_errors.h"

#include "internal/uploader/session.h"

namespace stewdesk::localui {

Reply apiErrorReply(const uploader::APIError& e) {
  Reply r = ErrorReply(e.StatusCode, e.Message);
  if (!e.Code.empty()) r.Body.Add("code", base::Json::Str(e.Code));
  if (!e.DownloadURL.empty()) r.Body.Add("download_url", base::Json::Str(e.DownloadURL));
  if (!e.MinClientVersion.empty()) r.Body.Add("min_client_version", base::Json::Str(e.MinClientVersion));
  return r;
}

Reply serviceFailureReply(const base::Error& e, const std::string& sessionPath) {
  if (const auto* api = base::As<uploader::APIError>(e)) {
    if (api->StatusCode == 401) {
      (void)uploader::ClearSession(sessionPath);
      return ErrorReply(401, kSessionExpiredMessage);
    }
    return apiErrorReply(*api);
  }
  return ErrorReply(502, e.message);
}

}  // namespace stewdesk::localui

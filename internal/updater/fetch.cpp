#include "internal/updater/fetch.h"

#include "internal/base/json_record.h"
#include "internal/base/text.h"
#include "internal/serviceclient/api_error.h"
#include "internal/serviceclient/client.h"
#include "internal/serviceclient/base_url.h"

namespace stewdesk::updater {
namespace {

// What the updater reads of the service's version record.
constexpr auto kVersionInfo = base::Record<VersionInfo>(
    "VersionInfo", base::Field<&VersionInfo::LatestVersion>("latest_version"),
    base::Field<&VersionInfo::MinClientVersion>("min_client_version"),
    base::Field<&VersionInfo::DownloadURL>("download_url"), base::Field<&VersionInfo::ManifestURL>("manifest_url"));

serviceclient::Client clientFor(std::string_view baseURL, std::shared_ptr<serviceclient::Transport> http,
                                std::chrono::milliseconds timeout) {
  serviceclient::Client c = serviceclient::NewClientWithTransport(baseURL, "", std::move(http));
  c.Timeout = timeout;
  return c;
}

// One GET of a path below the base, its body read up to maxBytes.
base::Result<serviceclient::Response> get(const serviceclient::Client& c, const base::CancelToken& ctx,
                                          std::string_view path, int64_t maxBytes) {
  auto req = c.NewRequest(ctx, "GET", path, "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  req->maxResponseBytes = maxBytes;
  return c.Send(std::move(*req));
}

// "context: HTTP %d", or the service's own words when it answered with a
// JSON error ("context: HTTP 404 (not_found): no release published"), as
// every other service error reads. Any other body (an HTML page of a
// proxy, say) is not quoted.
std::unexpected<base::Error> statusError(std::string_view context, const serviceclient::Response& resp) {
  auto j = base::ParseJSON(resp.body);
  if (j && j->is_object() && j->contains("error")) {
    serviceclient::APIError e = serviceclient::APIErrorFromResponse(resp.status, resp.body);
    if (!e.Message.empty() && e.Message != base::TrimSpace(resp.body)) {
      return base::FailWrap(context, serviceclient::MakeAPIError(std::move(e)));
    }
  }
  return base::Fail(std::string(context) + ": HTTP " + std::to_string(resp.status));
}

}  // namespace

base::Json VersionInfoJson(const VersionInfo& v) { return base::WriteRecord(kVersionInfo, v); }

base::Result<VersionInfo> FetchVersionInfo(const base::CancelToken& ctx, std::shared_ptr<serviceclient::Transport> http,
                                           std::string_view baseURL) {
  if (auto st = serviceclient::ValidateUpdateBaseURL(baseURL); !st) return std::unexpected(st.error());
  auto c = clientFor(base::TrimSpaceAndSlashes(baseURL), std::move(http), kVersionInfoTimeout);
  auto resp = get(c, ctx, "/api/version", kMaxVersionInfoBytes);
  if (!resp) return base::FailWrap("fetch version info", resp.error());
  if (resp->status != 200) return statusError("fetch version info", *resp);
  VersionInfo v;
  auto j = base::ParseJSON(resp->body);
  if (!j) return base::FailWrap("decode version info", j.error());
  if (auto st = base::ReadRecord(kVersionInfo, *j, v); !st) return base::FailWrap("decode version info", st.error());
  return v;
}

base::Result<Manifest> FetchManifestWithin(const base::CancelToken& ctx, std::shared_ptr<serviceclient::Transport> http,
                                           std::string_view baseURL, const std::vector<PublicKey>& keys,
                                           std::chrono::milliseconds timeout) {
  if (auto st = serviceclient::ValidateUpdateBaseURL(baseURL); !st) return std::unexpected(st.error());
  auto c = clientFor(base::TrimSpaceAndSlashes(baseURL), std::move(http), timeout);
  auto resp = get(c, ctx, "/downloads/manifest.json", kMaxManifestBytes);
  if (!resp) return base::FailWrap("fetch manifest", resp.error());
  if (resp->status != 200) return statusError("fetch manifest", *resp);
  // A document that broke off is a failed read, not a bad signature.
  if (resp->incomplete) return base::Fail("read manifest: unexpected EOF");
  return VerifyManifest(resp->body, keys);
}

base::Result<Manifest> FetchManifest(const base::CancelToken& ctx, std::shared_ptr<serviceclient::Transport> http,
                                     std::string_view baseURL, const std::vector<PublicKey>& keys) {
  return FetchManifestWithin(ctx, std::move(http), baseURL, keys, kManifestTimeout);
}

}  // namespace stewdesk::updater

#include "internal/updater/fetch.h"

#include "internal/base/json_fields.h"
#include "internal/base/url.h"
#include "internal/serviceclient/client.h"
#include "internal/updater/base_url.h"

namespace stewdesk::updater {
namespace {

serviceclient::Client clientFor(std::string_view baseURL, std::shared_ptr<serviceclient::Transport> http,
                                std::chrono::milliseconds timeout) {
  serviceclient::Client c = serviceclient::NewClientWithTransport(baseURL, "", std::move(http));
  c.Timeout = timeout;
  return c;
}

// One GET of a path below the base, its body read up to maxBytes.
base::Result<serviceclient::Response> get(const serviceclient::Client& c, const serviceclient::Context& ctx,
                                          std::string_view path, int64_t maxBytes) {
  auto req = c.NewRequest(ctx, "GET", path, "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  req->maxResponseBytes = maxBytes;
  return c.Send(std::move(*req));
}

}  // namespace

base::Json VersionInfoJson(const VersionInfo& v) {
  base::Json j = base::Json::MakeObject();
  j.Add("latest_version", base::Json::Str(v.LatestVersion))
      .Add("min_client_version", base::Json::Str(v.MinClientVersion))
      .Add("download_url", base::Json::Str(v.DownloadURL))
      .Add("manifest_url", base::Json::Str(v.ManifestURL));
  return j;
}

base::Result<VersionInfo> FetchVersionInfo(const serviceclient::Context& ctx,
                                           std::shared_ptr<serviceclient::Transport> http, std::string_view baseURL) {
  if (auto st = ValidateUpdateBaseURL(baseURL); !st) return std::unexpected(st.error());
  auto c = clientFor(base::TrimSpaceAndSlashes(baseURL), std::move(http), kVersionInfoTimeout);
  auto resp = get(c, ctx, "/api/version", kMaxVersionInfoBytes);
  if (!resp) return base::FailWrap("fetch version info", resp.error());
  if (resp->status != 200) return base::Fail("fetch version info: HTTP " + std::to_string(resp->status));
  VersionInfo v;
  auto j = base::ParseJSON(resp->body);
  if (!j) return base::FailWrap("decode version info", j.error());
  auto st = base::FieldReader(*j, "VersionInfo")
                .Str("latest_version", v.LatestVersion)
                .Str("min_client_version", v.MinClientVersion)
                .Str("download_url", v.DownloadURL)
                .Str("manifest_url", v.ManifestURL)
                .Done();
  if (!st) return base::FailWrap("decode version info", st.error());
  return v;
}

base::Result<Manifest> FetchManifestWithin(const serviceclient::Context& ctx,
                                           std::shared_ptr<serviceclient::Transport> http, std::string_view baseURL,
                                           const std::vector<PublicKey>& keys, std::chrono::milliseconds timeout) {
  if (auto st = ValidateUpdateBaseURL(baseURL); !st) return std::unexpected(st.error());
  auto c = clientFor(base::TrimSpaceAndSlashes(baseURL), std::move(http), timeout);
  auto resp = get(c, ctx, "/downloads/manifest.json", kMaxManifestBytes);
  if (!resp) return base::FailWrap("fetch manifest", resp.error());
  if (resp->status != 200) return base::Fail("fetch manifest: HTTP " + std::to_string(resp->status));
  // A document that broke off is a failed read, not a bad signature.
  if (resp->incomplete) return base::Fail("read manifest: unexpected EOF");
  return VerifyManifest(resp->body, keys);
}

base::Result<Manifest> FetchManifest(const serviceclient::Context& ctx, std::shared_ptr<serviceclient::Transport> http,
                                     std::string_view baseURL, const std::vector<PublicKey>& keys) {
  return FetchManifestWithin(ctx, std::move(http), baseURL, keys, kManifestTimeout);
}

}  // namespace stewdesk::updater

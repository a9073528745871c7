#include <fmt/format.h>

#include "internal/base/json_fields.h"
#include "internal/base/quote.h"
#include "internal/base/url.h"
#include "internal/serviceclient/client.h"

namespace stewdesk::serviceclient {

base::Status DecodeVersionInfo(const nlohmann::json& j, VersionInfo& out) {
  return base::FieldReader(j, "VersionInfo")
      .Str("latest_version", out.LatestVersion)
      .Str("min_client_version", out.MinClientVersion)
      .Str("korvane_env", out.KorvaneEnv)
      .StrList("supported_envs", out.SupportedEnvs)
      .Str("download_url", out.DownloadURL)
      .Str("manifest_url", out.ManifestURL)
      .Done();
}

base::Json VersionInfoJson(const VersionInfo& v) {
  base::Json j = base::Json::MakeObject();
  j.Add("latest_version", base::Json::Str(v.LatestVersion));
  j.Add("min_client_version", base::Json::Str(v.MinClientVersion));
  if (!v.KorvaneEnv.empty()) j.Add("korvane_env", base::Json::Str(v.KorvaneEnv));
  if (!v.SupportedEnvs.empty()) j.Add("supported_envs", base::Json::StrArray(v.SupportedEnvs));
  j.Add("download_url", base::Json::Str(v.DownloadURL));
  j.Add("manifest_url", base::Json::Str(v.ManifestURL));
  return j;
}

base::Result<VersionInfo> Client::GetVersion(const Context& ctx) const {
  auto req = NewRequest(ctx, "GET", "/api/version", "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  DelHeader(req->headers, "Authorization");
  VersionInfo v;
  if (auto st = DoJSONInto(std::move(*req), v, DecodeVersionInfo); !st) return std::unexpected(st.error());
  return v;
}

base::Status Client::VerifyServerEnv(const Context& ctx, std::string_view env) const {
  std::string want = base::ToLowerASCII(base::TrimSpace(env));
  if (want.empty()) return {};
  auto v = GetVersion(ctx);
  if (!v) return std::unexpected(v.error());
  if (!v->SupportedEnvs.empty()) {
    for (const auto& e : v->SupportedEnvs) {
      if (base::EqualFoldASCII(base::TrimSpace(e), want)) return {};
    }
    return base::Fail(fmt::format("environment mismatch: worker at {} serves {}, does not serve {}", BaseURL,
                                  base::FormatList(v->SupportedEnvs), base::Quote(want)));
  }
  std::string served = base::ToLowerASCII(base::TrimSpace(v->KorvaneEnv));
  if (!served.empty()) {
    if (served == want) return {};
    return base::Fail(fmt::format("environment mismatch: local profile is {}, but worker at {} runs {}",
                                  base::Quote(want), BaseURL, base::Quote(served)));
  }
  return base::Fail(fmt::format("worker at {} did not report korvane_env (expected {})", BaseURL, base::Quote(want)));
}

}  // namespace stewdesk::serviceclient

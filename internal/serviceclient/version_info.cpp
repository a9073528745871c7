/*
 * Maps the worker's version reply to and from JSON, and checks that a worker serves the
 * environment the caller expects. VerifyServerEnv fetches the reply through GetVersion and
 * compares names without regard to ASCII case or outer spaces. A non-empty list of supported
 * environments decides alone; the single reported environment counts only when that list is empty.
 */
#include <fmt/format.h>

#include "internal/base/json_record.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/serviceclient/client.h"

namespace stewdesk::serviceclient {

namespace {

using base::Emit;
using base::Field;

// Both ReadRecord and WriteRecord work from this table, so a key changed here changes in both
// directions.
constexpr auto kVersionInfo = base::Record<VersionInfo>(
    "VersionInfo", Field<&VersionInfo::LatestVersion>("latest_version"),
    Field<&VersionInfo::MinClientVersion>("min_client_version"),
    Field<&VersionInfo::KorvaneEnv>("korvane_env", Emit::kOmitEmpty),
    Field<&VersionInfo::SupportedEnvs>("supported_envs", Emit::kOmitEmpty),
    Field<&VersionInfo::DownloadURL>("download_url"), Field<&VersionInfo::ManifestURL>("manifest_url"));

}  // namespace

base::Status DecodeVersionInfo(const nlohmann::json& j, VersionInfo& out) {
  return base::ReadRecord(kVersionInfo, j, out);
}

base::Json VersionInfoJson(const VersionInfo& v) { return base::WriteRecord(kVersionInfo, v); }

base::Result<VersionInfo> Client::GetVersion(const base::CancelToken& ctx) const {
  auto req = NewRequest(ctx, "GET", "/api/version", "", std::nullopt);
  if (!req) return std::unexpected(req.error());
  // The version request goes out without the Authorization header, so no bearer token is sent with
  // it.
  DelHeader(req->headers, "Authorization");
  VersionInfo v;
  if (auto st = DoJSONInto(std::move(*req), v, DecodeVersionInfo); !st) return std::unexpected(st.error());
  return v;
}

base::Status Client::VerifyServerEnv(const base::CancelToken& ctx, std::string_view env) const {
  std::string want = base::ToLowerASCII(base::TrimSpace(env));
  // With no environment wanted there is nothing to compare, so this succeeds without a request,
  // even when the worker cannot be reached.
  if (want.empty()) return {};
  auto v = GetVersion(ctx);
  if (!v) return std::unexpected(v.error());
  // With a list of "beta" and " Prod ", a wanted "PROD" passes. When no entry matches, the check
  // fails whatever KorvaneEnv says.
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
  // A worker that reports neither field fails the check: silence is not taken for a match.
  return base::Fail(fmt::format("worker at {} did not report korvane_env (expected {})", BaseURL, base::Quote(want)));
}

}  // namespace stewdesk::serviceclient

/*
 * Settles which service address update requests may use, then turns the updater's results into
 * JSON replies. The pinned address comes from the profile or its saved session, is normalized and
 * compared with the requested one, and the resulting base is what the check and the install
 * receive. Both take that base as already resolved and do not compare it again. An empty base is a
 * valid outcome: the check answers that there is no update, while the install refuses it.
 */
#include "internal/localui/update_ops.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/base/url.h"
#include "internal/serviceclient/base_url.h"
#include "internal/updater/fetch.h"
#include "internal/updater/public_keys.h"
#include "internal/serviceclient/session.h"
#include "internal/version/version.h"

namespace stewdesk::localui {

namespace {

constexpr const char* kNotPinned = "update checks must use the configured worker server";

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so each byte is passed as unsigned
  // char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool hasQueryOrFragment(const base::URL& u) { return u.forceQuery || !u.rawQuery.empty() || u.hasFragment; }

std::string currentVersion(const UpdateEnv& env) {
  return env.CurrentVersion.empty() ? std::string(version::kVersion) : env.CurrentVersion;
}

}  // namespace

std::string pinnedWorkerURL(const envprofile::Profile& active) {
  if (std::string t = base::TrimSpaceAndSlashes(active.WorkerURL); !t.empty()) return t;
  // The first test is for a load that succeeded, the second for a session being there. A failed
  // load counts as no session.
  if (auto s = serviceclient::LoadSession(active.SessionPath); s && *s) {
    return base::TrimSpaceAndSlashes((*s)->WorkerURL);
  }
  return "";
}

base::Result<std::string> resolvePinnedUpdateURL(const std::string& pinned, const std::string& requested) {
  std::string req = base::TrimSpaceAndSlashes(requested);
  if (pinned.empty()) {
    if (req.empty()) return std::string();
    return base::Fail(kNotPinned);
  }
  auto p = base::ParseURL(pinned);
  if (!p || p->scheme.empty() || p->host.empty() || hasQueryOrFragment(*p)) {
    return base::Fail("invalid configured worker_url");
  }
  std::string baseURL = lower(p->scheme) + "://" + lower(p->host) + withoutTrailingSlashes(p->path);
  // Runs before the request is looked at, so an unacceptable pinned address fails even for a blank
  // request.
  if (auto st = serviceclient::ValidateUpdateBaseURL(baseURL); !st) return std::unexpected(st.error());
  if (!req.empty()) {
    auto r = base::ParseURL(req);
    // Parsed parts are compared, not the whole text, so capitals in the host or a final slash make
    // no difference, while /SVC and /svc differ.
    if (!r || lower(r->scheme) != lower(p->scheme) || lower(r->host) != lower(p->host) ||
        withoutTrailingSlashes(r->path) != withoutTrailingSlashes(p->path) || hasQueryOrFragment(*r)) {
      return base::Fail(kNotPinned);
    }
  }
  // Built from the pinned address alone; the request's own spelling is not passed on.
  return baseURL;
}

Reply updateCheck(const base::CancelToken& ctx, const std::string& baseURL, const UpdateEnv& env) {
  const std::string current = currentVersion(env);
  base::Json b = base::Json::MakeObject();
  b.Add("current_version", base::Json::Str(current));
  if (baseURL.empty()) {
    b.Add("update_available", base::Json::Bool(false));
    b.Add("upgrade_required", base::Json::Bool(false));
    b.Add("can_self_update", base::Json::Bool(false));
    return Reply{200, std::move(b)};
  }
  auto info = updater::FetchVersionInfo(ctx, env.HTTP, baseURL);
  if (!info) return ErrorReply(502, info.error().message);
  std::vector<updater::PublicKey> keys =
      env.PublicKey ? std::vector<updater::PublicKey>{*env.PublicKey} : updater::DefaultPublicKeys();
  // A manifest that cannot be obtained with these keys does not fail the check; it only turns
  // can_self_update off.
  const bool canSelfUpdate = updater::FetchManifest(ctx, env.HTTP, baseURL, keys).has_value();
  const bool available = version::IsNewer(info->LatestVersion, current);
  bool required = false;
  // When Compare gives no result, the decision falls to IsNewer, and an empty minimum then
  // requires nothing.
  if (auto c = version::Compare(current, info->MinClientVersion)) {
    required = *c < 0;
  } else {
    required = !info->MinClientVersion.empty() && version::IsNewer(info->MinClientVersion, current);
  }
  b.Add("latest_version", base::Json::Str(info->LatestVersion));
  b.Add("min_client_version", base::Json::Str(info->MinClientVersion));
  b.Add("update_available", base::Json::Bool(available));
  b.Add("upgrade_required", base::Json::Bool(required));
  b.Add("download_url", base::Json::Str(info->DownloadURL.empty() ? baseURL + "/download" : info->DownloadURL));
  b.Add("can_self_update", base::Json::Bool(canSelfUpdate));
  return Reply{200, std::move(b)};
}

Reply updateApply(const base::CancelToken& ctx, const std::string& baseURL, bool force, const UpdateEnv& env) {
  if (baseURL.empty()) return ErrorReply(400, "worker_url is required to apply self-update");
  updater::UpdateOptions opts;
  opts.WorkerURL = baseURL;
  opts.CurrentVersion = currentVersion(env);
  opts.Force = force;
  opts.HTTPClient = env.HTTP;
  opts.PublicKey = env.PublicKey;
  opts.ExecutablePath = env.ExecutablePath;
  auto r = updater::SelfUpdate(ctx, opts);
  if (!r) return ErrorReply(502, r.error().message);
  base::Json b = base::Json::MakeObject();
  b.Add("ok", base::Json::Bool(true));
  b.Add("updated", base::Json::Bool(r->Updated));
  b.Add("current_version", base::Json::Str(r->CurrentVersion));
  b.Add("target_version", base::Json::Str(r->TargetVersion));
  b.Add("executable_path", base::Json::Str(r->ExecutablePath));
  b.Add("sha256", base::Json::Str(r->SHA256));
  b.Add("download_url", base::Json::Str(r->DownloadURL));
  // Follows Updated, so a run that replaced nothing asks for no restart.
  b.Add("restart_required", base::Json::Bool(r->Updated));
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui

// GET /api/auth/status, POST /api/auth/redeem, POST /api/auth/logout:
// signing in to the active environment's service with a verification
// code, checking the sign-in and ending it. The token is never answered.
#include "internal/base/json_fields.h"
#include "internal/base/url.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/updater/base_url.h"
#include "internal/version/version.h"

namespace stewdesk::localui {

namespace {

// The facts about a token shown to the page.
struct TokenFacts {
  std::string tokenID, label;
  std::vector<std::string> allowedEnvs;
  int64_t expiresAt = 0;
  serviceclient::TokenQuotas quotas;
};

TokenFacts factsFrom(const serviceclient::TokenStatus& t) {
  return {t.TokenID, t.Label, t.AllowedEnvs, t.ExpiresAt, t.Quotas};
}
TokenFacts factsFrom(const serviceclient::RedeemResponse& r) {
  return {r.TokenID, r.Label, r.AllowedEnvs, r.ExpiresAt, r.Quotas};
}
// A saved session keeps only the three maxima.
TokenFacts factsFrom(const serviceclient::Session& s) {
  serviceclient::TokenQuotas q;
  q.MaxProtests = s.MaxProtests;
  q.MaxPrechecks = s.MaxPrechecks;
  q.MaxUploadBytes = s.MaxUploadBytes;
  return {s.TokenID, s.Label, s.AllowedEnvs, s.ExpiresAt, q};
}

base::Json authStatusPayload(bool authenticated, const std::string& workerURL, const std::string& reason,
                             const std::optional<TokenFacts>& facts) {
  base::Json j = base::Json::MakeObject();
  j.Add("authenticated", base::Json::Bool(authenticated));
  j.Add("worker_url", base::Json::Str(workerURL));
  j.Add("version", base::Json::Str(version::kVersion));
  if (!reason.empty()) j.Add("reason", base::Json::Str(reason));
  if (facts) {
    j.Add("token_id", base::Json::Str(facts->tokenID));
    j.Add("label", base::Json::Str(facts->label));
    j.Add("allowed_envs", base::Json::StrArray(facts->allowedEnvs, true));
    j.Add("expires_at", base::Json::Int(facts->expiresAt));
    j.Add("quotas", serviceclient::TokenQuotasJson(facts->quotas));
  }
  return j;
}

std::optional<TokenFacts> sessionFacts(const ResolvedAuth& a) {
  if (!a.session) return std::nullopt;
  return factsFrom(*a.session);
}

}  // namespace

void handleAuthStatus(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  auto auth = resolveAuth(s, req.Query("worker_url"));
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return;
  }
  if (auth->token.empty()) {
    writeJSON(resp, 200, authStatusPayload(false, auth->address, "", std::nullopt));
    return;
  }
  if (req.Query("verify") == "1" && !auth->address.empty()) {
    auto who = serviceClient(s, auth->address, auth->token, p.Name).WhoAmI();
    if (!who) {
      const auto* api = base::As<serviceclient::APIError>(who.error());
      if (api && api->StatusCode == 401) {
        (void)serviceclient::ClearSession(p.SessionPath);
        writeJSON(resp, 200, authStatusPayload(false, auth->address, "session expired or revoked", std::nullopt));
        return;
      }
      writeJSON(resp, 200, authStatusPayload(true, auth->address, who.error().message, sessionFacts(*auth)));
      return;
    }
    writeJSON(resp, 200, authStatusPayload(true, auth->address, "", factsFrom(*who)));
    return;
  }
  writeJSON(resp, 200, authStatusPayload(true, auth->address, "", sessionFacts(*auth)));
}

void handleAuthRedeem(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  auto body = decodeJSONBody(req);
  std::string workerURL, code;
  if (!body || !base::FieldReader(*body, "redeemRequest").Str("worker_url", workerURL).Str("code", code).Done()) {
    writeErr(resp, 400, "invalid JSON");
    return;
  }
  auto auth = resolveAuth(s, workerURL);
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return;
  }
  if (auth->address.empty()) {
    writeErr(resp, 400, "worker_url is required");
    return;
  }
  if (auto st = updater::ValidateUpdateBaseURL(auth->address); !st) {
    writeErr(resp, 400, st.error().message);
    return;
  }
  code = base::TrimSpace(code);
  if (code.empty()) {
    writeErr(resp, 400, "verification code is required");
    return;
  }
  serviceclient::Client client = serviceClient(s, auth->address, "", p.Name);
  if (auto st = client.VerifyServerEnv(serviceclient::Context::FromToken(req.cancel), p.Name); !st) {
    writeErr(resp, 400, st.error().message);
    return;
  }
  auto redeemed = client.RedeemCode(code);
  if (!redeemed) {
    writeServiceError(resp, redeemed.error(), 502);
    return;
  }
  if (auto st = serviceclient::SaveSession(p.SessionPath, serviceclient::SessionFromRedeem(*redeemed, auth->address)); !st) {
    writeErr(resp, 500, "failed to save session: " + st.error().message);
    return;
  }
  writeJSON(resp, 200, authStatusPayload(true, auth->address, "", factsFrom(*redeemed)));
}

void handleAuthLogout(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  std::string workerURL;
  if (auto body = decodeJSONBody(req, true)) {
    (void)base::FieldReader(*body, "logoutRequest").Str("worker_url", workerURL).Done();
  }
  std::string remoteFailure;
  if (auto auth = resolveAuth(s, workerURL); auth && !auth->address.empty() && !auth->token.empty()) {
    if (auto st = serviceClient(s, auth->address, auth->token, p.Name).Logout(); !st) {
      remoteFailure = st.error().message;
    }
  }
  // Signed out means the local session is gone; a file that stays would
  // keep the Studio signed in.
  if (auto st = serviceclient::ClearSession(p.SessionPath); !st) {
    writeErr(resp, 500, "failed to clear session: " + st.error().message);
    return;
  }
  base::Json j = base::Json::MakeObject();
  j.Add("ok", base::Json::Bool(true));
  j.Add("authenticated", base::Json::Bool(false));
  if (!remoteFailure.empty()) {
    j.Add("warning", base::Json::Str("signed out here, but the service could not revoke the token: " + remoteFailure));
  }
  writeJSON(resp, 200, j);
}

}  // namespace stewdesk::localui

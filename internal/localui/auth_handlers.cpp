// GET /api/auth/status, POST /api/auth/redeem, POST /api/auth/logout:
// signing in to the active environment's service with a verification
// code, checking the sign-in and ending it. The token is never answered.
#include "internal/base/json_record.h"
#include "internal/base/text.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/serviceclient/base_url.h"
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

// The three overloads bring a live status, a redeem answer and a saved session into one shape, so
// the payload is built in one place. The values must follow the order of TokenFacts' fields.
TokenFacts factsFrom(const serviceclient::TokenStatus& t) {
  return {t.TokenID, t.Label, t.AllowedEnvs, t.ExpiresAt, t.Quotas};
}
TokenFacts factsFrom(const serviceclient::RedeemResponse& r) {
  return {r.TokenID, r.Label, r.AllowedEnvs, r.ExpiresAt, r.Quotas};
}
// A saved session keeps only the three maxima.
TokenFacts factsFrom(const serviceclient::Session& s) {
  // Quota fields not set here keep their defaults, so an answer made from a saved session can
  // differ from one the service just gave.
  serviceclient::TokenQuotas q;
  q.MaxProtests = s.MaxProtests;
  q.MaxPrechecks = s.MaxPrechecks;
  q.MaxUploadBytes = s.MaxUploadBytes;
  return {s.TokenID, s.Label, s.AllowedEnvs, s.ExpiresAt, q};
}

// The saved session as the page sees it: the address it was issued for
// ("" without one) and whether it can be used for the answer's address.
struct SessionState {
  std::string url;
  bool matches = false;
};

SessionState sessionState(const ResolvedAuth& a) { return {a.sessionURL, a.sessionMatches}; }

// The status and redeem answers share this form. The first five keys are always there, "reason"
// only when there is one, and the token's facts only when given. "worker_url" is the address this
// answer is about, and "session_worker_url" the one the saved session was issued for; they can
// differ.
base::Json authStatusPayload(bool authenticated, const std::string& workerURL, const SessionState& session,
                             const std::string& reason, const std::optional<TokenFacts>& facts) {
  base::Json j = base::Json::MakeObject();
  j.Add("authenticated", base::Json::Bool(authenticated));
  j.Add("worker_url", base::Json::Str(workerURL));
  j.Add("session_worker_url", base::Json::Str(session.url));
  j.Add("session_matches", base::Json::Bool(session.matches));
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

// The bodies of the redeem and logout requests.
struct SignInRequest {
  std::string WorkerURL;
  std::string Code;
};
// Both request bodies are read through this record; logout uses only the address.
constexpr auto kSignInRequest = base::Record<SignInRequest>(
    "signInRequest", base::Field<&SignInRequest::WorkerURL>("worker_url"), base::Field<&SignInRequest::Code>("code"));

// Only a session that the answer's address can use speaks for the sign-in.
std::optional<TokenFacts> sessionFacts(const ResolvedAuth& a) {
  // A token can be present without a matching session. The answer then says signed in but carries
  // no token facts, rather than those of another address.
  if (!a.session || !a.sessionMatches) return std::nullopt;
  return factsFrom(*a.session);
}

}  // namespace

// Without a token the answer is "not signed in", and with one it is "signed in" from local
// knowledge alone. Only verify=1 asks the service. All of these are status 200; just an address
// that cannot be resolved gives 400.
void handleAuthStatus(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  auto auth = resolveAuth(s, req.Query("worker_url"));
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return;
  }
  if (auth->token.empty()) {
    writeJSON(resp, 200, authStatusPayload(false, auth->address, sessionState(*auth), "", std::nullopt));
    return;
  }
  // Without an address there is no one to ask, so a verify request then gets the local answer
  // below.
  if (req.Query("verify") == "1" && !auth->address.empty()) {
    auto who = serviceClient(s, auth->address, auth->token, p.Name).WhoAmI();
    if (!who) {
      const auto* api = base::As<serviceclient::APIError>(who.error());
      // Only a 401 from the service counts as proof that the token is no longer valid. The saved
      // session is then removed and the answer shows an empty session state, since the one in auth
      // was read before the removal.
      if (api && api->StatusCode == 401) {
        (void)serviceclient::ClearSession(p.SessionPath);
        writeJSON(resp, 200, authStatusPayload(false, auth->address, {}, "session expired or revoked", std::nullopt));
        return;
      }
      // Other failures, such as a service that cannot be reached, do not end the sign-in: the
      // answer stays authenticated, gives the error as its reason and falls back on the saved
      // facts.
      writeJSON(resp, 200, authStatusPayload(true, auth->address, sessionState(*auth), who.error().message,
                                             sessionFacts(*auth)));
      return;
    }
    // The facts come from the service's fresh answer and not from the saved session, so they
    // include the full quotas.
    writeJSON(resp, 200, authStatusPayload(true, auth->address, sessionState(*auth), "", factsFrom(*who)));
    return;
  }
  writeJSON(resp, 200, authStatusPayload(true, auth->address, sessionState(*auth), "", sessionFacts(*auth)));
}

// The checks run from local to remote: body, address and code first, then the server's
// environment, and only then is the code sent. Any failure returns before the session file is
// touched.
void handleAuthRedeem(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  auto body = decodeJSONBody(req);
  SignInRequest in;
  if (!body || !base::ReadRecord(kSignInRequest, *body, in)) {
    writeErr(resp, 400, "invalid JSON");
    return;
  }
  auto auth = resolveAuth(s, in.WorkerURL);
  if (!auth) {
    writeErr(resp, 400, auth.error().message);
    return;
  }
  if (auth->address.empty()) {
    writeErr(resp, 400, "worker_url is required");
    return;
  }
  // The address is checked before the first request goes out to it.
  if (auto st = serviceclient::ValidateUpdateBaseURL(auth->address); !st) {
    writeErr(resp, 400, st.error().message);
    return;
  }
  // Spaces around a pasted code are dropped, so a code of only spaces counts as missing.
  std::string code = base::TrimSpace(in.Code);
  if (code.empty()) {
    writeErr(resp, 400, "verification code is required");
    return;
  }
  // The token is empty because there is no sign-in to use yet.
  serviceclient::Client client = serviceClient(s, auth->address, "", p.Name);
  // The server's environment is checked against the active profile before the code is redeemed, so
  // a mismatch stops here without sending the code.
  if (auto st = client.VerifyServerEnv(req.cancel, p.Name); !st) {
    writeErr(resp, 400, st.error().message);
    return;
  }
  auto redeemed = client.RedeemCode(code);
  if (!redeemed) {
    writeServiceError(resp, redeemed.error(), 502);
    return;
  }
  // The session is stored together with the address it was issued for, which later decides whether
  // it matches.
  serviceclient::Session saved = serviceclient::SessionFromRedeem(*redeemed, auth->address);
  // Saving comes before the answer, so the page is told it is signed in only once the session file
  // has been written.
  if (auto st = serviceclient::SaveSession(p.SessionPath, saved); !st) {
    writeErr(resp, 500, "failed to save session: " + st.error().message);
    return;
  }
  // The session state is built from what was just saved; auth was resolved before the redeem and
  // still describes the earlier state.
  writeJSON(resp, 200, authStatusPayload(true, auth->address, {saved.WorkerURL, true}, "", factsFrom(*redeemed)));
}

// The service is asked to revoke the token first, because clearing the session removes the saved
// token. A failure there is only remembered, and the local sign-out goes on.
void handleAuthLogout(Server& s, const Request& req, Response& resp) {
  envprofile::Profile p = activeProfile(s);
  // A body that cannot be read means no address was asked for.
  SignInRequest in;
  // Resetting to empty also drops fields that a failed read may already have filled.
  if (auto body = decodeJSONBody(req, true); !body || !base::ReadRecord(kSignInRequest, *body, in)) in = {};
  std::string remoteFailure;
  // When the address cannot be resolved, or there is no address or token, the remote step is
  // skipped without a warning and the local session is still cleared.
  if (auto auth = resolveAuth(s, in.WorkerURL); auth && !auth->address.empty() && !auth->token.empty()) {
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
  j.Add("session_worker_url", base::Json::Str(""));
  j.Add("session_matches", base::Json::Bool(false));
  // The answer stays "ok" after a failed revocation, and the warning tells the user that the token
  // may still be valid at the service.
  if (!remoteFailure.empty()) {
    j.Add("warning", base::Json::Str("signed out here, but the service could not revoke the token: " + remoteFailure));
  }
  writeJSON(resp, 200, j);
}

}  // namespace stewdesk::localui

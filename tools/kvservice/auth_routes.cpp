// "/api/version" and the sign-in endpoints.
#include <nlohmann/json.hpp>

#include "internal/base/random.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {
namespace {

// Pairs each limit of the grant with what the token has used so far. The counts are keyed by
// token, and a token with no entry counts as 0. It reads shared state, so the caller must hold
// svc.Mutex().
nlohmann::json quotas(const AuthState& st, const std::string& token, const Grant& g) {
  auto used = [&](const std::map<std::string, int64_t>& m) {
    auto it = m.find(token);
    return it == m.end() ? int64_t{0} : it->second;
  };
  return {{"max_protests", g.maxProtests},       {"used_protests", used(st.usedProtests)},
          {"max_prechecks", g.maxPrechecks},     {"used_prechecks", used(st.usedPrechecks)},
          {"max_upload_bytes", g.maxUploadBytes}, {"used_upload_bytes", used(st.usedUploadBytes)},
          {"max_setups", g.maxSetups},           {"used_setups", used(st.usedSetups)}};
}

// An empty list goes out as JSON null, not as [].
nlohmann::json envList(const std::vector<std::string>& v) {
  if (v.empty()) return nullptr;
  return v;
}

}  // namespace

void RegisterAuthRoutes(FakeService& svc) {
  svc.Get("/api/version", [&svc](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    const AuthState& st = svc.Auth();
    nlohmann::json j = {{"latest_version", st.latestVersion}, {"min_client_version", st.minClientVersion}};
    // Empty environment fields are left out of this answer, whereas "/api/auth/me" sends both keys
    // whatever they hold.
    if (!st.korvaneEnv.empty()) j["korvane_env"] = st.korvaneEnv;
    if (!st.supportedEnvs.empty()) j["supported_envs"] = st.supportedEnvs;
    j["download_url"] = st.downloadURL;
    j["manifest_url"] = st.manifestURL;
    WriteJSON(res, 200, j.dump());
  });

  svc.Post("/api/auth/redeem", [&svc](const httplib::Request& req, httplib::Response& res) {
    // With exceptions turned off, malformed JSON yields a discarded value that is not an object,
    // so it gets the 400 below instead of throwing.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string()) {
      return WriteError(res, 400, "request body must be {\"code\": ...}", "bad_request");
    }
    std::string code = body["code"].get<std::string>();
    std::lock_guard lock(svc.Mutex());
    AuthState& st = svc.Auth();
    auto it = std::find_if(st.grants.begin(), st.grants.end(), [&](const Grant& g) { return g.code == code; });
    // An empty code is refused even if a grant with an empty code is on the list.
    if (code.empty() || it == st.grants.end()) {
      return WriteError(res, 401, "invalid or expired verification code", "invalid_code");
    }
    // The grant is copied before erase invalidates the iterator. Erasing it makes the code good
    // for one redemption; a second try gets 401.
    Grant g = *it;
    st.grants.erase(it);
    // A grant with a preset token gives a predictable sign-in, and one without gets a random
    // token. If the preset token is already live, its grant is replaced and its used counts carry
    // on.
    std::string token = g.token.empty() ? "kvt_" + base::RandomHex(16) : g.token;
    st.tokens[token] = g;
    nlohmann::json j = {{"token", token},           {"token_id", g.tokenID},  {"label", g.label},
                        {"allowed_envs", envList(g.allowedEnvs)}, {"expires_at", g.expiresAt},
                        {"scopes", g.scopes},        {"quotas", quotas(st, token, g)}};
    WriteJSON(res, 200, j.dump());
  });

  svc.Get("/api/auth/me", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    // This points into the live token map, so it may be used only while the lock is held.
    const Grant* g = svc.Authorized(req);
    if (!g) return WriteError(res, 401, "invalid or expired token", "unauthorized");
    const AuthState& st = svc.Auth();
    nlohmann::json j = {{"token_id", g->tokenID},
                        {"label", g->label},
                        {"korvane_env", st.korvaneEnv},
                        {"supported_envs", envList(st.supportedEnvs)},
                        {"allowed_envs", envList(g->allowedEnvs)},
                        {"expires_at", g->expiresAt},
                        {"scopes", g->scopes},
                        {"quotas", quotas(st, BearerToken(req), *g)}};
    WriteJSON(res, 200, j.dump());
  });

  svc.Post("/api/auth/logout", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    if (!svc.Authorized(req)) return WriteError(res, 401, "invalid or expired token", "unauthorized");
    // The check above proved that the token is in the map. Only the sign-in goes; the used counts
    // stored under the token stay.
    svc.Auth().tokens.erase(BearerToken(req));
    WriteJSON(res, 200, R"({"ok":true})");
  });
}

}  // namespace stewdesk::kvservice

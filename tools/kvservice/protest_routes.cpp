// "/api/protests/*" and "/api/precheck".
#include <nlohmann/json.hpp>

#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {

// One fixed result serves both "/api/precheck" and a submit that asks for the AI run, so the two
// give the same content.
std::string StandInPrecheckJSON() {
  nlohmann::json j = {{"model", "stand-in-vision-1"},
                      {"capture_quality", "good"},
                      {"capture_feedback", "The incident is visible from two angles."},
                      {"advisory_verdict", "likely_violation"},
                      {"confidence", 0.72},
                      {"summary", "Contact on corner entry."},
                      {"key_observations", {"late braking", "contact at apex"}},
                      {"recommended_angles", {"Chase"}}};
  return j.dump();
}

namespace {

// The draft a request names, or null after answering 401, 404 or (for a
// submitted one) 409. REQUIRES: svc.Mutex() held.
StoredProtest* openDraft(FakeService& svc, const httplib::Request& req, httplib::Response& res) {
  // Sign-in is checked before the lookup, so a caller without a token gets 401 whether or not the
  // draft exists.
  if (!svc.Authorized(req)) {
    WriteError(res, 401, "sign-in required", "unauthorized");
    return nullptr;
  }
  auto& st = svc.Ext<ProtestState>();
  // Each route that calls this must capture the draft's id as the first group of its pattern.
  auto it = st.protests.find(req.matches[1]);
  if (it == st.protests.end()) {
    WriteError(res, 404, "protest draft not found", "not_found");
    return nullptr;
  }
  if (it->second.submitted) {
    WriteError(res, 409, "protest already submitted", "already_submitted");
    return nullptr;
  }
  // This is the stored draft itself, not a copy, so the caller's changes are kept. It must not be
  // used after the lock is released.
  return &it->second;
}

}  // namespace

void RegisterProtestRoutes(FakeService& svc) {
  svc.Post("/api/protests", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    if (!svc.Authorized(req)) return WriteError(res, 401, "sign-in required", "unauthorized");
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    // Malformed JSON parses to a discarded value here, so it is refused the same way as an array
    // or a number.
    if (!body.is_object()) return WriteError(res, 400, "request body must be a JSON object", "bad_request");
    auto& st = svc.Ext<ProtestState>();
    // The counter moves on only for an accepted body, so refused requests use up no id.
    std::string id = "prot_" + std::to_string(st.nextID++);
    // Indexing creates the entry. The body is stored as received, not re-encoded, so the exact
    // text sent can be examined later.
    st.protests[id].draftJSON = req.body;
    WriteJSON(res, 200, nlohmann::json{{"id", id}}.dump());
  });

  svc.Get(R"(/api/protests/([^/]+)/assets)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredProtest* draft = openDraft(svc, req, res);
    if (!draft) return;
    nlohmann::json assets = nlohmann::json::array();
    // Lists what has arrived so far with its size, so a client can compare it with what it meant
    // to upload.
    for (const auto& [path, bytes] : draft->assets) {
      assets.push_back({{"path", path}, {"size_bytes", bytes.size()}});
    }
    WriteJSON(res, 200, nlohmann::json{{"assets", assets}}.dump());
  });

  svc.Put(R"(/api/protests/([^/]+)/assets/(.+))", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredProtest* draft = openDraft(svc, req, res);
    if (!draft) return;
    // The second group also takes slashes, so "clips/a.mp4" is a single asset path. A repeated
    // upload to the same path replaces the earlier bytes, which makes a retry harmless.
    draft->assets[req.matches[2]] = req.body;
    WriteJSON(res, 200, nlohmann::json{{"ok", true}}.dump());
  });

  svc.Post(R"(/api/protests/([^/]+)/submit)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredProtest* draft = openDraft(svc, req, res);
    if (!draft) return;
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    // A missing, malformed or non-object body means no AI run, not an error.
    bool runAI = body.is_object() && body.value("run_ai", false);
    // From here on openDraft answers 409 for this draft, which closes listing, uploading and a
    // second submit.
    draft->submitted = true;
    draft->ranAI = runAI;
    nlohmann::json answer = {{"id", std::string(req.matches[1])}, {"status", "submitted"}};
    // The text is parsed again so that it nests as an object; adding the string directly would
    // send it as quoted text.
    if (runAI) answer["precheck"] = nlohmann::json::parse(StandInPrecheckJSON());
    WriteJSON(res, 200, answer.dump());
  });

  svc.Post("/api/precheck", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    if (!svc.Authorized(req)) return WriteError(res, 401, "sign-in required", "unauthorized");
    auto& st = svc.Ext<ProtestState>();
    st.prechecks++;
    // The body is kept without being parsed, and each call overwrites the one before it, while the
    // counter records how many came.
    st.lastPrecheckBody = req.body;
    WriteJSON(res, 200, StandInPrecheckJSON());
  });
}

}  // namespace stewdesk::kvservice

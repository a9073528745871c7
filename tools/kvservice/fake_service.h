// A stand-in for the remote protest service, for tests and demos: an HTTP
// server on 127.0.0.1 (a free port unless one is asked for) that serves
// the service's endpoints from in-memory state, records every request and
// can be told to answer particular requests with given statuses and
// bodies.
//
// Adding an endpoint group (e.g. setups): write tools/kvservice/<group>_routes.cpp
// with `void Register<Group>Routes(FakeService& svc)` that calls
// svc.Get/Post/Put/Delete(pattern, handler) and keeps its state in
// svc.Ext<MyGroupState>() (guarded by svc.Mutex()); declare the function
// in route_groups.h and add it to the list in route_groups.cpp (one line
// each). Tests then use the group through the same FakeService.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include <httplib.h>

#include "internal/base/error.h"

namespace stewdesk::kvservice {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // raw query text without "?"
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;

  // First value of a header (name in any case); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// An answer given instead of the normal handler to requests that match.
struct ScriptedAnswer {
  std::string method;  // "" matches any method
  std::string path;    // exact path
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Location
  int times = -1;  // answers left; -1 = every time
  int delayMs = 0;  // wait this long before answering
  // Announce the whole body but close the connection after this many bytes.
  std::optional<size_t> dropAfterBytes;
  // Close the connection without any answer, as if the network dropped it
  // while the request was being sent (an interrupted upload).
  bool hangUp = false;
};

// A sign-in the service knows: redeeming `code` once issues `token`.
struct Grant {
  std::string code;
  std::string token;  // empty: a random one
  std::string tokenID = "tok_test";
  std::string label = "Test Driver";
  std::vector<std::string> allowedEnvs;  // empty: sent as null
  int64_t expiresAt = 1893456000000;     // 2030-01-01
  std::vector<std::string> scopes = {"protests:write", "setups:write"};
  int64_t maxProtests = 20;
  int64_t maxPrechecks = 10;
  int64_t maxUploadBytes = int64_t{2} << 30;
  int64_t maxSetups = 50;
};

// The state the auth and version endpoints serve. Guard with Mutex().
struct AuthState {
  std::string korvaneEnv = "members";   // "" = not reported
  std::vector<std::string> supportedEnvs;  // empty = not reported
  std::string latestVersion = "0.1.9";
  std::string minClientVersion = "0.1.0";
  std::string downloadURL;
  std::string manifestURL;
  std::vector<Grant> grants;             // not yet redeemed
  std::map<std::string, Grant> tokens;   // live token -> its grant
  std::map<std::string, int64_t> usedProtests, usedPrechecks, usedUploadBytes, usedSetups;  // by token
};

class FakeService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Registers every group of route_groups.cpp.
  FakeService();
  ~FakeService();  // stops the server
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Binds 127.0.0.1:port (0 = a free port) and serves on a thread.
  base::Status Start(int port = 0);
  void Stop();
  int Port() const { return port_; }
  std::string URL() const;  // "http://127.0.0.1:<port>"

  // Route registration (httplib patterns, e.g. R"(/api/setups/([^/]+))").
  void Get(const std::string& pattern, Handler h);
  void Post(const std::string& pattern, Handler h);
  void Put(const std::string& pattern, Handler h);
  void Patch(const std::string& pattern, Handler h);
  void Delete(const std::string& pattern, Handler h);

  // Scripted answers, checked in the order added before the routes.
  void Script(ScriptedAnswer a);
  void ClearScripts();

  // Called (on the server's thread) for every request as it is recorded.
  void OnRequest(std::function<void(const RecordedRequest&)> f);

  // Every request received, in order.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

  // Guards AuthState and every Ext<T>() state.
  std::mutex& Mutex() { return stateMu_; }
  AuthState& Auth() { return auth_; }
  // Per-group state, made on first use. REQUIRES: Mutex() held.
  template <class T>
  T& Ext() {
    auto& slot = ext_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // Convenience for tests (take Mutex() themselves).
  void AddGrant(Grant g);
  void SetEnvs(std::string korvaneEnv, std::vector<std::string> supported);
  // The grant behind a live "Authorization: Bearer <token>", if any.
  // REQUIRES: Mutex() held.
  const Grant* Authorized(const httplib::Request& req) const;

  httplib::Server& Server() { return server_; }

 private:
  void route(const std::string& method, const std::string& pattern, Handler h);
  // Records the request; true when a scripted answer was given.
  bool intercept(const httplib::Request& req, httplib::Response& res);
  void hangUpOn(const httplib::Request& req);

  httplib::Server server_;
  std::unique_ptr<std::thread> thread_;
  int port_ = 0;

  mutable std::mutex logMu_;
  std::vector<RecordedRequest> log_;
  std::vector<ScriptedAnswer> scripts_;
  std::function<void(const RecordedRequest&)> onRequest_;

  std::mutex stateMu_;
  AuthState auth_;
  std::map<std::type_index, std::shared_ptr<void>> ext_;
};

// Writes a JSON error answer {"error": message, "code": code}.
void WriteError(httplib::Response& res, int status, const std::string& message, const std::string& code = "");
// Writes a JSON answer (json is already encoded).
void WriteJSON(httplib::Response& res, int status, const std::string& json);
// The token of an "Authorization: Bearer <token>" header; empty without one.
std::string BearerToken(const httplib::Request& req);

}  // namespace stewdesk::kvservice

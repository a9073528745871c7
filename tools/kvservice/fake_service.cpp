/*
 * Runs an HTTP server whose routes all pass through one wrapper: a request is recorded, compared
 * with the scripted answers, and reaches its handler only if none matches. The constructor
 * registers the route groups, Start adds a catch-all, binds and launches the serving thread, and
 * Stop joins it. Two mutexes split the state: logMu_ covers the log, scripts and hook, while
 * stateMu_ covers sign-in and route group state. Handlers take stateMu_ themselves, after the
 * wrapper has let go of logMu_.
 */
#include "tools/kvservice/fake_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>

#include "internal/base/text.h"
#include "tools/kvservice/hang_up.h"
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {
namespace {

std::string rawQuery(const httplib::Request& req) {
  size_t q = req.target.find('?');
  return q == std::string::npos ? "" : req.target.substr(q + 1);
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  auto it = headers.find(base::ToLowerASCII(name));
  return it == headers.end() ? "" : it->second;
}

bool RecordedRequest::HasHeader(const std::string& name) const { return headers.count(base::ToLowerASCII(name)) > 0; }

std::string BearerToken(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  // The prefix is matched with exact case and is 7 characters long, so "Bearer abc" gives "abc"
  // and "bearer abc" gives an empty token.
  return h.starts_with("Bearer ") ? h.substr(7) : "";
}

void WriteJSON(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

void WriteError(httplib::Response& res, int status, const std::string& message, const std::string& code) {
  nlohmann::json j = {{"error", message}};
  if (!code.empty()) j["code"] = code;
  WriteJSON(res, status, j.dump());
}

FakeService::FakeService() {
  for (RouteGroup g : RouteGroups()) g(*this);
}

FakeService::~FakeService() { Stop(); }

base::Status FakeService::Start(int port) {
  // Requests that no route matches are still recorded and scriptable.
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    // httplib tries patterns in the order they were added, so this one has to follow the routes
    // from the constructor. A route registered after Start would be hidden behind it.
    route(m, R"(.*)", [](const httplib::Request&, httplib::Response& res) {
      WriteError(res, 404, "not found", "not_found");
    });
  }
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return base::Fail("kvservice: cannot bind 127.0.0.1");
  } else {
    if (!server_.bind_to_port("127.0.0.1", port)) {
      return base::Fail("kvservice: cannot bind 127.0.0.1:" + std::to_string(port));
    }
    port_ = port;
  }
  // Binding is done before the thread exists, so a port in use is reported to the caller and port_
  // is set before any request is served.
  thread_ = std::make_unique<std::thread>([this] { server_.listen_after_bind(); });
  // Stop() must not race the server's start, or it would wait forever.
  for (int i = 0; i < 500 && !server_.is_running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return {};
}

void FakeService::Stop() {
  // Makes Stop harmless before Start or when repeated, which matters because the destructor calls
  // it again after an explicit Stop.
  if (!thread_) return;
  server_.stop();
  thread_->join();
  thread_.reset();
}

std::string FakeService::URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::route(const std::string& method, const std::string& pattern, Handler h) {
  // The closure owns the handler and keeps a pointer to this object, so the object must stay in
  // place while the server runs.
  auto wrapped = [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    if (intercept(req, res)) return;
    h(req, res);
  };
  if (method == "GET") server_.Get(pattern, wrapped);
  if (method == "POST") server_.Post(pattern, wrapped);
  if (method == "PUT") server_.Put(pattern, wrapped);
  if (method == "PATCH") server_.Patch(pattern, wrapped);
  if (method == "DELETE") server_.Delete(pattern, wrapped);
}

void FakeService::Get(const std::string& pattern, Handler h) { route("GET", pattern, std::move(h)); }
void FakeService::Post(const std::string& pattern, Handler h) { route("POST", pattern, std::move(h)); }
void FakeService::Put(const std::string& pattern, Handler h) { route("PUT", pattern, std::move(h)); }
void FakeService::Patch(const std::string& pattern, Handler h) { route("PATCH", pattern, std::move(h)); }
void FakeService::Delete(const std::string& pattern, Handler h) { route("DELETE", pattern, std::move(h)); }

// The server offers no handle on a request's connection, so the socket is
// found by its addresses and shut down; the answer written after that goes
// nowhere and the client sees the connection close.
void FakeService::hangUpOn(const httplib::Request& req) { ShutDownConnection(port_, req.remote_port); }

bool FakeService::intercept(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.query = rawQuery(req);
  for (const auto& [k, v] : req.headers) rec.headers.emplace(base::ToLowerASCII(k), v);
  rec.body = req.body;

  // The matching script and the hook are copied out under the lock and used after it is released.
  // A hook can therefore call Requests() or Script() without deadlock, and a delayed answer does
  // not hold up the recording of other requests.
  std::optional<ScriptedAnswer> answer;
  std::function<void(const RecordedRequest&)> hook;
  {
    std::lock_guard lock(logMu_);
    log_.push_back(rec);
    hook = onRequest_;
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
      // The first match in the order added wins. The path is compared without its query text.
      if ((!it->method.empty() && it->method != req.method) || it->path != req.path) continue;
      answer = *it;
      // With times = 2 the first match leaves 1 and the second erases the entry; -1 is never
      // counted down. The answer was copied beforehand, and the loop must end here because erase
      // invalidates the iterator.
      if (it->times > 0 && --it->times == 0) scripts_.erase(it);
      break;
    }
  }
  // The hook sees the request before any delay or answer, whether or not a script matched.
  if (hook) hook(rec);
  if (!answer) return false;
  if (answer->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer->delayMs));
  if (answer->hangUp) {
    hangUpOn(req);
    // Returning true keeps the real handler from running, so a dropped request changes no service
    // state.
    return true;
  }

  res.status = answer->status;
  for (const auto& [k, v] : answer->headers) res.set_header(k, v);
  if (answer->dropAfterBytes) {
    size_t keep = std::min(*answer->dropAfterBytes, answer->body.size());
    std::string body = answer->body;
    // The full size is announced but only keep bytes are sent. For a 100-byte body with keep = 30,
    // the call at offset 0 writes 30 bytes and the call at offset 30 returns false, which ends the
    // connection early. The body is captured by value because httplib calls the provider after
    // this function has returned.
    res.set_content_provider(body.size(), answer->contentType,
                             [body, keep](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset >= keep) return false;  // hang up mid-body
                               sink.write(body.data() + offset, std::min(length, keep - offset));
                               return true;
                             });
  } else {
    res.set_content(answer->body, answer->contentType);
  }
  return true;
}

void FakeService::Script(ScriptedAnswer a) {
  std::lock_guard lock(logMu_);
  scripts_.push_back(std::move(a));
}

void FakeService::ClearScripts() {
  std::lock_guard lock(logMu_);
  scripts_.clear();
}

void FakeService::OnRequest(std::function<void(const RecordedRequest&)> f) {
  std::lock_guard lock(logMu_);
  onRequest_ = std::move(f);
}

std::vector<RecordedRequest> FakeService::Requests() const {
  // The log is returned as a copy, so the caller can walk it while the server thread goes on
  // adding to it.
  std::lock_guard lock(logMu_);
  return log_;
}

std::vector<RecordedRequest> FakeService::RequestsTo(const std::string& path) const {
  std::lock_guard lock(logMu_);
  std::vector<RecordedRequest> out;
  for (const auto& r : log_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void FakeService::ClearRequests() {
  std::lock_guard lock(logMu_);
  log_.clear();
}

void FakeService::AddGrant(Grant g) {
  // std::mutex is not recursive, so calling this with Mutex() already held would deadlock.
  std::lock_guard lock(stateMu_);
  auth_.grants.push_back(std::move(g));
}

void FakeService::SetEnvs(std::string korvaneEnv, std::vector<std::string> supported) {
  std::lock_guard lock(stateMu_);
  auth_.korvaneEnv = std::move(korvaneEnv);
  auth_.supportedEnvs = std::move(supported);
}

const Grant* FakeService::Authorized(const httplib::Request& req) const {
  std::string token = BearerToken(req);
  // Without this check, a request with no token could match an entry stored under an empty key.
  if (token.empty()) return nullptr;
  auto it = auth_.tokens.find(token);
  return it == auth_.tokens.end() ? nullptr : &it->second;
}

}  // namespace stewdesk::kvservice

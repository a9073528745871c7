// Test support for the Studio's handler tests: a Server over a temporary
// configuration folder and requests that pass the guard.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/testsupport/test_env.h"
#include "internal/localui/server.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui::testing {

// A request as the Studio page sends it: Host 127.0.0.1:8787, the token
// when one is given, the body as is.
inline Request PageRequest(std::string method, std::string path, const std::string& token,
                           std::string body = "") {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.headers.emplace_back("Host", "127.0.0.1:8787");
  if (!token.empty()) r.headers.emplace_back("X-KV-CSRF", token);
  r.body = std::move(body);
  return r;
}

// A server whose profiles.json, session files and home folder live in a
// temporary folder (HOME and XDG_CONFIG_HOME point there and the address
// variables are cleared while it lives), so nothing of the user's is read
// or written.
struct TestStudio {
  testsupport::ScopedTestEnv env;
  testsupport::TempDir dir{"stewdesk-studio"};
  std::unique_ptr<Server> server;

  // vars are set (after the clearing) before the server is made, and the
  // server reads the variables as they are then.
  explicit TestStudio(Config cfg = {}, const std::map<std::string, std::string>& vars = {}) {
    for (const auto& [k, v] : vars) env.Set(k, v);
    cfg.Env = envprofile::ReadEnvVars();
    if (cfg.ProfilesPath.empty()) cfg.ProfilesPath = (dir / "profiles.json").string();
    if (!cfg.NewKVSDK) cfg.NewKVSDK = [] { return std::unique_ptr<kvsdk::Client>(); };
    auto s = NewServer(std::move(cfg));
    if (!s) ADD_FAILURE() << s.error().message;
    server = std::move(*s);
  }

  // The answer to a guarded request from the page.
  Response Do(std::string method, std::string path, std::string body = "") {
    Response resp;
    server->Handler(PageRequest(std::move(method), std::move(path), server->csrfToken, std::move(body)), resp);
    return resp;
  }
  Response Do(const Request& req) {
    Response resp;
    server->Handler(req, resp);
    return resp;
  }
};

inline nlohmann::json BodyJSON(const Response& r) {
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.body;
  return j;
}

}  // namespace stewdesk::localui::testing

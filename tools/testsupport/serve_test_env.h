// Test helper: the real `stewdesk serve` on a free loopback port, with its
// own HOME and configuration folder (see CliEnv), reached over a socket.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/testsupport/cli_test_env.h"
#include "tools/testsupport/child.h"
#include "tools/testsupport/http_fetch.h"

namespace stewdesk::cmd {

class ServeProcess {
 public:
  // Starts `stewdesk serve --open=false --addr 127.0.0.1:0 <args>` and
  // reads the address from its first line.
  ServeProcess(const CliEnv& env, const std::vector<std::string>& args = {},
               const std::map<std::string, std::string>& extraEnv = {}, const std::string& workDir = "") {
    std::vector<std::string> argv = {STEWDESK_BINARY, "serve", "--open=false", "--addr", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    child_ = std::make_unique<testsupport::Child>(argv, env.Options(extraEnv, workDir));
    auto line = child_->ReadLine(std::chrono::seconds(20));
    if (!line) {
      ADD_FAILURE() << "serve printed no address; stderr: " << child_->Err();
      return;
    }
    firstLine_ = *line;
    std::smatch m;
    if (std::regex_search(firstLine_, m, std::regex(R"(listening at (http://\S+)$)"))) url_ = m[1];
    EXPECT_FALSE(url_.empty()) << firstLine_;
  }

  const std::string& URL() const { return url_; }
  const std::string& FirstLine() const { return firstLine_; }
  testsupport::Child& Process() { return *child_; }

  // The page's token, read from the page as a browser would.
  std::string Token() {
    if (token_.empty()) {
      auto page = testsupport::Fetch("GET", url_ + "/");
      std::smatch m;
      if (std::regex_search(page.body, m, std::regex(R"(content="([0-9a-f]{32})\")"))) token_ = m[1];
      EXPECT_FALSE(token_.empty()) << page.body;
    }
    return token_;
  }

  // A request as the page sends it (token and JSON body).
  testsupport::FetchResult Call(const std::string& method, const std::string& path, const std::string& body = "") {
    std::vector<std::string> headers = {"X-KV-CSRF: " + Token()};
    if (method != "GET" && method != "HEAD") headers.push_back("Content-Type: application/json");
    return testsupport::Fetch(method, url_ + path, headers, body);
  }

 private:
  std::unique_ptr<testsupport::Child> child_;
  std::string firstLine_;
  std::string url_;
  std::string token_;
};

}  // namespace stewdesk::cmd

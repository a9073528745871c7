// A plain HTTP client for tests that talk to a real server over a socket
// (libcurl; no redirects followed, no proxy).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stewdesk::testsupport {

struct FetchResult {
  int status = 0;  // 0: the exchange failed (see error)
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::string error;

  std::string Header(const std::string& lowerName) const;
};

// headers as "Name: value" lines; a body is sent when method is not GET or
// HEAD (empty included).
FetchResult Fetch(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
                  const std::string& body = "", long timeoutMs = 30000);

}  // namespace stewdesk::testsupport

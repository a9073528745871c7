/*
 * Performs one blocking HTTP exchange per call on a fresh libcurl handle, so no connection or
 * cookie carries over. While curl_easy_perform runs, onHeader and onBody fill the result;
 * afterwards either the status or the error text is set.
 */
#include "tools/testsupport/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace stewdesk::testsupport {

namespace {

size_t onBody(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  // libcurl aborts the transfer when a callback returns a different count than it was given.
  return size * n;
}

size_t onHeader(char* p, size_t size, size_t n, void* user) {
  std::string line(p, size * n);
  auto* out = static_cast<FetchResult*>(user);
  if (line.starts_with("HTTP/")) out->headers.clear();  // a new response (after 100 Continue)
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
    // The trailing trim also removes the line break: " text/html\r\n" is stored as "text/html".
    value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
    out->headers.emplace_back(name, value);
  }
  return size * n;
}

}  // namespace

std::string FetchResult::Header(const std::string& lowerName) const {
  for (const auto& [k, v] : headers) {
    // Names are stored in lower case, so "Content-Type" finds nothing. Of repeated headers the
    // first one wins; the others can be read from headers.
    if (k == lowerName) return v;
  }
  return "";
}

FetchResult Fetch(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                  const std::string& body, long timeoutMs) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FetchResult res;
  CURL* c = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &res.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &res);
  if (method == "HEAD") {
    // A HEAD response announces a length but carries no body; NOBODY keeps libcurl from waiting
    // for one.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    // POSTFIELDS makes the request a POST, and CUSTOMREQUEST replaces just the method word, for
    // example with PUT.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    // The explicit size lets a body contain zero bytes. libcurl does not copy the body, which must
    // live until perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any completed exchange counts as success here, so a 404 gives status 404 and an empty error.
    res.status = static_cast<int>(status);
  } else {
    res.error = curl_easy_strerror(rc);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return res;
}

}  // namespace stewdesk::testsupport

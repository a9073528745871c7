// The libcurl transport. One easy handle per exchange; redirects are left
// to the Client, so the handle never follows them.
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

#include "internal/base/url.h"
#include "internal/serviceclient/http_transport.h"

namespace stewdesk::serviceclient {
namespace {

struct Exchange {
  const Request* req = nullptr;
  CURL* curl = nullptr;
  Response res;
  int64_t sinkedBytes = 0;
  bool stoppedAtLimit = false;
  bool cancelled = false;
  std::optional<base::Error> sinkError;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    ex->res.headers.clear();  // a new response (after 100 Continue)
    return size * n;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    ex->res.headers.emplace_back(base::TrimSpace(line.substr(0, colon)), base::TrimSpace(line.substr(colon + 1)));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t len = size * n;
  long status = 0;
  curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
  int64_t limit = status >= 300 ? ex->req->maxErrorBodyBytes : ex->req->maxResponseBytes;
  int64_t have = static_cast<int64_t>(ex->res.body.size());
  if (ex->req->bodySink && status < 300) have = ex->sinkedBytes;
  size_t take = len;
  if (have + static_cast<int64_t>(len) > limit) {
    take = static_cast<size_t>(std::max<int64_t>(0, limit - have));
    ex->stoppedAtLimit = true;
  }
  if (ex->req->bodySink && status < 300) {
    if (take > 0) {
      if (auto st = ex->req->bodySink(std::string_view(data, take)); !st) {
        ex->sinkError = st.error();
        return 0;
      }
      ex->sinkedBytes += static_cast<int64_t>(take);
    }
  } else {
    ex->res.body.append(data, take);
  }
  return ex->stoppedAtLimit ? 0 : len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->req->ctx.Cancelled()) {
    ex->cancelled = true;
    return 1;
  }
  if (ex->req->uploadProgress && ultotal > 0) ex->req->uploadProgress(ulnow, ultotal);
  return 0;
}

struct FileBody {
  FILE* f = nullptr;
  const Request* req = nullptr;
  int64_t read = 0;
};

size_t onReadFile(char* buf, size_t size, size_t n, void* user) {
  auto* fb = static_cast<FileBody*>(user);
  size_t got = std::fread(buf, 1, size * n, fb->f);
  fb->read += static_cast<int64_t>(got);
  // With a known length libcurl stops asking once it has every byte, so
  // the read that completes the body is the end even when it filled the
  // buffer.
  bool atEnd = got < size * n || (fb->req->bodyFileSize > 0 && fb->read >= fb->req->bodyFileSize);
  if (fb->req->bodyRead) fb->req->bodyRead(static_cast<int64_t>(got), atEnd);
  if (got == 0 && std::ferror(fb->f)) return CURL_READFUNC_ABORT;
  return got;
}

class CurlTransport : public Transport {
 public:
  base::Result<Response> Do(const Request& req, std::chrono::milliseconds timeout) override {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (req.ctx.Cancelled()) return std::unexpected(req.ctx.Cause());

    CURL* curl = curl_easy_init();
    if (!curl) return base::Fail(req.method + " " + req.url + ": cannot start the HTTP client");
    Exchange ex;
    ex.req = &req;
    ex.curl = curl;
    char errbuf[CURL_ERROR_SIZE] = {0};
    FileBody fileBody;

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    for (const auto& [k, v] : req.headers) {
      if (base::EqualFoldASCII(k, "Content-Type")) hasContentType = true;
      headers = curl_slist_append(headers, (k + ": " + v).c_str());
    }
    headers = curl_slist_append(headers, "Expect:");
    if (!hasContentType) headers = curl_slist_append(headers, "Content-Type:");

    curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, timeout.count())));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
    if (req.method == "GET" && !req.hasBody) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (!req.bodyFile.empty()) {
      fileBody.f = std::fopen(req.bodyFile.c_str(), "rb");
      if (!fileBody.f) {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return base::Fail("open " + req.bodyFile + ": " + base::ErrnoText(errno));
      }
      fileBody.req = &req;
      curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, onReadFile);
      curl_easy_setopt(curl, CURLOPT_READDATA, &fileBody);
      if (req.bodyFileSize > 0) {
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.bodyFileSize));
      }
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.data());
      if (req.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    if (fileBody.f) std::fclose(fileBody.f);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (ex.cancelled) return std::unexpected(req.ctx.Cause());
    if (ex.sinkError) return std::unexpected(*ex.sinkError);
    if (rc == CURLE_WRITE_ERROR && ex.stoppedAtLimit) {
      ex.res.status = static_cast<int>(status);
      ex.res.truncated = true;
      return ex.res;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      return base::Fail(fmt::format("{} {}: request timed out after {:g}s", req.method, quoteURL(req.url),
                                    static_cast<double>(timeout.count()) / 1000.0));
    }
    bool brokeInBody = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_HTTP2_STREAM;
    if (brokeInBody && status > 0 && !req.bodySink) {
      // What was read is used; the caller decides whether it suffices.
      ex.res.status = static_cast<int>(status);
      ex.res.incomplete = true;
      return ex.res;
    }
    if (rc != CURLE_OK) {
      std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
      return base::Fail(req.method + " " + quoteURL(req.url) + ": " + why);
    }
    ex.res.status = static_cast<int>(status);
    return ex.res;
  }

 private:
  static std::string quoteURL(const std::string& url) { return "\"" + url + "\""; }
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace stewdesk::serviceclient

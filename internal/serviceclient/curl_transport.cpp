// The libcurl transport. One easy handle per exchange; redirects are left
// to the Client, so the handle never follows them.
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "internal/base/files.h"
#include "internal/base/text.h"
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
  if (ex->req->ctx.IsCancelled()) {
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

// Owners of the libcurl and C library handles of one exchange, freed in
// reverse order of creation whatever path the exchange leaves by.
struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using OpenFile = std::unique_ptr<FILE, FileCloser>;

// The request's headers, plus the blanks that stop libcurl adding its own
// "Expect:" and, when the request names none, "Content-Type:".
CurlList headerList(const Headers& headers) {
  curl_slist* list = nullptr;
  bool hasContentType = false;
  for (const auto& [k, v] : headers) {
    if (base::EqualFoldASCII(k, "Content-Type")) hasContentType = true;
    list = curl_slist_append(list, (k + ": " + v).c_str());
  }
  list = curl_slist_append(list, "Expect:");
  if (!hasContentType) list = curl_slist_append(list, "Content-Type:");
  return CurlList(list);
}

// Address, security, time limit and the callbacks into ex.
void setExchangeOptions(CURL* curl, const Request& req, std::chrono::milliseconds timeout, curl_slist* headers,
                        char* errbuf, Exchange& ex) {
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
}

// The method and what is sent: nothing (GET, HEAD), a file streamed from
// disk (opened here into file, which must outlive the exchange) or the
// in-memory body.
base::Status setMethodAndBody(CURL* curl, const Request& req, OpenFile& file, FileBody& fileBody) {
  if (req.method == "GET" && !req.hasBody) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!req.bodyFile.empty()) {
    file.reset(base::OpenFile(req.bodyFile, "rb"));
    if (!file) return base::Fail("open " + req.bodyFile + ": " + base::ErrnoText(errno));
    fileBody.f = file.get();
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
  return {};
}

std::string quoteURL(const std::string& url) { return "\"" + url + "\""; }

// What the finished exchange means: cancellation and a failing sink first,
// then a body cut at its limit or broken off (both still a response), the
// time-out, any other libcurl failure, and otherwise the response.
base::Result<Response> outcome(CURLcode rc, long status, const char* errbuf, Exchange& ex,
                               std::chrono::milliseconds timeout) {
  const Request& req = *ex.req;
  if (ex.cancelled) return std::unexpected(base::CancelReason(req.ctx));
  if (ex.sinkError) return std::unexpected(*ex.sinkError);
  if (rc == CURLE_WRITE_ERROR && ex.stoppedAtLimit) {
    ex.res.status = static_cast<int>(status);
    ex.res.truncated = true;
    return std::move(ex.res);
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
    return std::move(ex.res);
  }
  if (rc != CURLE_OK) {
    std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return base::Fail(req.method + " " + quoteURL(req.url) + ": " + why);
  }
  ex.res.status = static_cast<int>(status);
  return std::move(ex.res);
}

class CurlTransport : public Transport {
 public:
  base::Result<Response> Do(const Request& req, std::chrono::milliseconds timeout) override {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (req.ctx.IsCancelled()) return std::unexpected(base::CancelReason(req.ctx));

    CurlEasy curl(curl_easy_init());
    if (!curl) return base::Fail(req.method + " " + req.url + ": cannot start the HTTP client");
    Exchange ex;
    ex.req = &req;
    ex.curl = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    CurlList headers = headerList(req.headers);
    setExchangeOptions(curl.get(), req, timeout, headers.get(), errbuf, ex);
    OpenFile file;
    FileBody fileBody;
    if (auto st = setMethodAndBody(curl.get(), req, file, fileBody); !st) return std::unexpected(st.error());

    CURLcode rc = curl_easy_perform(curl.get());
    file.reset();
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return outcome(rc, status, errbuf, ex, timeout);
  }
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace stewdesk::serviceclient

#include "internal/localui/http_server.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "internal/localui/file_reply.h"
#include "internal/localui/replies.h"
#include "tools/testsupport/test_server.h"
#include "tools/testsupport/http_fetch.h"

namespace stewdesk::localui {
namespace {

using testsupport::Fetch;

TEST(ListenAddress, LoopbackOnly) {
  struct Case {
    const char* addr;
    const char* host;  // nullptr: refused with error
    int port;
    const char* error;
  };
  const Case cases[] = {
      {"127.0.0.1:8787", "127.0.0.1", 8787, nullptr},
      {":9000", "127.0.0.1", 9000, nullptr},
      {"localhost:0", "localhost", 0, nullptr},
      {"[::1]:8787", "::1", 8787, nullptr},
      {"0.0.0.0:8787", nullptr, 0,
       "listen address \"0.0.0.0:8787\" is not a loopback address: the Studio listens only on 127.0.0.1, localhost "
       "or ::1"},
      {"[::]:8787", nullptr, 0,
       "listen address \"[::]:8787\" is not a loopback address: the Studio listens only on 127.0.0.1, localhost or "
       "::1"},
      {"example.com:80", nullptr, 0,
       "listen address \"example.com:80\" is not a loopback address: the Studio listens only on 127.0.0.1, "
       "localhost or ::1"},
      {"127.0.0.1:http", nullptr, 0, "invalid listen address \"127.0.0.1:http\" (bad port)"},
      {"127.0.0.1:70000", nullptr, 0, "invalid listen address \"127.0.0.1:70000\" (bad port)"},
      {"8787", nullptr, 0, "invalid listen address \"8787\" (expected host:port)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    auto a = parseListenAddress(c.addr);
    if (!c.host) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
  EXPECT_EQ(formatHostPort({"::1", 80}), "[::1]:80");
}

TEST(ByteRange, ParsesOneRange) {
  struct Case {
    const char* header;
    int64_t offset, length;  // length 0: no range
    bool satisfiable;
  };
  const Case cases[] = {
      {"bytes=0-9", 0, 10, true},   {"bytes=5-", 5, 95, true},     {"bytes=-10", 90, 10, true},
      {"bytes=90-500", 90, 10, true}, {"bytes=-500", 0, 100, true}, {"bytes=100-", 0, 0, false},
      {"bytes=-0", 0, 0, false},    {"bytes=9-3", 0, 0, true},     {"bytes=0-1,5-6", 0, 0, true},
      {"items=0-1", 0, 0, true},    {"bytes=x-1", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    bool ok = true;
    auto r = parseByteRange(c.header, 100, ok);
    EXPECT_EQ(ok, c.satisfiable);
    if (c.length == 0) {
      EXPECT_FALSE(r.has_value());
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->offset, c.offset);
      EXPECT_EQ(r->length, c.length);
    }
  }
}

// A Studio whose route table is replaced by test routes, served on a free
// port.
struct LiveStudio {
  testing::TestStudio studio;
  std::unique_ptr<HTTPServer> http;
  std::thread serving;
  std::string url;

  explicit LiveStudio(std::vector<Route> routes, HTTPServerConfig cfg = {}) {
    studio.server->routes = std::move(routes);
    http = std::make_unique<HTTPServer>(*studio.server, cfg);
    auto bound = http->Bind({"127.0.0.1", 0});
    EXPECT_TRUE(bound);
    url = "http://" + formatHostPort(*bound);
    serving = std::thread([this] { EXPECT_TRUE(http->Serve()); });
  }
  ~LiveStudio() {
    http->Stop();
    serving.join();
  }
  std::string token() const { return "X-KV-CSRF: " + studio.server->csrfToken; }
};

std::string gFile;                     // the file the test route serves
std::atomic<bool> gSawCancel{false};   // the slow route saw its request cancelled

void serveTestFile(Server&, const Request& req, Response& resp) { serveFile(req, resp, gFile, "video/mp4"); }
void waitForCancel(Server&, const Request& req, Response& resp) {
  gSawCancel = req.cancel.WaitFor(std::chrono::seconds(10));
  writeJSON(resp, 200, base::Json::Str("done"));
}

TEST(HTTPServer, StreamsFilesAndRanges) {
  testsupport::TempDir dir;
  std::string data;
  for (int i = 0; i < 200'000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  gFile = (dir / "clip.mp4").string();
  testsupport::WriteTestFile(gFile, data);
  LiveStudio live({{"GET", "/api/file", serveTestFile}});

  auto whole = Fetch("GET", live.url + "/api/file", {live.token()});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, data);
  EXPECT_EQ(whole.Header("accept-ranges"), "bytes");
  EXPECT_EQ(whole.Header("content-type"), "video/mp4");
  EXPECT_EQ(whole.Header("x-frame-options"), "DENY");

  auto part = Fetch("GET", live.url + "/api/file", {live.token(), "Range: bytes=100000-100009"});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, data.substr(100000, 10));
  EXPECT_EQ(part.Header("content-range"), "bytes 100000-100009/200000");

  auto tail = Fetch("GET", live.url + "/api/file", {live.token(), "Range: bytes=-5"});
  EXPECT_EQ(tail.body, data.substr(199995));
  auto outside = Fetch("GET", live.url + "/api/file", {live.token(), "Range: bytes=300000-"});
  EXPECT_EQ(outside.status, 416);
  EXPECT_EQ(outside.Header("content-range"), "bytes */200000");

  auto head = Fetch("HEAD", live.url + "/api/file", {live.token()});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), "200000");
}

TEST(HTTPServer, ClientGoneCancelsTheRequest) {
  gSawCancel = false;
  LiveStudio live({{"POST", "/api/slow", waitForCancel}});
  // The client gives up after 300 ms; the handler's token must follow.
  auto r = Fetch("POST", live.url + "/api/slow", {live.token()}, "{}", 300);
  EXPECT_EQ(r.status, 0);
  // Generous: a loaded machine (or Wine) may take a while to show the
  // connection closed.
  for (int i = 0; i < 400 && !gSawCancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(gSawCancel);
}

void echoBodySize(Server&, const Request& req, Response& resp) {
  writeJSON(resp, 200, base::Json::Int(static_cast<int64_t>(req.body.size())));
}

// A POST whose body of `length` bytes ('x') is produced as curl asks for
// it; length -1 sends it chunked (no length given in advance). Reports how
// many body bytes curl took.
struct StreamedPost {
  int64_t status = 0;
  int64_t bytesGiven = 0;
  std::string answer;
};
StreamedPost streamedPost(const std::string& url, const std::string& tokenHeader, int64_t length, int64_t chunkedBytes = 0) {
  struct Source {
    int64_t left;
    int64_t given = 0;
  } src{length >= 0 ? length : chunkedBytes};
  StreamedPost out;
  CURL* c = curl_easy_init();
  curl_slist* headers = nullptr;
  if (!tokenHeader.empty()) headers = curl_slist_append(headers, tokenHeader.c_str());
  if (length < 0) headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  if (length >= 0) curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
    auto* s = static_cast<Source*>(p);
    size_t k = static_cast<size_t>(std::min<int64_t>(s->left, static_cast<int64_t>(size * n)));
    std::fill(buf, buf + k, 'x');
    s->left -= static_cast<int64_t>(k);
    s->given += static_cast<int64_t>(k);
    return k;
  });
  curl_easy_setopt(c, CURLOPT_READDATA, &src);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t size, size_t n, void* p) -> size_t {
    static_cast<std::string*>(p)->append(d, size * n);
    return size * n;
  });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.answer);
  curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  out.status = status;
  out.bytesGiven = src.given;
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return out;
}

TEST(HTTPServer, BodiesAreMeasuredAgainstTheRouteLimitBeforeTheyAreRead) {
  LiveStudio live({{"POST", "/api/echo", echoBodySize}, {"POST", "/api/big", echoBodySize, 1 << 20}});
  const std::string echo = live.url + "/api/echo";
  const std::string tooLarge = "{\"error\":\"request body too large (this endpoint takes at most " +
                               std::to_string(kDefaultMaxBodyBytes) + " bytes)\"}\n";

  // A declared gigabyte is answered from the head: the body is never sent.
  auto huge = streamedPost(echo, live.token(), int64_t{1} << 30);
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.answer, tooLarge);
  EXPECT_LT(huge.bytesGiven, 1 << 20);
  // So is one without the token: the guard runs before the body too.
  auto unauthenticated = streamedPost(echo, "", int64_t{1} << 30);
  EXPECT_EQ(unauthenticated.status, 403);
  EXPECT_LT(unauthenticated.bytesGiven, 1 << 20);

  auto exact = streamedPost(echo, live.token(), kDefaultMaxBodyBytes);
  EXPECT_EQ(exact.status, 200);
  EXPECT_EQ(exact.answer, std::to_string(kDefaultMaxBodyBytes) + "\n");
  auto over = streamedPost(echo, live.token(), kDefaultMaxBodyBytes + 1);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.answer, tooLarge);

  // Without a length the body is cut off at the limit.
  auto chunked = streamedPost(echo, live.token(), -1, 3 * kDefaultMaxBodyBytes);
  EXPECT_EQ(chunked.status, 413);
  EXPECT_EQ(chunked.answer, tooLarge);
  auto chunkedSmall = streamedPost(echo, live.token(), -1, 1000);
  EXPECT_EQ(chunkedSmall.status, 200);
  EXPECT_EQ(chunkedSmall.answer, "1000\n");

  // A route's own limit replaces the default.
  auto big = streamedPost(live.url + "/api/big", live.token(), 600'000);
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.answer, "600000\n");

  // The connection is still good for the next request after all that.
  auto after = Fetch("POST", echo, {live.token()}, "{}");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "2\n");
}

// A raw connection to the server (libcurl connected only), for a client
// that sends its request a byte at a time.
struct RawConnection {
  CURL* c = curl_easy_init();
  explicit RawConnection(const std::string& url) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
  }
  ~RawConnection() { curl_easy_cleanup(c); }
  bool Send(char byte) {
    size_t n = 0;
    return curl_easy_send(c, &byte, 1, &n) == CURLE_OK && n == 1;
  }
  // False once the server has closed the connection (an answer before the
  // close is read and dropped).
  bool StillOpen() {
    char buf[512];
    for (;;) {
      size_t n = 0;
      CURLcode r = curl_easy_recv(c, buf, sizeof(buf), &n);
      if (r == CURLE_AGAIN) return true;
      if (r != CURLE_OK || n == 0) return false;
    }
  }
};

TEST(HTTPServer, ARequestHeadPastItsDeadlineIsClosedWhileOthersAreAnswered) {
  HTTPServerConfig cfg;
  cfg.headDeadline = std::chrono::milliseconds(300);
  LiveStudio live({{"GET", "/api/ping", echoBodySize}}, cfg);
  // Each byte comes well within the read timeout; only the deadline of the
  // head as a whole can end this one. Sent in full it would take 8 s.
  const std::string head = "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n" + live.token() + "\r\nX-Slow: " +
                           std::string(400, 'a');
  RawConnection slow(live.url);
  size_t sent = 0;
  bool open = true;
  while (open && sent < head.size()) {
    open = slow.Send(head[sent]);
    if (!open) break;
    ++sent;
    if (sent == 3) {
      // Meanwhile a normal request on its own connection is answered.
      auto r = Fetch("GET", live.url + "/api/ping", {live.token()});
      EXPECT_EQ(r.status, 200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    open = slow.StillOpen();
  }
  EXPECT_FALSE(open);
  EXPECT_LT(sent, head.size());
  EXPECT_EQ(Fetch("GET", live.url + "/api/ping", {live.token()}).status, 200);
}

TEST(HTTPServer, AdmissionOfTheHeadMatchesTheHandler) {
  testing::TestStudio studio;
  studio.server->routes = {{"POST", "/api/echo", echoBodySize, 10}};
  const std::string& tok = studio.server->csrfToken;
  struct Case {
    const char* name;
    Request head;
    std::optional<uint64_t> declared;
    int status;  // 0: admitted
  };
  Request noToken = testing::PageRequest("POST", "/api/echo", "");
  const Case cases[] = {
      {"within the limit", testing::PageRequest("POST", "/api/echo", tok), 10, 0},
      {"length unknown", testing::PageRequest("POST", "/api/echo", tok), std::nullopt, 0},
      {"over the limit", testing::PageRequest("POST", "/api/echo", tok), 11, 413},
      {"guard first", noToken, 11, 403},
      {"unknown route", testing::PageRequest("POST", "/api/other", tok), 11, 404},
      {"path with a NUL", testing::PageRequest("POST", std::string("/api/echo\0", 10), tok), 1, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response resp;
    auto limit = studio.server->AdmitHead(c.head, c.declared, resp);
    if (c.status == 0) {
      ASSERT_TRUE(limit.has_value());
      EXPECT_EQ(*limit, 10u);
    } else {
      EXPECT_FALSE(limit.has_value());
      EXPECT_EQ(resp.status, c.status);
    }
  }
  // The handler holds a body read without a declared length to the same limit.
  Response r = studio.Do(testing::PageRequest("POST", "/api/echo", tok, std::string(11, 'x')));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(studio.Do(testing::PageRequest("POST", "/api/echo", tok, std::string(10, 'x'))).body, "10\n");
}

}  // namespace
}  // namespace stewdesk::localui

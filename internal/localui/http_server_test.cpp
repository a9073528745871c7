#include "internal/localui/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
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

  explicit LiveStudio(std::vector<Route> routes) {
    studio.server->routes = std::move(routes);
    http = std::make_unique<HTTPServer>(*studio.server);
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

}  // namespace
}  // namespace stewdesk::localui

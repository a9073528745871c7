#include "internal/localui/package_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A server on 127.0.0.1 that serves one file through servePackageFile.
class MediaServer {
 public:
  explicit MediaServer(std::string path) : path_(std::move(path)) {
    srv_.Get("/f.mp4", [this](const httplib::Request& req, httplib::Response& res) { servePackageFile(req, res, path_); });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~MediaServer() {
    srv_.stop();
    thread_.join();
  }
  httplib::Result Get(httplib::Headers h) {
    httplib::Client c("127.0.0.1", port_);
    return c.Get("/f.mp4", h);
  }

 private:
  std::string path_;
  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
};

TEST(PackageMedia, RangesAndModificationTimes) {
  testsupport::TempDir tmp;
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  testsupport::WriteTestFile(tmp / "f.mp4", data);
  const std::chrono::sys_seconds modified = std::chrono::sys_days{std::chrono::year{2026} / 12 / 30} + 10h;
  fs::last_write_time(tmp / "f.mp4", std::chrono::file_clock::from_sys(modified));
  MediaServer srv((tmp / "f.mp4").string());
  const std::string lastMod = "Wed, 30 Dec 2026 10:00:00 GMT";
  const std::string earlier = "Wed, 30 Dec 2026 09:59:59 GMT";

  struct Case {
    httplib::Headers headers;
    int status;
    std::string body;
    std::string contentRange;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 200, data, ""},
           {{{"Range", "bytes=10-19"}}, 206, data.substr(10, 10), "bytes 10-19/1000"},
           {{{"Range", "bytes=990-"}}, 206, data.substr(990), "bytes 990-999/1000"},
           {{{"Range", "bytes=-5"}}, 206, data.substr(995), "bytes 995-999/1000"},
           {{{"Range", "bytes=995-5000"}}, 206, data.substr(995), "bytes 995-999/1000"},
           {{{"Range", "bytes=1000-1001"}}, 416, "", "bytes */1000"},
           {{{"Range", "bytes=20-10"}}, 416, "", ""},  // refused by the server before the route
           {{{"If-Modified-Since", lastMod}}, 304, "", ""},
           {{{"If-Modified-Since", earlier}}, 200, data, ""},
           {{{"If-Unmodified-Since", earlier}}, 412, "", ""},
           {{{"Range", "bytes=0-3"}, {"If-Range", lastMod}}, 206, data.substr(0, 4), "bytes 0-3/1000"},
           {{{"Range", "bytes=0-3"}, {"If-Range", earlier}}, 200, data, ""},  // changed since: the whole file
       }) {
    auto r = srv.Get(c.headers);
    ASSERT_TRUE(r) << httplib::to_string(r.error()) << " " << (c.headers.empty() ? "" : c.headers.begin()->second);
    std::string what = c.headers.empty() ? "plain" : c.headers.begin()->second;
    EXPECT_EQ(r->status, c.status) << what;
    EXPECT_EQ(r->body, c.body) << what;
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange) << what;
    if (r->status != 416 || !c.contentRange.empty()) {
      EXPECT_EQ(r->get_header_value("Last-Modified"), lastMod) << what;
    }
    if (c.status == 200) {
      EXPECT_EQ(r->get_header_value("Content-Type"), "video/mp4");
    }
  }
}

TEST(PackageMedia, HTTPDates) {
  auto t = parseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(t);
  EXPECT_EQ(formatHTTPDate(*t), "Sun, 06 Nov 1994 08:49:37 GMT");
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Feb 1994 08:49:37 GMT",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT"}) {
    EXPECT_FALSE(parseHTTPDate(bad)) << bad;
  }
}

}  // namespace
}  // namespace stewdesk::localui

/*
 * Checks servePackageMedia against a real temporary file whose modification time is set by hand,
 * and the HTTP date functions on their own. Each request is built in memory and the Response is
 * inspected directly, so no server runs.
 */
#include "internal/localui/package_media.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file has 1000 bytes and a fixed time. The two header dates are that time and one second
// before it, the smallest step an HTTP date can show.
TEST(PackageMedia, RangesAndModificationTimes) {
  testsupport::TempDir tmp;
  testsupport::WriteTestFile(tmp / "f.mp4", std::string(1000, 'v'));
  const std::chrono::sys_seconds modified = std::chrono::sys_days{std::chrono::year{2026} / 12 / 30} + 10h;
  fs::last_write_time(tmp / "f.mp4", std::chrono::file_clock::from_sys(modified));
  const std::string lastMod = "Wed, 30 Dec 2026 10:00:00 GMT";
  const std::string earlier = "Wed, 30 Dec 2026 09:59:59 GMT";

  struct Case {
    HeaderList headers;
    int status;
    int64_t offset, length;  // of the file body; length 0: none
    std::string contentRange;
  };
  // The range ending at 5000 is cut to the last byte, 999, which leaves 5 bytes from 995. One
  // starting at 1000 lies wholly past the end, hence 416.
  for (const Case& c : std::vector<Case>{
           {{}, 200, 0, 1000, ""},
           {{{"Range", "bytes=10-19"}}, 206, 10, 10, "bytes 10-19/1000"},
           {{{"Range", "bytes=995-5000"}}, 206, 995, 5, "bytes 995-999/1000"},
           {{{"Range", "bytes=1000-1001"}}, 416, 0, 0, "bytes */1000"},
           {{{"If-Modified-Since", lastMod}}, 304, 0, 0, ""},
           {{{"If-Modified-Since", earlier}}, 200, 0, 1000, ""},
           {{{"If-Modified-Since", "yesterday"}}, 200, 0, 1000, ""},
           {{{"If-Unmodified-Since", earlier}}, 412, 0, 0, ""},
           {{{"Range", "bytes=0-3"}, {"If-Range", lastMod}}, 206, 0, 4, "bytes 0-3/1000"},
           {{{"Range", "bytes=0-3"}, {"If-Range", earlier}}, 200, 0, 1000, ""},  // changed since: the whole file
       }) {
    // The method is left at its default, which has to count as GET or HEAD for the 304 row to
    // hold.
    Request req;
    req.headers = c.headers;
    Response resp;
    servePackageMedia(req, resp, (tmp / "f.mp4").string());
    std::string what = c.headers.empty() ? "plain" : c.headers.front().second;
    EXPECT_EQ(resp.status, c.status) << what;
    EXPECT_EQ(resp.Header("Last-Modified"), lastMod) << what;
    EXPECT_EQ(resp.Header("Content-Range"), c.contentRange) << what;
    // The 304, 412 and 416 rows must carry no file at all.
    if (c.length > 0) {
      ASSERT_TRUE(resp.file) << what;
      EXPECT_EQ(resp.file->offset, c.offset) << what;
      EXPECT_EQ(resp.file->length, c.length) << what;
      EXPECT_EQ(resp.Header("Content-Type"), "video/mp4");
    } else {
      EXPECT_FALSE(resp.file) << what;
    }
  }
  Response gone;
  servePackageMedia(Request{}, gone, (tmp / "missing.mp4").string());
  EXPECT_EQ(gone.status, 404);
}

// The refused texts cover an empty string, a zone other than GMT, a day its month lacks, an
// unknown month name and the older long-weekday form.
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

/*
 * Answers a request for one file, applying HTTP's date conditions before a body is chosen. The
 * file's modification time is cut to whole seconds, sent as Last-Modified and compared with the
 * dates the request carries; a date that parseHTTPDate cannot read sets no condition. A request
 * that passes these checks goes on to serveFile, with its Range header or without it.
 */
#include "internal/localui/package_media.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/localui/file_reply.h"
#include "internal/uploader/package_files.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Digits only: a sign or a space in the field fails the read, as does a field running past the end
// of s.
bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// HTTP dates have no fraction. Without the cut, a file written at 10:00:00.7 would look newer than
// the 10:00:00 a browser sends back, and 304 would not be answered.
system_clock::time_point wholeSeconds(system_clock::time_point t) {
  return std::chrono::floor<std::chrono::seconds>(t);
}

}  // namespace

std::string formatHTTPDate(system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto days = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss hms{secs - days};
  // c_encoding counts from Sunday as 0, which is the order of kDays.
  unsigned weekday = std::chrono::weekday{days}.c_encoding();
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[weekday], unsigned(ymd.day()),
                     kMonths[unsigned(ymd.month()) - 1], int(ymd.year()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::optional<system_clock::time_point> parseHTTPDate(std::string_view s) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions.
  if (s.size() != 29 || s.substr(3, 2) != ", " || s.substr(25) != " GMT") return std::nullopt;
  int day = 0, year = 0, hh = 0, mm = 0, ss = 0;
  if (!readInt(s, 5, 2, day) || !readInt(s, 12, 4, year) || !readInt(s, 17, 2, hh) || !readInt(s, 20, 2, mm) ||
      !readInt(s, 23, 2, ss) || s[16] != ' ' || s[19] != ':' || s[22] != ':') {
    return std::nullopt;
  }
  // Stays 0 when no name matches, which the check below refuses.
  unsigned month = 0;
  for (unsigned i = 0; i < kMonths.size(); ++i) {
    if (s.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{unsigned(day)}};
  // ok() refuses days the month lacks, such as 31 Feb. A second of 60 is let through for leap
  // seconds and rolls over into the next minute.
  if (month == 0 || !ymd.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  return std::chrono::sys_days{ymd} + std::chrono::hours{hh} + std::chrono::minutes{mm} + std::chrono::seconds{ss};
}

void servePackageMedia(const Request& req, Response& resp, const std::string& path) {
  std::error_code ec;
  const auto mtime = fs::last_write_time(base::PathFromUTF8(path), ec);
  if (ec) {
    writePlainText(resp, 404, "404 page not found");
    return;
  }
  const system_clock::time_point modified = wholeSeconds(std::chrono::file_clock::to_sys(mtime));
  resp.SetHeader("Last-Modified", formatHTTPDate(modified));
  if (auto t = parseHTTPDate(req.Header("If-Unmodified-Since")); t && modified > *t) {
    resp.status = 412;
    return;
  }
  if (req.method == "GET" || req.method == "HEAD") {
    if (auto t = parseHTTPDate(req.Header("If-Modified-Since")); t && modified <= *t) {
      resp.status = 304;
      return;
    }
  }
  // "If-Range" with a date: the range holds only while the file is
  // unchanged since then; otherwise the whole file is sent.
  if (req.HasHeader("Range") && req.HasHeader("If-Range")) {
    // A value that is not a date, such as an entity tag, gives nothing here and so also leads to
    // the whole file.
    auto t = parseHTTPDate(req.Header("If-Range"));
    if (!t || modified > *t) {
      // The request is const, so the Range header is dropped from a copy, whatever its letter
      // case.
      Request whole = req;
      std::erase_if(whole.headers, [](const auto& h) { return base::EqualFoldASCII(h.first, "Range"); });
      serveFile(whole, resp, path, uploader::guessContentType(path));
      return;
    }
  }
  serveFile(req, resp, path, uploader::guessContentType(path));
}

}  // namespace stewdesk::localui

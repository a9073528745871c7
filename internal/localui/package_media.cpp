#include "internal/localui/package_media.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "internal/uploader/package_files.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The ranges as absolute first and last bytes within the file: a suffix
// becomes its last bytes and a last byte past the end the file's end.
// nullopt when any range cannot be satisfied; a request naming bytes that
// are not there is refused rather than answered short.
std::optional<httplib::Ranges> clampRanges(const httplib::Ranges& ranges, size_t size) {
  httplib::Ranges out;
  const auto end = static_cast<ssize_t>(size) - 1;
  for (auto [first, last] : ranges) {
    if (first < 0) {
      if (last <= 0 || size == 0) return std::nullopt;
      first = std::max<ssize_t>(0, static_cast<ssize_t>(size) - last);
      last = end;
    } else {
      if (first > end || (last >= 0 && last < first)) return std::nullopt;
      if (last < 0 || last > end) last = end;
    }
    out.emplace_back(first, last);
  }
  return out;
}

system_clock::time_point wholeSeconds(system_clock::time_point t) {
  return std::chrono::floor<std::chrono::seconds>(t);
}

}  // namespace

std::string formatHTTPDate(system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto days = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss hms{secs - days};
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
  unsigned month = 0;
  for (unsigned i = 0; i < kMonths.size(); ++i) {
    if (s.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{unsigned(day)}};
  if (month == 0 || !ymd.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  return std::chrono::sys_days{ymd} + std::chrono::hours{hh} + std::chrono::minutes{mm} + std::chrono::seconds{ss};
}

void servePackageFile(const httplib::Request& req, httplib::Response& res, const std::string& path) {
  auto notFound = [&] {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  };
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  const auto mtime = fs::last_write_time(path, ec);
  if (!*file || ec) return notFound();
  const system_clock::time_point modified = wholeSeconds(std::chrono::file_clock::to_sys(mtime));

  res.set_header("Last-Modified", formatHTTPDate(modified));
  res.set_header("Accept-Ranges", "bytes");
  if (auto t = parseHTTPDate(req.get_header_value("If-Unmodified-Since")); t && modified > *t) {
    res.status = 412;
    return;
  }
  if (req.method == "GET" || req.method == "HEAD") {
    if (auto t = parseHTTPDate(req.get_header_value("If-Modified-Since")); t && modified <= *t) {
      res.status = 304;
      return;
    }
  }
  // "If-Range" with a date: the range holds only while the file is
  // unchanged since then; otherwise the whole file is sent.
  bool useRanges = !req.ranges.empty();
  if (useRanges && req.has_header("If-Range")) {
    auto t = parseHTTPDate(req.get_header_value("If-Range"));
    useRanges = t && modified <= *t;
  }
  std::optional<httplib::Ranges> ranges = useRanges ? clampRanges(req.ranges, size) : httplib::Ranges{};
  if (!ranges) {
    res.status = 416;
    res.set_header("Content-Range", fmt::format("bytes */{}", size));
    return;
  }
  // The HTTP server cuts what the handler provides to the request's
  // ranges, trusting them as sent; they are replaced by the checked ones
  // (none: the whole file). The request object is the server's own, handed
  // to the handler read-only.
  const_cast<httplib::Request&>(req).ranges = std::move(*ranges);
  res.set_content_provider(
      size, uploader::guessContentType(path), [file, size](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= size) return false;
        std::array<char, 64 * 1024> buf;
        size_t n = std::min({length, buf.size(), size - offset});
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buf.data(), static_cast<std::streamsize>(n));
        if (file->gcount() != static_cast<std::streamsize>(n)) return false;  // the file shrank
        return sink.write(buf.data(), n);
      });
}

}  // namespace stewdesk::localui

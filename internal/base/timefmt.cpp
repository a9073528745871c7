/*
 * Turns time points into RFC 3339 text and milliseconds into time points. Both public formatters
 * reduce the time to whole seconds, have it split into calendar fields and share one formatter,
 * which differs only in the offset it gets.
 */
#include "internal/base/timefmt.h"

#include <cstdio>
#include <ctime>

#include "internal/base/os.h"

namespace stewdesk::base {
namespace {

std::string format(const std::tm& tm, long offsetSeconds) {
  char buf[64];
  // std::tm counts years from 1900 and months from 0.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (offsetSeconds == 0) return out + "Z";
  char sign = offsetSeconds < 0 ? '-' : '+';
  // The sign is written apart, so the divisions work on a positive number: -18000 gives "-05:00"
  // and 19800 gives "+05:30".
  long off = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off / 60) % 60);
  return out + buf;
}

}  // namespace

std::string FormatRFC3339Local(std::chrono::system_clock::time_point t) {
  std::tm tm{};
  long offset = 0;
  LocalTime(std::chrono::system_clock::to_time_t(t), tm, offset);
  return format(tm, offset);
}

std::string FormatRFC3339UTC(std::chrono::system_clock::time_point t) {
  std::tm tm{};
  UTCTime(std::chrono::system_clock::to_time_t(t), tm);
  return format(tm, 0);
}

std::chrono::system_clock::time_point FromUnixMillis(int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace stewdesk::base

// The replay header's time stamp, as the simulator and the replay tools
// write it, read as a point in time.
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>

#include "internal/steward/checks.h"

namespace stewdesk::steward {
namespace {

// A run of digits of exactly n characters at s[pos]; advances pos.
std::optional<int> digits(std::string_view s, size_t& pos, size_t n) {
  // Checked first, because from_chars is given n characters and must not read past the end of s.
  // On failure pos stays where it was.
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + n, v);
  // from_chars stops at the first character that does not fit, so the end pointer shows a short
  // run: "1:" fails when two digits are asked for.
  if (ec != std::errc() || p != s.data() + pos + n) return std::nullopt;
  pos += n;
  return v;
}

// Moves pos only on a match, and the end of the text counts as a mismatch.
bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<std::chrono::system_clock::time_point> compose(int y, int mo, int d, int h, int mi, int sec,
                                                             int offsetMinutes) {
  using namespace std::chrono;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() refuses days the month does not have, and day 0. Second 60 is let through for leap
  // seconds, and the sum below carries it into the next minute.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  // The offset says how far local time runs ahead of UTC, so it is taken off: 09:15 with 60
  // minutes gives 08:15.
  return sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) - minutes(offsetMinutes);
}

// "+01:00", "+0100", "-05", "Z".
std::optional<int> zone(std::string_view s, size_t& pos) {
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
    return 0;
  }
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
  const int sign = s[pos] == '-' ? -1 : 1;
  ++pos;
  auto h = digits(s, pos, 2);
  if (!h) return std::nullopt;
  int m = 0;
  if (pos < s.size() && s[pos] == ':') ++pos;
  // Minutes are optional: "-05" gives -300 and "-0530" gives -330, the sign covering both parts.
  // Other text is left unread at pos for the caller to judge.
  if (pos + 2 <= s.size() && s[pos] >= '0' && s[pos] <= '9') {
    auto mm = digits(s, pos, 2);
    if (!mm) return std::nullopt;
    m = *mm;
  }
  return sign * (*h * 60 + m);
}

std::optional<std::chrono::system_clock::time_point> rfc3339(std::string_view s) {
  size_t pos = 0;
  auto y = digits(s, pos, 4);
  if (!y || !expect(s, pos, '-')) return std::nullopt;
  auto mo = digits(s, pos, 2);
  if (!mo || !expect(s, pos, '-')) return std::nullopt;
  auto d = digits(s, pos, 2);
  if (!d || pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  auto h = digits(s, pos, 2);
  if (!h || !expect(s, pos, ':')) return std::nullopt;
  auto mi = digits(s, pos, 2);
  if (!mi || !expect(s, pos, ':')) return std::nullopt;
  auto sec = digits(s, pos, 2);
  if (!sec) return std::nullopt;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  }
  auto z = zone(s, pos);
  // Without a zone the instant is unknown, so a bare local time is refused. Text after the zone
  // fails here too, unlike in cTime.
  if (!z || pos != s.size()) return std::nullopt;
  return compose(*y, *mo, *d, *h, *mi, *sec, *z);
}

// "Sat Mar  2 21:04:55 2024 +0100", anything after the zone ignored.
std::optional<std::chrono::system_clock::time_point> cTime(std::string_view s) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // 24 is the length of "Sat Mar  2 21:04:55 2024", and it keeps the fixed positions read below in
  // range. The weekday itself is not compared with the date.
  if (s.size() < 24 || s[3] != ' ' || s[7] != ' ') return std::nullopt;
  int mo = 0;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (s.substr(4, 3) == kMonths[i]) mo = static_cast<int>(i) + 1;
  }
  if (mo == 0) return std::nullopt;
  size_t pos = 8;
  // Days below 10 are padded with a second blank, as in "Mar  2" against "Mar 12".
  if (s[pos] == ' ') ++pos;
  // If no digit follows, this stays 0 and compose refuses the date.
  int d = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') d = d * 10 + (s[pos++] - '0');
  if (!expect(s, pos, ' ')) return std::nullopt;
  auto h = digits(s, pos, 2);
  if (!h || !expect(s, pos, ':')) return std::nullopt;
  auto mi = digits(s, pos, 2);
  if (!mi || !expect(s, pos, ':')) return std::nullopt;
  auto sec = digits(s, pos, 2);
  if (!sec || !expect(s, pos, ' ')) return std::nullopt;
  auto y = digits(s, pos, 4);
  if (!y || !expect(s, pos, ' ')) return std::nullopt;
  auto z = zone(s, pos);
  if (!z) return std::nullopt;
  return compose(*y, mo, d, *h, *mi, *sec, *z);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseReplayTime(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // No text fits both forms, as the fourth character must belong to the year in one and be a blank
  // in the other; the order of the attempts does not affect the result.
  if (auto t = rfc3339(text)) return t;
  return cTime(text);
}

}  // namespace stewdesk::steward

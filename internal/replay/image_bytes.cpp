#include "internal/replay/image_bytes.h"

#include <algorithm>

#include "internal/base/utf8.h"

namespace stewdesk::replay {

std::string ToValidUTF8Runs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inBadRun = false;
  size_t i = 0;
  while (i < s.size()) {
    auto [r, n] = base::DecodeRune(s.substr(i));
    if (r == base::kRuneError && n == 1) {
      if (!inBadRun) base::AppendRune(out, base::kRuneError);
      inBadRun = true;
      i++;
      continue;
    }
    inBadRun = false;
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string readCString(std::string_view image, int64_t offset, int64_t width) {
  if (offset < 0 || width <= 0 || offset >= static_cast<int64_t>(image.size())) return {};
  const int64_t avail = static_cast<int64_t>(image.size()) - offset;
  std::string_view field = image.substr(static_cast<size_t>(offset),
                                        static_cast<size_t>(std::min(width, avail)));
  if (size_t z = field.find('\0'); z != std::string_view::npos) field = field.substr(0, z);
  return ToValidUTF8Runs(field);
}

int64_t findFirst(std::string_view image, std::string_view tag, int64_t from) {
  if (from < 0) from = 0;
  if (from > static_cast<int64_t>(image.size())) return -1;
  size_t p = image.find(tag, static_cast<size_t>(from));
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

std::vector<int64_t> findAll(std::string_view image, std::string_view tag, int64_t start,
                             int64_t end) {
  std::vector<int64_t> out;
  const int64_t len = static_cast<int64_t>(image.size());
  if (end < 0 || end > len) end = len;
  if (start < 0) start = 0;
  if (tag.empty() || start >= end) return out;
  std::string_view window = image.substr(0, static_cast<size_t>(end));
  size_t p = static_cast<size_t>(start);
  while ((p = window.find(tag, p)) != std::string_view::npos) {
    out.push_back(static_cast<int64_t>(p));
    p += tag.size();
  }
  return out;
}

}  // namespace stewdesk::replay

#include "internal/replay/image_bytes.h"

#include <algorithm>

#include "internal/base/parallel.h"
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

namespace {

// Images at least this large are searched by several threads, each over
// its own piece.
constexpr size_t kSearchPiece = size_t{8} << 20;

// Whether two matches of tag can overlap (some proper prefix is also a
// suffix). The file's tags cannot, so every match is a non-overlapping one
// and pieces can be searched independently.
bool canOverlap(std::string_view tag) {
  for (size_t k = 1; k < tag.size(); ++k) {
    if (tag.substr(0, k) == tag.substr(tag.size() - k)) return true;
  }
  return false;
}

// The matches of tag lying entirely inside window[from, to), in order.
void matchesIn(std::string_view window, std::string_view tag, size_t from, size_t to,
               std::vector<int64_t>& out, bool firstOnly) {
  std::string_view w = window.substr(0, to);
  for (size_t p = w.find(tag, from); p != std::string_view::npos; p = w.find(tag, p + tag.size())) {
    out.push_back(static_cast<int64_t>(p));
    if (firstOnly) return;
  }
}

// Matches in window[from, to): one piece per thread for large ranges. The
// first match alone is looked for near `from` first and then in waves of
// pieces, so that walking from match to match stays linear.
std::vector<int64_t> search(std::string_view window, std::string_view tag, size_t from, size_t to,
                            bool firstOnly) {
  std::vector<int64_t> out;
  const size_t span = to > from ? to - from : 0;
  if (span < 2 * kSearchPiece || canOverlap(tag)) {
    matchesIn(window, tag, from, to, out, firstOnly);
    return out;
  }
  if (firstOnly) {
    matchesIn(window, tag, from, std::min(to, from + kSearchPiece + tag.size() - 1), out, true);
    if (!out.empty()) return out;
    from += kSearchPiece;
  }
  const size_t pieces = (to - from + kSearchPiece - 1) / kSearchPiece;
  const unsigned threads = base::ThreadsForWork(pieces, 2);
  const size_t wave = firstOnly ? threads : pieces;
  for (size_t w = 0; w < pieces && (out.empty() || !firstOnly); w += wave) {
    const size_t n = std::min(wave, pieces - w);
    std::vector<std::vector<int64_t>> found(n);
    base::RunTasks(n, threads, [&](size_t k) {
      const size_t a = from + (w + k) * kSearchPiece;
      if (a >= to) return;
      // A match starting in this piece may end in the next one.
      const size_t b = std::min(to, a + kSearchPiece + tag.size() - 1);
      matchesIn(window, tag, a, b, found[k], firstOnly);
    });
    for (auto& f : found) {
      out.insert(out.end(), f.begin(), f.end());
      if (firstOnly && !out.empty()) break;
    }
  }
  return out;
}

}  // namespace

int64_t findFirst(std::string_view image, std::string_view tag, int64_t from) {
  if (from < 0) from = 0;
  if (from > static_cast<int64_t>(image.size())) return -1;
  if (tag.empty()) return from;
  auto m = search(image, tag, static_cast<size_t>(from), image.size(), true);
  return m.empty() ? -1 : m.front();
}

std::vector<int64_t> findAll(std::string_view image, std::string_view tag, int64_t start,
                             int64_t end) {
  const int64_t len = static_cast<int64_t>(image.size());
  if (end < 0 || end > len) end = len;
  if (start < 0) start = 0;
  if (tag.empty() || start >= end) return {};
  return search(image, tag, static_cast<size_t>(start), static_cast<size_t>(end), false);
}

}  // namespace stewdesk::replay

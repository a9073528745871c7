/*
 * Cuts text at each separator into views, without copying characters.
 */
#include "internal/base/split.h"

namespace stewdesk::base {

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    out.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return out;
    // After a trailing separator start equals s.size(), where substr still gives the last, empty
    // piece.
    start = pos + 1;
  }
}

}  // namespace stewdesk::base

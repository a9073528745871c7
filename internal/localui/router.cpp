/*
 * Picks the handler row for a request's method and path, and brings paths into the one spelling
 * that the patterns are written in. findRoute tries each row with matchPattern, ranks the matches
 * by specificity and otherwise works out a 404 or 405. No state is kept between calls, but the
 * RouteMatch points into the caller's route vector, which must outlive it unchanged.
 */
#include "internal/localui/router.h"

#include <algorithm>
#include <set>
#include <tuple>


namespace stewdesk::localui {

namespace {

std::vector<std::string_view> segments(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 1;  // past the leading "/"
  // "<=" lets a trailing "/" yield a last empty segment: "/a/" gives "a" and "", while "/a" gives
  // only "a".
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isWildcard(std::string_view seg) { return seg.size() >= 2 && seg.front() == '{' && seg.back() == '}'; }

// Higher is more specific.
std::tuple<int, int, size_t> specificity(std::string_view pattern) {
  bool prefix = pattern.ends_with('/');
  int literals = 0;
  for (auto seg : segments(pattern)) {
    if (!isWildcard(seg)) ++literals;
  }
  // Tuples compare left to right, so an exact pattern beats a prefix one however long.
  // "/api/config" scores {1, 2, 11}; "/" scores {0, 1, 1}, its empty segment counting as a
  // literal.
  return {prefix ? 0 : 1, literals, pattern.size()};
}

bool methodMatches(std::string_view routeMethod, std::string_view method) {
  return routeMethod == method || (routeMethod == "GET" && method == "HEAD");
}

}  // namespace

bool matchPattern(std::string_view pattern, std::string_view path, std::map<std::string, std::string>& params) {
  if (!path.starts_with('/')) return false;
  bool prefix = pattern.ends_with('/');
  // Without its final "/" the pattern "/" has an empty body, so no segment is compared and the
  // prefix step below takes any path.
  std::string_view body = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
  std::vector<std::string_view> want = body.empty() ? std::vector<std::string_view>{} : segments(body);
  std::map<std::string, std::string> got;
  size_t pos = 0;  // index into path after the matched part
  for (auto seg : want) {
    if (pos >= path.size() || path[pos] != '/') return false;
    size_t start = pos + 1;
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view actual = path.substr(start, end - start);
    if (isWildcard(seg)) {
      if (actual.empty()) return false;
      got[std::string(seg.substr(1, seg.size() - 2))] = std::string(actual);
    } else if (actual != seg) {
      return false;
    }
    pos = end;
  }
  if (prefix) {
    // The "/" itself must be there: the pattern "/files/" matches "/files/" with an empty "*", but
    // not "/files".
    if (pos >= path.size() || path[pos] != '/') return false;
    got["*"] = std::string(path.substr(pos + 1));
  } else if (pos != path.size()) {
    return false;
  }
  params = std::move(got);
  return true;
}

RouteMatch findRoute(const std::vector<Route>& routes, std::string_view method, std::string_view path) {
  RouteMatch best;
  std::tuple<int, int, size_t> bestScore{-1, -1, 0};
  std::set<std::string> allowed;
  for (const auto& r : routes) {
    std::map<std::string, std::string> params;
    if (!matchPattern(r.pattern, path, params)) continue;
    // Collected before the method is tested, so a path matched only under other methods ends as
    // 405 and not 404. The set sorts the names and drops duplicates.
    allowed.insert(std::string(r.method));
    if (r.method == "GET") allowed.insert("HEAD");
    if (!methodMatches(r.method, method)) continue;
    auto score = specificity(r.pattern);
    // Strictly greater: of two rows with equal scores the earlier one stays.
    if (!best.route || score > bestScore) {
      best.route = &r;
      best.params = std::move(params);
      bestScore = score;
    }
  }
  if (best.route) return best;
  if (allowed.empty()) {
    best.status = 404;
    return best;
  }
  best.status = 405;
  for (const auto& m : allowed) {
    if (!best.allow.empty()) best.allow += ", ";
    best.allow += m;
  }
  return best;
}

std::string cleanURLPath(std::string_view path) {
  std::vector<std::string_view> out;
  // Read from the raw path, because a final "." or ".." names a folder too: "/a/b/.." becomes
  // "/a/".
  bool trailing = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..");
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      // A ".." at the root is dropped, so the result can't climb above "/".
      if (!out.empty()) out.pop_back();
    } else if (!seg.empty() && seg != ".") {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string clean;
  for (auto seg : out) {
    clean += '/';
    clean += seg;
  }
  if (clean.empty() || trailing) clean += '/';
  return clean;
}

}  // namespace stewdesk::localui

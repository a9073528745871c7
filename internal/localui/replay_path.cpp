/*
 * Turns a replay path sent by a client into the real path of a file, or into an error whose text
 * is sent back. The folder and the request are both made absolute and resolved through their links
 * before they are compared, so containment is judged by real locations and not by spelling. The
 * folder is read from the active profile on each call. The size error also carries a
 * ReplayTooLarge kind, by which writeReplayError picks its status.
 */
#include "internal/localui/replay_path.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/base/confine.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/localui/env_state.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

// The messages say "MB" but count in units of 1048576 bytes, so the limit of 31457280 bytes reads
// as 30.
constexpr double kMiB = 1048576.0;

// The path with every link resolved, or the error of the first part that
// does not exist or cannot be followed: for "/data/gone/replays" the
// message names "/data/gone", the part the user has to create.
base::Result<fs::path> resolveLinks(const fs::path& p) {
  std::error_code ec;
  fs::path real = base::RealPath(p, ec);
  if (!ec) return real;
  fs::path prefix;
  // Tries "/", "/data", "/data/gone" in turn and stops at the first part that fails, since the
  // error from RealPath does not tell which part it was.
  for (const auto& part : p) {
    prefix /= part;
    std::error_code partErr;
    fs::file_type type = base::LinkType(prefix, partErr);
    if (type == fs::file_type::not_found) return std::unexpected(base::PathError("lstat", base::PathToUTF8(prefix), ENOENT));
    if (partErr) return std::unexpected(base::PathError("lstat", base::PathToUTF8(prefix), partErr));
  }
  // No single part failed, so the error of the full resolution is reported with the whole path.
  return std::unexpected(base::PathError("lstat", base::PathToUTF8(p), ec));
}

// Puts the working directory in front of a relative path; links are left for resolveLinks.
base::Result<fs::path> makeAbsolute(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return std::unexpected(base::PathError("abs", base::PathToUTF8(p), ec.value()));
  return abs;
}

// Lexically clean, without a trailing separator: "ok.rpy/" names the file
// "ok.rpy", as it does for any other path cleaner.
fs::path cleanPath(const fs::path& p) {
  fs::path clean = p.lexically_normal();
  // Normalising keeps a trailing separator, which leaves the file name empty; the parent path
  // drops it. The second condition leaves a bare root such as "/" alone.
  if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
  return clean;
}

bool hasReplayExtension(const fs::path& p) {
  std::string name = base::PathToUTF8(p.filename());
  size_t dot = name.rfind('.');
  // Takes the text from the last dot, so "clip.rpy.bak" yields ".bak" and fails. A file named just
  // ".rpy" passes, where path::extension() would return nothing.
  return dot != std::string::npos && base::EqualFoldASCII(name.substr(dot), ".rpy");
}

}  // namespace

base::Error replayTooLargeError(int64_t size, int64_t limit) {
  ReplayTooLarge kind;
  kind.SizeBytes = size;
  kind.LimitBytes = limit;
  std::string msg = fmt::format(
      "replay file is {:.1f} MB, which exceeds the {:.0f} MB limit \u2014 open it in Korvane, use the scissors "
      "(Cut) tool to trim around the incident, and save a shorter clip",
      static_cast<double>(size) / kMiB, static_cast<double>(limit) / kMiB);
  return base::Error{std::move(msg), std::make_shared<const ReplayTooLarge>(kind)};
}

base::Result<std::string> resolveReplayPath(const Server& s, std::string_view requested) {
  std::string dir = activeProfile(s).ReplayDir;
  if (base::TrimSpace(dir).empty()) return base::Fail("replay_dir is not configured");
  auto absDir = makeAbsolute(base::PathFromUTF8(dir));
  if (!absDir) return base::FailWrap("invalid replay_dir", absDir.error());
  auto realDir = resolveLinks(*absDir);
  if (!realDir) return base::FailWrap("replay_dir unavailable", realDir.error());

  std::string req = base::TrimSpace(requested);
  if (req.empty() || req == ".") return base::Fail("replay_path is required");
  fs::path clean = cleanPath(base::PathFromUTF8(req).make_preferred());

  // The folder and the request are joined as text, so ".." climbs from the
  // folder as named rather than from wherever its links lead.
  std::vector<fs::path> candidates;
  if (clean.is_absolute()) {
    candidates.push_back(clean);
  } else {
    candidates.push_back(cleanPath(*absDir / clean));
    // Tried second, relative to the process's working directory; it has to pass the same
    // containment check.
    candidates.push_back(clean);
  }
  for (const auto& c : candidates) {
    auto abs = makeAbsolute(c);
    if (!abs) continue;
    auto real = resolveLinks(*abs);
    // Only a candidate that does not resolve gives way to the next one. The first that resolves
    // decides the outcome, and a failed check on it ends the search.
    if (!real) continue;
    if (!base::IsInside(*realDir, *real, base::FolderItself::Outside)) {
      return base::Fail("replay_path must reside within replay_dir");
    }
    // Checks the link's target, not the name in the request: a ".rpy" link to a text file is
    // refused.
    if (!hasReplayExtension(*real)) return base::Fail("replay_path must point to a .rpy file");
    std::error_code ec;
    fs::file_status st = fs::status(*real, ec);
    if (ec || !fs::is_regular_file(st)) return base::Fail("replay file not found: " + req);
    auto size = fs::file_size(*real, ec);
    if (ec) return base::Fail("replay file not found: " + req);
    int64_t limit = replayLimit(s.cfg);
    if (static_cast<int64_t>(size) > limit) {
      return std::unexpected(replayTooLargeError(static_cast<int64_t>(size), limit));
    }
    return base::PathToUTF8(*real);
  }
  return base::Fail("replay file not found: " + req);
}

void writeReplayError(Response& resp, const base::Error& e) {
  writeErr(resp, base::As<ReplayTooLarge>(e) ? 413 : 400, e.message);
}

}  // namespace stewdesk::localui

#include "internal/localui/replay_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/base/url.h"
#include "internal/localui/env_state.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1048576.0;

// The path with every link resolved, or the error of the first part that
// does not exist or cannot be followed.
base::Result<fs::path> resolveLinks(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  if (ec) return std::unexpected(base::PathError("lstat", p.string(), ec.value()));
  return real;
}

base::Result<fs::path> makeAbsolute(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return std::unexpected(base::PathError("abs", p.string(), ec.value()));
  return abs;
}

bool hasReplayExtension(const fs::path& p) {
  std::string name = p.filename().string();
  size_t dot = name.rfind('.');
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

bool isWithinDir(const std::string& base, const std::string& target) {
  fs::path rel = fs::path(target).lexically_relative(fs::path(base));
  if (rel.empty() || rel.is_absolute()) return false;
  std::string r = rel.generic_string();
  return r != "." && r != ".." && !r.starts_with("../");
}

base::Result<std::string> resolveReplayPath(const Server& s, std::string_view requested) {
  std::string dir = activeProfile(s).ReplayDir;
  if (base::TrimSpace(dir).empty()) return base::Fail("replay_dir is not configured");
  auto absDir = makeAbsolute(dir);
  if (!absDir) return base::FailWrap("invalid replay_dir", absDir.error());
  auto realDir = resolveLinks(*absDir);
  if (!realDir) return base::FailWrap("replay_dir unavailable", realDir.error());

  std::string req = base::TrimSpace(requested);
  if (req.empty() || req == ".") return base::Fail("replay_path is required");
  fs::path clean = fs::path(req).make_preferred().lexically_normal();

  std::vector<fs::path> candidates;
  if (clean.is_absolute()) {
    candidates.push_back(clean);
  } else {
    candidates.push_back(*absDir / clean);
    candidates.push_back(clean);
  }
  for (const auto& c : candidates) {
    auto abs = makeAbsolute(c);
    if (!abs) continue;
    auto real = resolveLinks(*abs);
    if (!real) continue;
    if (!isWithinDir(realDir->string(), real->string())) {
      return base::Fail("replay_path must reside within replay_dir");
    }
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
    return real->string();
  }
  return base::Fail("replay file not found: " + req);
}

void writeReplayError(Response& resp, const base::Error& e) {
  writeErr(resp, base::As<ReplayTooLarge>(e) ? 413 : 400, e.message);
}

}  // namespace stewdesk::localui

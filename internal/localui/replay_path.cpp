#include "internal/localui/replay_path.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/base/url.h"
#include "internal/localui/env_state.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/localui/within_dir.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

bool hasRpyExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".rpy";
}

}  // namespace

base::Result<std::string> resolveReplayPath(const Server& s, std::string_view requested) {
  envprofile::Profile p = activeProfile(s);
  if (base::TrimSpace(p.ReplayDir).empty()) return base::Fail("replay_dir is not configured");
  std::error_code ec;
  fs::path dirAbs = fs::absolute(p.ReplayDir, ec);
  if (ec) return base::Fail("invalid replay_dir: " + ec.message());
  fs::path dir = fs::canonical(dirAbs, ec);
  if (ec) return base::Fail("replay_dir unavailable: " + ec.message());

  const std::string req = base::TrimSpace(requested);
  if (req.empty() || req == ".") return base::Fail("replay_path is required");
  fs::path cleaned = fs::path(req).lexically_normal();
  std::vector<fs::path> candidates;
  if (cleaned.is_absolute()) {
    candidates.push_back(cleaned);
  } else {
    candidates.push_back(dir / cleaned);
    candidates.push_back(cleaned);
  }
  for (const fs::path& c : candidates) {
    auto real = realPath(c);
    if (!real) continue;
    if (!isWithinDir(dir, *real)) return base::Fail("replay_path must reside within replay_dir");
    if (!hasRpyExtension(*real)) return base::Fail("replay_path must point to a .rpy file");
    auto st = fs::status(*real, ec);
    if (ec || !fs::is_regular_file(st)) return base::Fail("replay file not found: " + req);
    auto size = static_cast<int64_t>(fs::file_size(*real, ec));
    if (ec) return base::Fail("replay file not found: " + req);
    const int64_t limit = replayLimit(s.cfg);
    if (size > limit) {
      ReplayTooLargeError kind;
      kind.SizeBytes = size;
      kind.LimitBytes = limit;
      return base::FailWith(
          fmt::format("replay file is {:.1f} MB, which exceeds the {:.0f} MB limit \u2014 open it in Korvane, use the "
                      "scissors (Cut) tool to trim around the incident, and save a shorter clip",
                      static_cast<double>(size) / 1048576.0, static_cast<double>(limit) / 1048576.0),
          kind);
    }
    return real->string();
  }
  return base::Fail("replay file not found: " + req);
}

int replayErrorStatus(const base::Error& e) { return base::As<ReplayTooLargeError>(e) ? 413 : 400; }

void writeReplayError(Response& resp, const base::Error& e) { writeErr(resp, replayErrorStatus(e), e.message); }

}  // namespace stewdesk::localui

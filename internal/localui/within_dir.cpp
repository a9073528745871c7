/*
 * Decides containment from the path text alone, without touching the disk, and leaves the
 * resolving of links to realPath, which has to come first.
 */
#include "internal/localui/within_dir.h"

#include <system_error>

namespace stewdesk::localui {

bool isWithinDir(const std::filesystem::path& base, const std::filesystem::path& target) {
  std::filesystem::path rel = target.lexically_relative(base);
  if (rel.empty() || rel == "." || rel.is_absolute()) return false;
  // Compares the whole first component: for base /a/b, target /a/bc gives ../bc and is outside,
  // while an entry named ..x in the base is inside.
  return *rel.begin() != "..";
}

std::optional<std::filesystem::path> realPath(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return std::nullopt;
  std::filesystem::path real = std::filesystem::canonical(abs, ec);
  if (ec) return std::nullopt;
  return real;
}

}  // namespace stewdesk::localui

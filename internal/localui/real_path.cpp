/*
 * Resolves a path through the error_code overloads of std::filesystem, so a failed lookup comes
 * back as nullopt and not as an exception.
 */
#include "internal/localui/real_path.h"

#include <system_error>

namespace stewdesk::localui {

std::optional<std::filesystem::path> realPath(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return std::nullopt;
  std::filesystem::path real = std::filesystem::canonical(abs, ec);
  if (ec) return std::nullopt;
  return real;
}

}  // namespace stewdesk::localui

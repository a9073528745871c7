/*
 * Sweeps one folder for leftover temporary files; an entry has to pass the name, file type and age
 * checks in turn before it is deleted.
 */
#include "internal/base/stale_temp.h"

#include <filesystem>
#include <system_error>

#include "internal/base/confine.h"
#include "internal/base/hex.h"
#include "internal/base/u8path.h"

namespace stewdesk::base {

namespace fs = std::filesystem;

bool MatchesTempName(std::string_view name, std::string_view pattern, size_t hexDigits) {
  std::string_view prefix = pattern, suffix;
  if (size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = pattern.substr(0, star);
    suffix = pattern.substr(star + 1);
  }
  // The exact length is checked first, so prefix and suffix cannot overlap and the substr stays in
  // range: "x-*.tmp" with 10 digits needs 2 + 10 + 4 = 16 characters.
  if (name.size() != prefix.size() + hexDigits + suffix.size()) return false;
  return name.starts_with(prefix) && name.ends_with(suffix) && IsLowerHex(name.substr(prefix.size(), hexDigits));
}

void RemoveStaleTempFiles(const std::string& dir, std::string_view pattern, size_t hexDigits,
                          std::chrono::seconds minAge) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : PathFromUTF8(dir), ec), end;
  if (ec) return;
  const auto cutoff = fs::file_time_type::clock::now() - minAge;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    // Kept apart from ec, so that trouble with one file skips that file and does not end the
    // sweep.
    std::error_code fec;
    if (!MatchesTempName(PathToUTF8(it->path().filename()), pattern, hexDigits)) continue;
    if (LinkType(it->path(), fec) != fs::file_type::regular) continue;
    const auto changed = fs::last_write_time(it->path(), fec);
    if (fec || changed > cutoff) continue;
    fs::remove(it->path(), fec);
  }
}

}  // namespace stewdesk::base

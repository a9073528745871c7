/*
 * Maps a replay file name to its ticket folder and looks for a manifest there; a name that yields
 * no ticket counts as having no bundle.
 */
#include "internal/localui/capture_bundle.h"

#include <filesystem>
#include <system_error>

#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"

namespace stewdesk::localui {

std::optional<std::string> captureTicket(std::string_view name) {
  // "T12_lap" gives "T12"; without "_" find returns npos and the whole name is taken.
  std::string_view t = name.substr(0, name.find('_'));
  if (t.empty() || t.size() > 64) return std::nullopt;
  for (char c : t) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    // Refusing "/", "\" and "." keeps the ticket a single folder name when it is joined to the
    // captures path.
    if (!ok) return std::nullopt;
  }
  return std::string(t);
}

bool hasCaptureBundle(const std::string& capturesDir, std::string_view replayFileName) {
  if (base::TrimSpace(capturesDir).empty()) return false;
  auto ticket = captureTicket(replayFileName);
  if (!ticket) return false;
  std::error_code ec;
  // With ec, a file system error reads as "no bundle" instead of throwing.
  return std::filesystem::exists(base::PathFromUTF8(capturesDir) / *ticket / protest::kManifestFile, ec);
}

}  // namespace stewdesk::localui

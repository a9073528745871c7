/*
 * Builds package ids and media file names, and recognises scratch entries by name.
 */
#include "internal/protest/layout.h"

#include <fmt/format.h>

#include "internal/base/random.h"

namespace stewdesk::protest {

base::Result<std::string> NewPackageID() {
  auto hex = base::CryptoRandomHex(6);
  if (!hex) return std::unexpected(hex.error());
  return "pkg_" + *hex;
}

std::string ClipFileName(int n, std::string_view shotName) {
  // The number is padded to two digits but never cut: 3 gives "clip_03_", 120 gives "clip_120_".
  return fmt::format("clip_{:02d}_{}.mp4", n, shotName);
}

std::string ScreenshotFileName(int n, std::string_view shotName, int k) {
  return fmt::format("shot_{:02d}_{}_{}.jpg", n, shotName, k);
}

bool IsScratchEntry(std::string_view name) { return name.starts_with('.') || name == kConcatFile; }

}  // namespace stewdesk::protest

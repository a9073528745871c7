/*
 * Deletes the ".old" files left beside an executable. A folder that cannot be opened ends the work
 * quietly, and a failed removal does not stop the others.
 */
#include "internal/updater/cleanup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "internal/base/os.h"
#include "internal/base/u8path.h"

namespace stewdesk::updater {

void CleanupOldBinaryAt(const std::string& exePath) {
  if (exePath.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = base::PathFromUTF8(exePath);
  fs::path dir = exe.parent_path();
  // A bare file name has no parent path, so the current folder is searched.
  if (dir.empty()) dir = ".";
  const std::string base = base::PathToUTF8(exe.filename());
  const std::string old = base + ".old";
  const std::string oldDot = base + ".old.";
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // Collected first, because removing entries during the scan could affect what the iterator still
  // returns.
  std::vector<fs::path> leftovers;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = base::PathToUTF8(it->path().filename());
    // For "a.exe" this takes "a.exe.old" and "a.exe.old.1", but not "a.exe.older".
    if (name == old || name.starts_with(oldDot)) leftovers.push_back(it->path());
  }
  for (const auto& p : leftovers) {
    std::error_code rmErr;
    fs::remove(p, rmErr);  // a locked leftover stays for the next start
  }
}

void CleanupOldBinary() { CleanupOldBinaryAt(base::ExecutablePath()); }

}  // namespace stewdesk::updater

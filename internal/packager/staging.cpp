/*
 * Names, recognises and deletes the folders that packages are built in. One prefix and one id
 * shape serve both directions: a name is built from them and checked against them. Deleting a
 * package moves it to a fresh name of that same shape, so whatever cannot be deleted then is found
 * by the next RemoveStagingFolders scan.
 */
#include "internal/packager/staging.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "internal/base/confine.h"
#include "internal/base/folder_rename.h"
#include "internal/base/hex.h"
#include "internal/base/random.h"
#include "internal/base/u8path.h"

namespace stewdesk::packager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIDPrefix = "pkg_";
constexpr size_t kIDHexDigits = 12;

}  // namespace

std::string StagingFolderName(std::string_view id) { return std::string(kStagingPrefix) + std::string(id); }

bool IsStagingFolderName(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  std::string_view id = name.substr(kStagingPrefix.size());
  // The length test comes first, so substr cannot run past the end: 4 + 12 = 16 characters, of
  // which the last 12 must be hex.
  return id.size() == kIDPrefix.size() + kIDHexDigits && id.starts_with(kIDPrefix) &&
         base::IsLowerHex(id.substr(kIDPrefix.size()));
}

int RemoveStagingFolders(const std::string& outDir) {
  // Matches are collected first and deleted after the scan, because what a directory_iterator sees
  // of changes made during its walk is unspecified.
  std::vector<fs::path> stale;
  std::error_code ec;
  fs::directory_iterator it(base::PathFromUTF8(outDir), ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (!IsStagingFolderName(base::PathToUTF8(it->path().filename()))) continue;
    std::error_code sec;
    // A link (a junction on Windows) is never followed into.
    if (base::LinkType(it->path(), sec) == fs::file_type::directory) stale.push_back(it->path());
  }
  int removed = 0;
  for (const auto& dir : stale) {
    std::error_code rec;
    fs::remove_all(dir, rec);
    if (!rec) ++removed;
  }
  return removed;
}

base::Status RemovePackageFolder(const std::string& dir) {
  const fs::path from = base::PathFromUTF8(dir);
  // A new id is drawn rather than the old one reused, and half of 12 is passed because one byte
  // gives two hex digits.
  const fs::path to = from.parent_path() / base::PathFromUTF8(StagingFolderName(std::string(kIDPrefix) + base::RandomHex(kIDHexDigits / 2)));
  if (auto st = base::RenameFolderNoReplace(dir, base::PathToUTF8(to)); !st) return st;
  std::error_code ec;
  fs::remove_all(to, ec);
  return {};
}

}  // namespace stewdesk::packager

// Reading one setup file for upload, strictly: a regular file, not a link,
// whose real path stays inside the setups folder, within the size bounds.
#include <filesystem>

#include "internal/base/confine.h"
#include "internal/base/split.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {

namespace fs = std::filesystem;

// Works in two stages: the path text is normalised and checked first, and the disk is touched
// after it has passed. Each failed check returns at once, so later steps can rely on the earlier
// ones. "Ferrari\race.sto", for example, is split as "Ferrari/race.sto" and reported with the car
// "ferrari", while the file is opened under the spelling given.
base::Result<LocalSetupFile> ReadLocalSetupBytes(const std::string& setupsDir, const std::string& relPath) {
  if (base::TrimSpace(setupsDir).empty()) return base::Fail("setups directory is not configured");

  std::string rel = base::TrimSpace(relPath);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  // Left absolute, "/ferrari/race.sto" would replace the root when the two are joined below.
  if (rel.starts_with('/')) rel.erase(0, 1);
  if (rel.empty() || rel.find("..") != std::string::npos) return base::Fail("invalid relative setup path");

  auto parts = base::Split(rel, '/');
  if (parts.size() != 2 && parts.size() != 3) {
    return base::Fail("setup path must be <car_dir>/<file.sto> or <car_dir>/<subdir>/<file.sto>");
  }
  std::string car = base::ToLowerASCII(base::TrimSpace(parts[0]));
  if (auto st = ValidateCarDir(car); !st) return std::unexpected(st.error());
  if (parts.size() == 3) {
    if (auto st = ValidateSubdir(std::string(parts[1])); !st) return std::unexpected(st.error());
  }
  std::string fileName(parts.back());
  if (auto st = ValidateStoFilename(fileName); !st) return std::unexpected(st.error());

  std::error_code ec;
  const fs::path root = base::PathFromUTF8(setupsDir);
  fs::path realRoot = base::RealPath(root, ec);
  if (ec) return std::unexpected(fsError("realpath", root, ec));

  fs::path full = root / base::PathFromUTF8(rel).make_preferred();
  auto type = base::LinkType(full, ec);
  if (ec || type == fs::file_type::not_found) {
    // A missing file can be reported by its type alone, without an error code; the message needs a
    // reason to print.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(fsError("lstat", full, ec));
  }
  if (type != fs::file_type::regular) return base::Fail("setup file must be a regular non-symlink file");

  // The type check covers the last part of the path. A car folder that is itself a link gets past
  // it and is caught here by comparing real paths.
  fs::path realFile = base::RealPath(full, ec);
  if (ec || !base::IsInside(realRoot, realFile, base::FolderItself::Inside)) return base::Fail("setup file escapes setups directory");

  // Refuses a large file before loading it.
  auto size = fs::file_size(realFile, ec);
  if (ec) return std::unexpected(fsError("stat", realFile, ec));
  if (auto s = checkSetupFileSize(static_cast<int64_t>(size)); !s) return std::unexpected(s.error());

  // The file may change between the two looks: read one byte beyond the
  // bound and check the count again.
  auto bytes = readAtMost(realFile, MaxSetupBytes + 1);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto s = checkSetupFileSize(static_cast<int64_t>(bytes->size())); !s) return std::unexpected(s.error());
  return LocalSetupFile{std::move(*bytes), car, fileName};
}

}  // namespace stewdesk::setups

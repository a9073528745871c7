// Listing the setups folder: R/car/file.sto and R/car/subdir/file.sto,
// nothing deeper, no link followed, unusable entries skipped.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "internal/base/confine.h"
#include "internal/base/sha256.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;

// Entry names of a folder in byte order; nullopt when it cannot be listed.
std::optional<std::vector<std::string>> listNames(const fs::path& dir, std::error_code& ec) {
  // Directory iteration has no defined order, so the names are collected first and sorted, which
  // makes repeated scans visit entries alike.
  std::vector<std::string> names;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(base::PathToUTF8(it->path().filename()));
  }
  // A failure while advancing is reported through ec, not thrown. The names gathered until then
  // are dropped, so a partial listing is not taken for a complete one.
  if (ec) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

bool isRealDir(const fs::path& p) {
  std::error_code ec;
  return base::LinkType(p, ec) == fs::file_type::directory && !ec;
}

// Returns 0 when the time cannot be read, so the file is still listed. The file clock may count
// from another epoch, hence the conversion to system time before counting milliseconds.
int64_t modTimeMillis(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

// Appends at most one record. A wrong type, a bad name or an unreadable size drops the entry,
// while a size out of bounds only leaves the digest empty.
void considerFile(const fs::path& p, const std::string& car, const std::string& subdir, const std::string& name,
                  std::vector<LocalSetup>& out) {
  std::error_code ec;
  if (base::LinkType(p, ec) != fs::file_type::regular || ec || !ValidateStoFilename(name)) return;
  auto size = fs::file_size(p, ec);
  if (ec) return;
  LocalSetup s;
  s.CarDir = car;
  s.Subdir = subdir;
  s.FileName = name;
  s.RelPath = setupRelPath(car, subdir, name);
  s.SizeBytes = static_cast<int64_t>(size);
  s.ModTime = modTimeMillis(p);
  // By size: 15 bytes gives neither flag nor digest, 16 to 65536 gives a digest, and 65537 sets
  // Oversize without the content being read.
  if (s.SizeBytes > MaxSetupBytes) {
    s.Oversize = true;
  } else if (s.SizeBytes >= MinSetupBytes) {
    // Read one byte more than allowed so a file that grew meanwhile is
    // recognised and left without a digest.
    auto bytes = readAtMost(p, MaxSetupBytes + 1);
    if (bytes) {
      auto n = static_cast<int64_t>(bytes->size());
      // The length is checked again because the file may have changed since its size was taken.
      // SizeBytes keeps the earlier figure.
      if (n >= MinSetupBytes && n <= MaxSetupBytes) s.SHA256 = base::Sha256Hex(*bytes);
    }
  }
  out.push_back(std::move(s));
}

// Handles one car folder and one level below it. Entries of a subfolder go straight to
// considerFile, which takes regular files only, so deeper folders drop out.
void scanCarDir(const fs::path& carPath, const std::string& car, std::vector<LocalSetup>& out) {
  std::error_code ec;
  auto entries = listNames(carPath, ec);
  if (!entries) return;
  for (const auto& name : *entries) {
    fs::path p = carPath / base::PathFromUTF8(name);
    auto type = base::LinkType(p, ec);
    if (ec) continue;
    if (type == fs::file_type::regular) {
      considerFile(p, car, "", name, out);
    } else if (type == fs::file_type::directory && ValidateSubdir(name)) {
      auto inner = listNames(p, ec);
      if (!inner) continue;
      for (const auto& fileName : *inner) considerFile(p / base::PathFromUTF8(fileName), car, name, fileName, out);
    }
  }
}

}  // namespace

base::Result<std::vector<LocalSetup>> ScanLocalSetups(const std::string& setupsDir) {
  std::vector<LocalSetup> out;
  if (base::TrimSpace(setupsDir).empty()) return out;
  const fs::path root = base::PathFromUTF8(setupsDir);
  std::error_code ec;
  auto type = base::LinkType(root, ec);
  // Tested before ec, so a missing folder stays an empty list even if an error code comes with it.
  if (type == fs::file_type::not_found) return out;
  if (ec) return std::unexpected(fsError("lstat", root, ec));
  if (type != fs::file_type::directory) return base::Fail("setups directory must be a non-symlink directory");

  auto cars = listNames(root, ec);
  if (!cars) return std::unexpected(fsError("open", root, ec));
  for (const auto& car : *cars) {
    if (!ValidateCarDir(car) || !isRealDir(root / base::PathFromUTF8(car))) continue;
    scanCarDir(root / base::PathFromUTF8(car), car, out);
  }
  // Sorting names per folder is not enough: a subfolder "a" is visited before "a.sto", yet
  // "car/a.sto" sorts before "car/a/x.sto" because "." precedes "/" in byte order.
  std::sort(out.begin(), out.end(), [](const LocalSetup& a, const LocalSetup& b) {
    if (a.CarDir != b.CarDir) return a.CarDir < b.CarDir;
    return a.RelPath < b.RelPath;
  });
  return out;
}

}  // namespace stewdesk::setups

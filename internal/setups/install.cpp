// Installing a downloaded setup into the setups folder. Every folder on
// the way must be a real folder (never a link) whose real path stays in the
// real setups root; the bytes go to a temporary file beside the
// destination, which one rename moves over it. A replaced file is first
// copied to a backup (whole, under a temporary name, then renamed), so the
// destination never disappears, even briefly.
#include <chrono>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/sha256.h"
#include "internal/base/temp_file.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;

// Makes dir when missing; then it must be a real folder, not a link.
base::Status ensureRealDir(const fs::path& dir, const char* notDirMessage) {
  std::error_code ec;
  auto type = linkStatus(dir, ec);
  if (type == fs::file_type::not_found) {
    if (auto made = base::MakeDirs(dir.string(), 0755); !made) return made;
    // Looked at again: something else may have put a link there meanwhile.
    type = linkStatus(dir, ec);
  }
  if (ec) return std::unexpected(fsError("lstat", dir, ec));
  if (type != fs::file_type::directory) return base::Fail(notDirMessage);
  return {};
}

// Writes the bytes to a new ".sto-*.tmp" file in dir with 0644; nothing
// is left behind on failure. Errors name dest, which the file becomes.
base::Result<fs::path> writeTempSetup(const fs::path& dir, const fs::path& dest, const std::string& data) {
  auto tmp = base::TempFile::Create(dir.string(), ".sto-*.tmp", dest.string());
  if (!tmp) return std::unexpected(tmp.error());
  base::Status st = tmp->Chmod(0644);
  if (st) st = tmp->Write(data);
  if (st) st = tmp->Close();
  if (!st) {
    tmp->Remove();
    return std::unexpected(st.error());
  }
  return fs::path(tmp->Path());
}

// Names the destination the user asked for, never the temporary file.
std::string renameMessage(const fs::path& to, const std::error_code& ec) {
  return "rename " + to.string() + ": " + errorReason(ec);
}

// A copy of the file being replaced, owner-only; the original stays put.
// The copy is written whole to a hidden temporary file, which is 0600 from
// its creation, and only then renamed to the backup name: a run killed
// half-way leaves no short file that looks like a real backup.
base::Status copyToBackup(const InstallOps& ops, const fs::path& dest, const fs::path& backup) {
  auto data = base::ReadFile(dest.string());
  if (!data) return std::unexpected(data.error());
  auto tmp = base::TempFile::Create(backup.parent_path().string(), ".sto-bak-*.tmp", backup.string());
  if (!tmp) return std::unexpected(tmp.error());
  base::Status st = tmp->Chmod(0600);
  if (st) st = tmp->Write(*data);
  if (st) st = tmp->Close();
  if (st) {
    if (auto ec = ops.rename(tmp->Path(), backup)) st = base::Fail(renameMessage(backup, ec));
  }
  if (!st) tmp->Remove();
  return st;
}

}  // namespace

InstallOps defaultInstallOps() {
  return InstallOps{[](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  }};
}

base::Result<InstallResult> SafeInstallSetup(const std::string& setupsDir, const std::string& carDir,
                                             const std::string& subdir, const std::string& fileName,
                                             const std::string& bytes, const std::string& expectedSHA256) {
  return safeInstallSetupWith(defaultInstallOps(), setupsDir, carDir, subdir, fileName, bytes, expectedSHA256);
}

base::Result<InstallResult> safeInstallSetupWith(const InstallOps& ops, const std::string& setupsDir,
                                                 const std::string& carDirIn, const std::string& subdirIn,
                                                 const std::string& fileNameIn, const std::string& bytes,
                                                 const std::string& expectedSHA256) {
  if (base::TrimSpace(setupsDir).empty()) return base::Fail("setups directory is not configured");
  std::string car = base::ToLowerASCII(base::TrimSpace(carDirIn));
  std::string subdir = base::TrimSpace(subdirIn);
  std::string fileName = base::TrimSpace(fileNameIn);
  if (auto st = ValidateCarDir(car); !st) return std::unexpected(st.error());
  if (auto st = ValidateSubdir(subdir); !st) return std::unexpected(st.error());
  if (auto st = ValidateStoFilename(fileName); !st) return std::unexpected(st.error());

  auto size = static_cast<int64_t>(bytes.size());
  if (size < MinSetupBytes || size > MaxSetupBytes) {
    return base::Fail("setup payload size " + std::to_string(size) + " outside [" + std::to_string(MinSetupBytes) +
                      ", " + std::to_string(MaxSetupBytes) + "] bytes");
  }
  std::string want = base::ToLowerASCII(base::TrimSpace(expectedSHA256));
  if (!isSHA256Hex(want)) return base::Fail("expected SHA-256 digest is required");
  std::string got = base::Sha256Hex(bytes);
  if (got != want) return base::Fail("setup SHA-256 mismatch: got " + got + " want " + want);

  if (auto st = base::MakeDirs(setupsDir, 0755); !st) return std::unexpected(st.error());
  std::error_code ec;
  auto rootType = linkStatus(setupsDir, ec);
  if (ec) return std::unexpected(fsError("lstat", setupsDir, ec));
  if (rootType != fs::file_type::directory) return base::Fail("setups root must be a non-symlink directory");
  fs::path realRoot = realPath(setupsDir, ec);
  if (ec) return std::unexpected(fsError("realpath", setupsDir, ec));

  fs::path carPath = realRoot / car;
  if (auto st = ensureRealDir(carPath, "car setups folder must be a non-symlink directory"); !st) {
    return std::unexpected(st.error());
  }
  fs::path target = carPath;
  if (!subdir.empty()) {
    target = carPath / subdir;
    if (auto st = ensureRealDir(target, "target setup subfolder must be a non-symlink directory"); !st) {
      return std::unexpected(st.error());
    }
  }
  fs::path realTarget = realPath(target, ec);
  if (ec || !isWithinDir(realRoot, realTarget)) return base::Fail("target directory escapes setups root");

  fs::path dest = realTarget / fileName;
  auto written = writeTempSetup(realTarget, dest, bytes);
  if (!written) return std::unexpected(written.error());
  fs::path tmp = *written;
  auto dropTmp = [&] {
    std::error_code ignored;
    fs::remove(tmp, ignored);
  };

  std::string backup;
  auto destType = linkStatus(dest, ec);
  if (destType == fs::file_type::regular && !ec) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    backup = dest.string() + ".bak." + std::to_string(ns);
    if (auto st = copyToBackup(ops, dest, backup); !st) {
      dropTmp();
      return base::FailWrap("backup existing setup", st.error());
    }
  } else if (destType != fs::file_type::not_found) {
    dropTmp();
    if (ec) return std::unexpected(fsError("lstat", dest, ec));
    return base::Fail("refusing to overwrite symlink or non-regular file");
  }

  if (auto rec = ops.rename(tmp, dest)) {
    dropTmp();
    if (!backup.empty()) {
      // The rename did not happen, so the destination normally still holds
      // the previous file and the copy is redundant; should it be gone,
      // the copy takes its place again.
      std::error_code e2;
      if (linkStatus(dest, e2) == fs::file_type::not_found) {
        ops.rename(backup, dest);
      } else {
        fs::remove(backup, e2);
      }
    }
    return base::Fail(renameMessage(dest, rec));
  }

  InstallResult r;
  r.InstalledPath = dest.string();
  r.RelPath = setupRelPath(car, subdir, fileName);
  r.BackupPath = backup;
  r.SHA256 = got;
  r.SizeBytes = size;
  return r;
}

}  // namespace stewdesk::setups

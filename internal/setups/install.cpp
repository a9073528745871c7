// Installing a downloaded setup into the setups folder. Every folder on
// the way must be a real folder (never a link) whose real path stays in the
// real setups root; the bytes go to a temporary file beside the
// destination, which one rename moves over it. A replaced file is first
// copied to a backup (whole, under a temporary name, then renamed), so the
// destination never disappears, even briefly.
#include <chrono>
#include <filesystem>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/sha256.h"
#include "internal/base/temp_file.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;

// Makes dir when missing; then it must be a real folder, not a link.
base::Status ensureRealDir(const fs::path& dir, const char* notDirMessage) {
  std::error_code ec;
  auto type = base::LinkType(dir, ec);
  if (type == fs::file_type::not_found) {
    if (auto made = base::MakeDirs(base::PathToUTF8(dir), 0755); !made) return made;
    // Looked at again: something else may have put a link there meanwhile.
    type = base::LinkType(dir, ec);
  }
  if (ec) return std::unexpected(fsError("lstat", dir, ec));
  if (type != fs::file_type::directory) return base::Fail(notDirMessage);
  return {};
}

// Writes the bytes to a new ".sto-*.tmp" file in dir with 0644; nothing
// is left behind on failure. Errors name dest, which the file becomes.
base::Result<fs::path> writeTempSetup(const fs::path& dir, const fs::path& dest, const std::string& data) {
  auto tmp = base::TempFile::Create(base::PathToUTF8(dir), ".sto-*.tmp", base::PathToUTF8(dest));
  if (!tmp) return std::unexpected(tmp.error());
  base::Status st = tmp->Chmod(0644);
  if (st) st = tmp->Write(data);
  if (st) st = tmp->Close();
  if (!st) {
    tmp->Remove();
    return std::unexpected(st.error());
  }
  return base::PathFromUTF8(tmp->Path());
}

// Names the destination the user asked for, never the temporary file.
std::string renameMessage(const fs::path& to, const std::error_code& ec) {
  return "rename " + base::PathToUTF8(to) + ": " + base::ErrorCodeText(ec);
}

// A copy of the file being replaced, owner-only; the original stays put.
// The copy is written whole to a hidden temporary file, which is 0600 from
// its creation, and only then renamed to the backup name: a run killed
// half-way leaves no short file that looks like a real backup.
base::Status copyToBackup(const InstallOps& ops, const fs::path& dest, const fs::path& backup) {
  auto data = base::ReadFile(base::PathToUTF8(dest));
  if (!data) return std::unexpected(data.error());
  auto tmp = base::TempFile::Create(base::PathToUTF8(backup.parent_path()), ".sto-bak-*.tmp", base::PathToUTF8(backup));
  if (!tmp) return std::unexpected(tmp.error());
  base::Status st = tmp->Chmod(0600);
  if (st) st = tmp->Write(*data);
  if (st) st = tmp->Close();
  if (st) {
    if (auto ec = ops.rename(base::PathFromUTF8(tmp->Path()), backup)) st = base::Fail(renameMessage(backup, ec));
  }
  if (!st) tmp->Remove();
  return st;
}

// The names of an installation, trimmed (the car folder in lower case)
// and checked, and the digest the bytes must have.
struct InstallNames {
  std::string car;
  std::string subdir;
  std::string fileName;
};

base::Result<InstallNames> checkNames(const std::string& carDir, const std::string& subdir,
                                      const std::string& fileName) {
  InstallNames n{base::ToLowerASCII(base::TrimSpace(carDir)), base::TrimSpace(subdir), base::TrimSpace(fileName)};
  if (auto st = ValidateCarDir(n.car); !st) return std::unexpected(st.error());
  if (auto st = ValidateSubdir(n.subdir); !st) return std::unexpected(st.error());
  if (auto st = ValidateStoFilename(n.fileName); !st) return std::unexpected(st.error());
  return n;
}

// The size bounds and the digest; returns the bytes' digest.
base::Result<std::string> checkPayload(const std::string& bytes, const std::string& expectedSHA256) {
  auto size = static_cast<int64_t>(bytes.size());
  if (size < MinSetupBytes || size > MaxSetupBytes) {
    return base::Fail("setup payload size " + std::to_string(size) + " outside [" + std::to_string(MinSetupBytes) +
                      ", " + std::to_string(MaxSetupBytes) + "] bytes");
  }
  std::string want = base::ToLowerASCII(base::TrimSpace(expectedSHA256));
  if (!isSHA256Hex(want)) return base::Fail("expected SHA-256 digest is required");
  std::string got = base::Sha256Hex(bytes);
  if (got != want) return base::Fail("setup SHA-256 mismatch: got " + got + " want " + want);
  return got;
}

// The real path of the folder the file goes into, made when missing: the
// root, the car folder and the subfolder must each be a real folder, and
// the result must stay inside the real root.
base::Result<fs::path> targetFolder(const std::string& setupsDir, const InstallNames& n) {
  if (auto st = base::MakeDirs(setupsDir, 0755); !st) return std::unexpected(st.error());
  std::error_code ec;
  const fs::path root = base::PathFromUTF8(setupsDir);
  auto rootType = base::LinkType(root, ec);
  if (ec) return std::unexpected(fsError("lstat", root, ec));
  if (rootType != fs::file_type::directory) return base::Fail("setups root must be a non-symlink directory");
  fs::path realRoot = base::RealPath(root, ec);
  if (ec) return std::unexpected(fsError("realpath", root, ec));

  fs::path target = realRoot / base::PathFromUTF8(n.car);
  if (auto st = ensureRealDir(target, "car setups folder must be a non-symlink directory"); !st) {
    return std::unexpected(st.error());
  }
  if (!n.subdir.empty()) {
    target /= base::PathFromUTF8(n.subdir);
    if (auto st = ensureRealDir(target, "target setup subfolder must be a non-symlink directory"); !st) {
      return std::unexpected(st.error());
    }
  }
  fs::path realTarget = base::RealPath(target, ec);
  if (ec || !base::IsInside(realRoot, realTarget, base::FolderItself::Inside)) return base::Fail("target directory escapes setups root");
  return realTarget;
}

// When dest holds a regular file, copies it to "<dest>.bak.<ns>" and
// returns that path; "" when there is nothing to keep. Anything else at
// dest (a link, a folder) is refused.
base::Result<std::string> backupExisting(const InstallOps& ops, const fs::path& dest,
                                         std::chrono::system_clock::time_point now) {
  std::error_code ec;
  auto destType = base::LinkType(dest, ec);
  if (destType == fs::file_type::regular && !ec) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::string backup = base::PathToUTF8(dest) + ".bak." + std::to_string(ns);
    if (auto st = copyToBackup(ops, dest, base::PathFromUTF8(backup)); !st) return base::FailWrap("backup existing setup", st.error());
    return backup;
  }
  if (destType == fs::file_type::not_found) return std::string();
  if (ec) return std::unexpected(fsError("lstat", dest, ec));
  return base::Fail("refusing to overwrite symlink or non-regular file");
}

// Renames tmp over dest. On failure tmp is removed and the backup dropped,
// or put back should dest be gone.
base::Status moveIntoPlace(const InstallOps& ops, const fs::path& tmp, const fs::path& dest,
                           const std::string& backup) {
  std::error_code rec = ops.rename(tmp, dest);
  if (!rec) return {};
  std::error_code ignored;
  fs::remove(tmp, ignored);
  if (!backup.empty()) {
    // The rename did not happen, so the destination normally still holds
    // the previous file and the copy is redundant; should it be gone,
    // the copy takes its place again.
    std::error_code e2;
    if (base::LinkType(dest, e2) == fs::file_type::not_found) {
      ops.rename(base::PathFromUTF8(backup), dest);
    } else {
      fs::remove(base::PathFromUTF8(backup), e2);
    }
  }
  return base::Fail(renameMessage(dest, rec));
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
                                                 const std::string& carDir, const std::string& subdir,
                                                 const std::string& fileName, const std::string& bytes,
                                                 const std::string& expectedSHA256) {
  if (base::TrimSpace(setupsDir).empty()) return base::Fail("setups directory is not configured");
  auto names = checkNames(carDir, subdir, fileName);
  if (!names) return std::unexpected(names.error());
  auto digest = checkPayload(bytes, expectedSHA256);
  if (!digest) return std::unexpected(digest.error());
  auto folder = targetFolder(setupsDir, *names);
  if (!folder) return std::unexpected(folder.error());

  fs::path dest = *folder / base::PathFromUTF8(names->fileName);
  auto tmp = writeTempSetup(*folder, dest, bytes);
  if (!tmp) return std::unexpected(tmp.error());
  auto backup = backupExisting(ops, dest, ops.clock->Now());
  if (!backup) {
    std::error_code ignored;
    fs::remove(*tmp, ignored);
    return std::unexpected(backup.error());
  }
  if (auto st = moveIntoPlace(ops, *tmp, dest, *backup); !st) return std::unexpected(st.error());

  InstallResult r;
  r.InstalledPath = base::PathToUTF8(dest);
  r.RelPath = setupRelPath(names->car, names->subdir, names->fileName);
  r.BackupPath = *backup;
  r.SHA256 = *digest;
  r.SizeBytes = static_cast<int64_t>(bytes.size());
  return r;
}

}  // namespace stewdesk::setups

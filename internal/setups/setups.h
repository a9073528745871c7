// The simulator's local setups folder: one folder per car, optionally one
// more level of subfolders, ".sto" files inside. Listing is lenient (entries
// that break a rule are skipped), reading and installing are strict (any
// doubt is an error). No operation writes outside the setups folder, follows
// a link or loses an existing setup file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::setups {

// Size bounds of a setup file, both included.
inline constexpr int64_t MinSetupBytes = 16;
inline constexpr int64_t MaxSetupBytes = 65536;

// One setup file found in the folder.
struct LocalSetup {
  std::string CarDir;  // lower case
  std::string Subdir;  // empty: directly in the car folder
  std::string FileName;
  std::string RelPath;  // car/[subdir/]file, "/"-joined
  int64_t SizeBytes = 0;
  int64_t ModTime = 0;    // milliseconds since 1970 UTC
  std::string SHA256;     // empty when the size is out of bounds or unreadable
  bool Oversize = false;  // larger than MaxSetupBytes
};

// What an installation did.
struct InstallResult {
  std::string InstalledPath;
  std::string RelPath;
  std::string BackupPath;  // empty when nothing was replaced
  std::string SHA256;
  int64_t SizeBytes = 0;
};

// A setup file read for upload.
struct LocalSetupFile {
  std::string Bytes;
  std::string CarDir;  // lower-cased
  std::string FileName;
};

// Naming rules shared with the remote service; each returns the rule's
// message ("invalid car directory name \"X\"", "reserved ...").
base::Status ValidateCarDir(const std::string& name);
base::Status ValidateStoFilename(const std::string& name);
// An empty subfolder means "none" and is valid.
base::Status ValidateSubdir(const std::string& name);

// Lists R/car/file.sto and R/car/subdir/file.sto, sorted by car folder then
// relative path. A blank or missing folder is an empty list; a folder that
// is a link or not a folder is an error. Links are never followed.
base::Result<std::vector<LocalSetup>> ScanLocalSetups(const std::string& setupsDir);

// Reads "car/file.sto" or "car/subdir/file.sto" (backslashes and one
// leading "/" accepted) for upload. The file must be a regular file, not a
// link, whose real path lies inside the setups folder, with a size within
// the bounds both before and after reading.
base::Result<LocalSetupFile> ReadLocalSetupBytes(const std::string& setupsDir, const std::string& relPath);

// Installs bytes as setupsDir/car/[subdir/]file after checking the names,
// the size bounds and the expected SHA-256. An existing file is kept as a
// ".bak.<nanoseconds>" copy (0600) and replaced atomically, so the
// destination is the old or the new complete file at every moment. On
// failure the folder keeps its previous content.
base::Result<InstallResult> SafeInstallSetup(const std::string& setupsDir, const std::string& carDir,
                                             const std::string& subdir, const std::string& fileName,
                                             const std::string& bytes, const std::string& expectedSHA256);

// Kinds of the import refusals a caller answers differently: the file is
// larger than MaxSetupBytes, or a setup file of that name already exists.
struct SetupTooLarge : base::ErrorKind {};
struct SetupExists : base::ErrorKind {};

// Copies a setup file the user picked (its bytes) into
// setupsDir/car/file. The names are trimmed (the car folder lower-cased)
// and checked as for an install, the size must lie within the bounds
// (above them: kind SetupTooLarge). An existing file of that name is an
// error of kind SetupExists unless replace is set; then it is kept as a
// ".bak.<nanoseconds>" copy. Written by SafeInstallSetup: never outside
// the folder or through a link, a temporary file renamed into place.
base::Result<InstallResult> ImportSetupFile(const std::string& setupsDir, const std::string& carDir,
                                            const std::string& fileName, const std::string& bytes, bool replace);

// JSON forms (snake_case keys, empty optional members left out).
base::Json ToJson(const LocalSetup& s);
base::Json ToJson(const std::vector<LocalSetup>& list);
base::Json ToJson(const InstallResult& r);

}  // namespace stewdesk::setups

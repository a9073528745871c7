// Helpers of the setups package, shared by its source files and tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/setups/setups.h"

namespace stewdesk::setups {

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 after trimming, in any letter case.
bool isWindowsReservedStem(std::string_view stem);

// "car/file" or, with a subfolder, "car/subdir/file".
std::string setupRelPath(const std::string& car, const std::string& subdir, const std::string& file);

// Whether text is exactly 64 lower-case hexadecimal characters.
bool isSHA256Hex(std::string_view s);

// The size bounds of a setup file: "setup file size %d outside [16, 65536]
// bytes", of kind SetupTooLarge above the upper bound.
base::Status checkSetupFileSize(int64_t size);

// "op path: reason" from a file-system error code.
base::Error fsError(std::string_view op, const std::filesystem::path& p, const std::error_code& ec);

// Reads at most limit bytes of a file (fewer when it is shorter).
base::Result<std::string> readAtMost(const std::filesystem::path& p, size_t limit);

// The file-system steps of an installation that tests need to make fail
// or look at: the renames of the new file over the destination and of the
// finished backup copy to its ".bak." name.
struct InstallOps {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  const base::Clock* clock = &base::RealClock();
};
InstallOps defaultInstallOps();

base::Result<InstallResult> safeInstallSetupWith(const InstallOps& ops, const std::string& setupsDir,
                                                 const std::string& carDir, const std::string& subdir,
                                                 const std::string& fileName, const std::string& bytes,
                                                 const std::string& expectedSHA256);

}  // namespace stewdesk::setups

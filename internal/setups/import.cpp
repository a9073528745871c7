// Importing a setup file the user picked in the Studio: the bytes arrive
// with a car folder and a file name, and land in the setups folder through
// the confined installation.
#include <filesystem>

#include "internal/base/confine.h"
#include "internal/base/sha256.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;

// Whether root/car/name already holds a regular file. Nothing is followed:
// when the root or the car folder is not a real folder, or the name is a
// link or a folder, the answer is no and the installation refuses it.
base::Result<bool> setupFileExists(const std::string& root, const std::string& car, const std::string& name) {
  std::error_code ec;
  fs::path dir = base::PathFromUTF8(root);
  for (const fs::path& d : {dir, dir / base::PathFromUTF8(car)}) {
    if (base::LinkType(d, ec) != fs::file_type::directory) return false;
  }
  const fs::path dest = dir / base::PathFromUTF8(car) / base::PathFromUTF8(name);
  auto type = base::LinkType(dest, ec);
  if (type == fs::file_type::not_found) return false;
  if (ec) return std::unexpected(fsError("lstat", dest, ec));
  return type == fs::file_type::regular;
}

}  // namespace

base::Result<InstallResult> ImportSetupFile(const std::string& setupsDir, const std::string& carDir,
                                            const std::string& fileName, const std::string& bytes, bool replace) {
  if (base::TrimSpace(setupsDir).empty()) return base::Fail("setups directory is not configured");
  const std::string car = base::ToLowerASCII(base::TrimSpace(carDir));
  const std::string name = base::TrimSpace(fileName);
  if (auto st = ValidateCarDir(car); !st) return std::unexpected(st.error());
  if (auto st = ValidateStoFilename(name); !st) return std::unexpected(st.error());
  if (auto st = checkSetupFileSize(static_cast<int64_t>(bytes.size())); !st) return std::unexpected(st.error());
  if (!replace) {
    auto exists = setupFileExists(setupsDir, car, name);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) return base::FailWith("setup file " + setupRelPath(car, "", name) + " already exists", SetupExists{});
  }
  // A file that appears between the look and the install is not lost: the
  // install keeps whatever it replaces as a backup.
  return SafeInstallSetup(setupsDir, car, "", name, bytes, base::Sha256Hex(bytes));
}

}  // namespace stewdesk::setups

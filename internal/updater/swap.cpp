#include "internal/updater/swap.h"

#include <filesystem>
#include <system_error>
#include "internal/base/u8path.h"

namespace stewdesk::updater {
namespace {

namespace fs = std::filesystem;

base::Status renameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(base::PathFromUTF8(from), base::PathFromUTF8(to), ec);
  if (ec) return std::unexpected(base::PathError("rename " + from, to, ec));
  return {};
}

}  // namespace

base::Status SwapMovingAside(const std::string& newFile, const std::string& exe, int pid) {
  const std::string aside = exe + ".old." + std::to_string(pid);
  std::error_code ec;
  fs::remove(base::PathFromUTF8(aside), ec);  // a stale leftover of an earlier update
  if (auto st = renameFile(exe, aside); !st) return base::FailWrap("move running executable aside", st.error());
  if (auto st = renameFile(newFile, exe); !st) {
    (void)renameFile(aside, exe);
    return base::FailWrap("replace executable", st.error());
  }
  fs::remove(base::PathFromUTF8(aside), ec);  // fails while the old program runs; cleaned up at the next start
  return {};
}

base::Status SwapInPlace(const std::string& newFile, const std::string& exe) {
  std::error_code ec;
  fs::permissions(base::PathFromUTF8(newFile), fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) return base::Fail("chmod temp binary: " + base::ErrorCodeText(ec));
  if (auto st = renameFile(newFile, exe); !st) return base::FailWrap("replace executable", st.error());
  return {};
}

}  // namespace stewdesk::updater

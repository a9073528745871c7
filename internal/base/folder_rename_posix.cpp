#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "internal/base/folder_rename.h"

namespace stewdesk::base {

namespace {

Error renameError(const std::string& from, const std::string& to, int err) {
  return MakeError("rename " + from + " " + to + ": " + ErrnoText(err));
}

}  // namespace

Status RenameFolderNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // File systems without the flag answer EINVAL; they get the check below.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(renameError(from, to, errno));
#endif
  // rename() would replace an empty folder of that name: look first. The
  // window between the look and the rename only matters to a caller that
  // races itself for one name, which fresh random names rule out.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return std::unexpected(renameError(from, to, EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(renameError(from, to, errno));
  return {};
}

}  // namespace stewdesk::base

/*
 * Answers the tests' platform questions for POSIX, partly from system calls and partly with
 * constants where Windows behaviour has no counterpart.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/testsupport/platform.h"

namespace stewdesk::testsupport {

// The last argument, 1, replaces a value that is already set.
void SetEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

unsigned FileModeOr(const std::filesystem::path& p, unsigned) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0;
  // Drops the file type and the set-id and sticky bits: a regular file's 0100600 comes back as
  // 0600.
  return static_cast<unsigned>(st.st_mode & 0777);
}

bool ReadOnlyFoldersRefuseWrites() { return ::geteuid() != 0; }

bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  // With the error_code form, a link path that already exists gives false instead of an exception.
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

bool FileNamesIgnoreCase() { return false; }

std::filesystem::path ShortPathName(const std::filesystem::path&) { return {}; }

std::string FileNotFoundText() { return "no such file or directory"; }

std::string PathNotFoundText() { return "no such file or directory"; }

}  // namespace stewdesk::testsupport

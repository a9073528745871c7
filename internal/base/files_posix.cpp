/*
 * Replaces files in one step, reads them whole and creates folder chains through plain POSIX
 * calls. WriteFileAtomic fills a hidden sibling of the target and renames it into place last, so a
 * failed step removes the sibling and leaves the target as it was. The functions share no state
 * and return failures as errors that carry the failed step, a path and the errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/random.h"
#include "internal/base/stale_temp.h"

namespace stewdesk::base {

Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm) {
  std::filesystem::path target(path);
  std::string dir = target.parent_path().string();
  // A bare name such as state.json has no parent part; the current folder stands in for it.
  if (dir.empty()) dir = ".";
  // ".<name>.tmp-<hex>": the sweep of leftovers matches the same prefix.
  const std::string tmpPrefix = "." + target.filename().string() + ".tmp-";
  RemoveStaleTempFiles(dir, tmpPrefix + "*", 2 * kAtomicWriteRandomBytes);
  std::string tmp = dir + "/" + tmpPrefix + RandomHex(kAtomicWriteRandomBytes);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perm);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  // err arrives by value, taken before close and unlink can overwrite errno.
  auto failAndRemove = [&](const char* op, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(PathError(op, path, err));
  };
  // open masks perm with the umask (0640 under 077 becomes 0600); fchmod sets the exact bits.
  if (::fchmod(fd, perm) != 0) return failAndRemove("chmod", errno);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failAndRemove("write", errno);
    }
    off += static_cast<size_t>(n);
  }
  // EINVAL means the file does not support syncing, which is no reason to give up the write.
  if (::fsync(fd) != 0 && errno != EINVAL) return failAndRemove("sync", errno);
  // Does not go through failAndRemove, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(PathError("close", path, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(PathError("rename", path, err));
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(PathError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status MakeDirs(const std::string& path, unsigned perm) {
  std::error_code ec;
  std::filesystem::path p(path);
  std::filesystem::path cur;
  for (const auto& part : p) {
    cur /= part;
    if (cur.string().empty()) continue;
    if (::mkdir(cur.c_str(), perm) != 0 && errno != EEXIST) {
      return std::unexpected(PathError("mkdir", cur.string(), errno));
    }
  }
  // mkdir reports EEXIST for a plain file too, so the finished path must still prove to be a
  // folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(PathError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(PathError("mkdir", path, ENOTDIR));
  return {};
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace stewdesk::base

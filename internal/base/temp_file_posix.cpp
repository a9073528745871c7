/*
 * Makes a uniquely named file that is filled under a temporary name and then renamed over its
 * target. Create opens it, Chmod and Write need the descriptor still open, and Close flushes it to
 * disk and gives the descriptor up. RenameTo and Remove work by path, so they can follow Close.
 * The destructor closes the descriptor but leaves the file on disk, so a caller that gives up must
 * call Remove.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal/base/random.h"
#include "internal/base/stale_temp.h"
#include "internal/base/temp_file.h"

namespace stewdesk::base {

struct TempFile::Impl {
  // -1 means closed; Close and Remove set it so that no descriptor is closed twice.
  int fd = -1;
};

TempFile::TempFile(std::unique_ptr<Impl> impl, std::string path, std::string shownAs)
    : impl_(std::move(impl)), path_(std::move(path)), shownAs_(std::move(shownAs)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile() {
  // A moved-from TempFile has a null impl_, hence the first test.
  if (impl_ && impl_->fd >= 0) ::close(impl_->fd);
}

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view pattern, std::string shownAs) {
  std::string prefix(pattern), suffix;
  // The random part replaces the last '*': "out-*.tmp" gives prefix "out-" and suffix ".tmp".
  // Without a '*' it goes at the end.
  if (size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = std::string(pattern.substr(0, star));
    suffix = std::string(pattern.substr(star + 1));
  }
  std::string base = dir.empty() ? "." : dir;
  // Leftovers of this pattern from writes that were killed go first.
  RemoveStaleTempFiles(base, pattern, 2 * kTempFileRandomBytes);
  for (int attempt = 0;; attempt++) {
    std::string path = base + "/" + prefix + RandomHex(kTempFileRandomBytes) + suffix;
    // O_EXCL makes the open fail on an existing name instead of reusing another writer's file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      auto impl = std::make_unique<Impl>();
      impl->fd = fd;
      return TempFile(std::move(impl), path, std::move(shownAs));
    }
    // Only a name clash is worth a new random name; after 101 tries it is reported like other
    // errors.
    if (errno == EEXIST && attempt < 100) continue;
    if (!shownAs.empty()) return std::unexpected(PathError("open", shownAs, errno));
    return std::unexpected(PathError("createtemp", base + "/" + std::string(pattern), errno));
  }
}

Status TempFile::Chmod(unsigned perm) {
  if (::fchmod(impl_->fd, perm) != 0) return std::unexpected(PathError("chmod", shown(), errno));
  return {};
}

Status TempFile::Write(std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    // write may take fewer bytes than asked, so the loop goes on from off.
    ssize_t n = ::write(impl_->fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PathError("write", shown(), errno));
    }
    off += static_cast<size_t>(n);
  }
  return {};
}

Status TempFile::Close() {
  if (impl_->fd < 0) return std::unexpected(PathError("close", shown(), EBADF));
  int fd = impl_->fd;
  // Cleared before the calls that can fail, so the destructor won't close the same number again.
  impl_->fd = -1;
  // EINVAL means the descriptor does not support syncing, which is not counted as a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    // close may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(PathError("sync", shown(), err));
  }
  if (::close(fd) != 0) return std::unexpected(PathError("close", shown(), errno));
  return {};
}

void TempFile::Remove() {
  if (impl_->fd >= 0) {
    ::close(impl_->fd);
    impl_->fd = -1;
  }
  ::unlink(path_.c_str());
}

Status TempFile::RenameTo(const std::string& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    if (!shownAs_.empty()) return std::unexpected(PathError("rename", shownAs_, errno));
    return Fail("rename " + path_ + " " + target + ": " + ErrnoText(errno));
  }
  return {};
}

}  // namespace stewdesk::base

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/base/file_image.h"

namespace stewdesk::base::detail {

Result<ReadOnlyFile> OpenReadOnly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(PathError("read", path, EISDIR));
  }
  return ReadOnlyFile{fd};
}

int64_t SizeOf(ReadOnlyFile f) {
  struct stat st;
  if (::fstat(static_cast<int>(f.handle), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

Result<size_t> ReadAt(ReadOnlyFile f, const std::string& path, int64_t offset, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(static_cast<int>(f.handle), buf + got, n - got,
                        static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PathError("read", path, errno));
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

void CloseReadOnly(ReadOnlyFile f) {
  if (f.handle >= 0) ::close(static_cast<int>(f.handle));
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

char* TakePages(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // Large pages where the system offers them on request: a replay image of
  // some hundred megabytes otherwise costs tens of thousands of page faults
  // to fill and as many pages to hand back, which took longer than reading
  // the file itself. Without them (or where refused) small pages serve.
  ::madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<char*>(p);
}

void ReturnPages(char* p, size_t bytes) { ::madvise(p, bytes, MADV_DONTNEED); }

void FreePages(char* p, size_t bytes) { ::munmap(p, bytes); }

}  // namespace stewdesk::base::detail

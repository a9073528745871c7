/*
 * Maps the telemetry object read-only on POSIX systems, either from shared memory or from the file
 * named by the override. A successful open yields a non-null view and a non-zero handle, even for
 * an empty object. The descriptor stays open beside the mapping because currentTelemetrySize asks
 * it for the object's present length before reads.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal/kvsdk/platform.h"
#include "internal/kvsdk/posix_names.h"

namespace stewdesk::kvsdk {
namespace {

// Mapped in place of an empty object, so that every read finds 0 bytes.
const unsigned char kEmptyView[1] = {0};

int fdOf(const MappedTelemetry& m) { return static_cast<int>(m.handle - 1); }

}  // namespace

base::Result<MappedTelemetry> openTelemetryMemory() {
  auto file = TelemetryFileOverride();
  const char* openCall = file ? "open" : "shm_open";
  // O_NONBLOCK: a FIFO put where the file should be must not block the
  // open; it is refused below as not a regular file.
  int fd = file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : ::shm_open(kShmObjectName, O_RDONLY, 0);
  if (fd < 0) {
    return base::Fail(std::string("not connected to Korvane (") + openCall + " failed: " + base::ErrnoText(errno) +
                      "). Open Korvane and load a .rpy replay first");
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the reason is saved first.
    int err = errno;
    ::close(fd);
    return base::Fail("mmap failed: " + base::ErrnoText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail("mmap failed: not a regular file");
  }
  MappedTelemetry m;
  // Shifted by one because 0 means closed while descriptor 0 is valid; fdOf undoes the shift.
  m.handle = fd + 1;
  m.size = static_cast<size_t>(st.st_size);
  // mmap rejects a zero length, so the static byte stands in and must never reach munmap.
  if (m.size == 0) {
    m.view = kEmptyView;
    return m;
  }
  void* p = ::mmap(nullptr, m.size, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int err = errno;
    ::close(fd);
    return base::Fail("mmap failed: " + base::ErrnoText(err));
  }
  m.view = static_cast<const unsigned char*>(p);
  return m;
}

void closeTelemetryMemory(MappedTelemetry& m) {
  if (m.view != nullptr) {
    if (m.view != kEmptyView) ::munmap(const_cast<unsigned char*>(m.view), m.size);
    m.view = nullptr;
    m.size = 0;
  }
  if (m.handle != 0) {
    ::close(fdOf(m));
    m.handle = 0;
  }
}

size_t currentTelemetrySize(const MappedTelemetry& m) {
  if (m.view == nullptr || m.handle == 0) return 0;
  struct stat st{};
  if (::fstat(fdOf(m), &st) != 0) return 0;
  // Growth lies outside the mapping: 4,096 bytes mapped and 8,192 now gives 4,096, while a shrink
  // to 1,000 gives 1,000.
  return std::min(m.size, static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
}

}  // namespace stewdesk::kvsdk

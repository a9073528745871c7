/*
 * Creates the shared telemetry memory and the datagram socket on Linux, and ties the lifetime of
 * both to their objects. Create fills the memory completely before marking it connected, and
 * Publish then rewrites the values under a rising tick. WaitForInput only sleeps until something
 * arrives; the commands are read by a later Drain. Signal handlers set one flag, so shutdown runs
 * through the main loop and the destructors that remove the file, object or socket.
 */
#include "tools/kvsim/sim_channels.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "internal/base/le32.h"
#include "internal/base/random.h"
#include "internal/kvsdk/posix_names.h"
#include "tools/kvsim/sim_window.h"

namespace stewdesk::kvsim {

// Empty, but it must be a complete type here so that the receiver's destructor can destroy its
// unique_ptr member.
struct BroadcastReceiver::Window {};

namespace {

// A signal handler may do very little, so it only sets this flag; volatile makes the loop read it
// afresh.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

}  // namespace

std::optional<std::string> BroadcastAddress() { return kvsdk::BroadcastSocketPath(); }

void InstallStopHandlers() {
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool StopRequested() { return gStop != 0; }

void WaitForInput(BroadcastReceiver& receiver, SimWindow* window, int timeoutMs) {
  // poll skips negative descriptors, so -1 stands for having no window. A signal also ends the
  // wait early.
  pollfd fds[2] = {{receiver.Fd(), POLLIN, 0}, {window != nullptr ? window->Fd() : -1, POLLIN, 0}};
  ::poll(fds, 2, timeoutMs);
}

base::Result<std::unique_ptr<TelemetryObject>> TelemetryObject::Create(const std::string& sessionText,
                                                                     const TelemetryValues& initial) {
  // Until mem_ is set the destructor does nothing, so the early returns below must clean up for
  // themselves.
  std::unique_ptr<TelemetryObject> t(new TelemetryObject());
  // Room to spare after the text, as the simulator reserves.
  t->layout_ = LayoutFor(sessionText.size() + 1 + 4096);
  auto file = kvsdk::TelemetryFileOverride();
  std::string openPath;
  int fd = -1;
  if (file) {
    t->isFile_ = true;
    t->name_ = *file;
    // The temporary file sits beside its target, which keeps the later rename on one file system.
    // O_EXCL makes a name clash an error instead of reusing the file.
    openPath = *file + ".tmp-" + base::RandomHex(6);
    fd = ::open(openPath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(base::PathError("open", openPath, errno));
  } else {
    t->name_ = kvsdk::kShmObjectName;
    fd = ::shm_open(kvsdk::kShmObjectName, O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (fd < 0) return base::Fail("shm_open failed: " + base::ErrnoText(errno));
  }
  auto fail = [&](const std::string& what) {
    // Saved first, because close and unlink may change errno.
    int err = errno;
    ::close(fd);
    if (t->isFile_) ::unlink(openPath.c_str());
    else ::shm_unlink(kvsdk::kShmObjectName);
    return base::Fail(what + " failed: " + base::ErrnoText(err));
  };
  if (::ftruncate(fd, static_cast<off_t>(t->layout_.totalSize)) != 0) return fail("ftruncate");
  void* p = ::mmap(nullptr, t->layout_.totalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail("mmap");
  ::close(fd);
  // The mapping stays valid after its descriptor is closed.
  t->mem_ = static_cast<unsigned char*>(p);
  // Connected only once the first values are in place.
  WriteInitialImage(t->mem_, t->layout_, false, sessionText);
  PublishValues(t->mem_, t->layout_, t->tick_, initial);
  SetConnected(t->mem_, true);
  // The rename puts the finished file in place in one step. On failure mem_ is cleared, so the
  // destructor neither unmaps twice nor deletes a file at name_ that this object did not put
  // there.
  if (t->isFile_ && ::rename(openPath.c_str(), t->name_.c_str()) != 0) {
    int err = errno;
    ::munmap(t->mem_, t->layout_.totalSize);
    t->mem_ = nullptr;
    ::unlink(openPath.c_str());
    return std::unexpected(base::PathError("rename", t->name_, err));
  }
  return t;
}

TelemetryObject::~TelemetryObject() {
  if (mem_ == nullptr) return;
  // Unlinking removes only the name. Readers that still have the memory mapped learn of the end
  // through this flag.
  SetConnected(mem_, false);
  ::munmap(mem_, layout_.totalSize);
  if (isFile_) ::unlink(name_.c_str());
  else ::shm_unlink(name_.c_str());
}

// The tick is raised before use: Create published tick 1, so the first call here publishes 2.
void TelemetryObject::Publish(const TelemetryValues& v) { PublishValues(mem_, layout_, ++tick_, v); }

base::Result<std::unique_ptr<BroadcastReceiver>> BroadcastReceiver::Bind(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An equal size is refused too, since the last byte is kept for the terminating zero that addr{}
  // supplies.
  if (path.size() >= sizeof(addr.sun_path)) return base::Fail("broadcast socket path too long: " + path);
  std::memcpy(addr.sun_path, path.data(), path.size());
  struct stat st{};
  // lstat looks at the entry itself, so a symbolic link is refused rather than followed.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return base::Fail("bind " + path + ": exists and is not a socket");
    ::unlink(path.c_str());
  }
  std::unique_ptr<BroadcastReceiver> r(new BroadcastReceiver());
  r->fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (r->fd_ < 0) return base::Fail("socket failed: " + base::ErrnoText(errno));
  if (::bind(r->fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return std::unexpected(base::PathError("bind", path, errno));
  }
  // Set only after bind succeeds, so that a failed Bind does not unlink a path it does not own.
  r->path_ = path;
  return r;
}

BroadcastReceiver::~BroadcastReceiver() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::vector<ReceivedCommand> BroadcastReceiver::Drain() {
  std::vector<ReceivedCommand> out;
  for (;;) {
    // Larger than a command on purpose: with an 8-byte buffer a longer datagram would be cut to 8
    // bytes and pass the length check.
    unsigned char buf[64];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // The socket is non-blocking, so an empty queue gives an error here and ends the loop.
    if (n < 0) break;
    if (n != 8) continue;
    // Bytes 01 00 00 00 02 00 00 00 give wParam 1 and lParam 2.
    out.push_back(ReceivedCommand{base::GetLE32(buf), base::GetLE32(buf + 4)});
  }
  return out;
}

}  // namespace stewdesk::kvsim

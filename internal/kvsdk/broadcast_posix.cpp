#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/base/le32.h"
#include "internal/kvsdk/platform.h"
#include "internal/kvsdk/posix_names.h"

namespace stewdesk::kvsdk {
namespace {

// The number a registered message gets; any non-zero value will do, the
// socket address is what reaches the simulator.
constexpr uint32_t kRegisteredMessageID = 0xC0DE;

}  // namespace

BroadcastChannel registerBroadcastMessage() {
  auto path = BroadcastSocketPath();
  if (!path) return {};
  return BroadcastChannel{kRegisteredMessageID, *path};
}

base::Status sendBroadcastMessage(const BroadcastChannel& ch, uint32_t wParam, uint32_t lParam) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (ch.address.size() >= sizeof(addr.sun_path)) return base::Fail("sendto failed: socket path too long");
  std::memcpy(addr.sun_path, ch.address.data(), ch.address.size());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail("sendto failed: " + base::ErrnoText(errno));
  unsigned char msg[8];
  base::PutLE32(msg, wParam);
  base::PutLE32(msg + 4, lParam);
  ssize_t n = ::sendto(fd, msg, sizeof msg, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                       sizeof addr);
  int err = errno;
  ::close(fd);
  if (n == static_cast<ssize_t>(sizeof msg)) return {};
  // Nobody listening: a broadcast that no simulator window receives.
  if (n < 0 && (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR)) return {};
  return base::Fail("sendto failed: " + base::ErrnoText(n < 0 ? err : EMSGSIZE));
}

}  // namespace stewdesk::kvsdk

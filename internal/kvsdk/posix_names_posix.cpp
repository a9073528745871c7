/*
 * Works out the telemetry file and broadcast socket path from environment variables, with
 * fallbacks for the socket.
 */
#include <sys/un.h>
#include <unistd.h>

#include "internal/base/os.h"
#include "internal/kvsdk/posix_names.h"

namespace stewdesk::kvsdk {
namespace {

std::optional<std::string> nonEmptyEnv(const char* name) {
  auto v = base::GetEnv(name);
  // A variable set to nothing counts as unset, so the next fallback applies.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> TelemetryFileOverride() { return nonEmptyEnv("STEWDESK_KVSDK_SHM"); }

std::optional<std::string> BroadcastSocketPath() {
  std::string path;
  if (auto v = nonEmptyEnv("STEWDESK_KVSDK_BROADCAST")) {
    path = *v;
  } else if (auto run = nonEmptyEnv("XDG_RUNTIME_DIR")) {
    path = *run + "/KVSDK_BROADCASTMSG";
  } else {
    path = "/tmp/KVSDK_BROADCASTMSG-" + std::to_string(::getuid());
  }
  // An equal length is refused too, leaving room for the terminating NUL.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
  return path;
}

}  // namespace stewdesk::kvsdk

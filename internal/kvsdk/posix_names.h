// Where the Linux stand-ins of the simulator's channels live; the client
// and the stand-in simulator (tools/kvsim) both use these rules.
#pragma once

#include <optional>
#include <string>

namespace stewdesk::kvsdk {

// The shared-memory object name used when STEWDESK_KVSDK_SHM is unset.
inline constexpr char kShmObjectName[] = "/KVSDKMemMapFileName";
// STEWDESK_KVSDK_SHM: a regular file mapped instead of the object.
std::optional<std::string> TelemetryFileOverride();

// The datagram socket address of the broadcast message:
// $STEWDESK_KVSDK_BROADCAST, else $XDG_RUNTIME_DIR/KVSDK_BROADCASTMSG, else
// /tmp/KVSDK_BROADCASTMSG-<uid>; nullopt when the path does not fit a
// socket address.
std::optional<std::string> BroadcastSocketPath();

}  // namespace stewdesk::kvsdk

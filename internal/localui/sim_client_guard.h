// The Studio's per-request sim link client: the one the package build uses
// too (kvsdk/started_client.h), started by the handler and shut down on
// every way out once started.
#pragma once

#include "internal/kvsdk/started_client.h"

namespace stewdesk::localui {

using StartedClient = kvsdk::StartedClient;

}  // namespace stewdesk::localui

// The Studio's update check and install. The page names the service
// address in these requests, so update traffic is pinned to the one
// address the program is configured with: a page can never make it fetch
// and install an executable from a server of its choosing.
#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/localui/reply.h"
#include "internal/updater/self_update.h"
#include "internal/serviceclient/http_transport.h"

namespace stewdesk::localui {

// The first that is not blank, trimmed and without trailing "/": the
// server's address override, "STEWDESK_WORKER_URL", the built-in service
// address, the saved session's address (sessionPath, else the default
// session file); else empty.
std::string pinnedWorkerURL(const std::string& configuredURL, const std::string& sessionPath);

// The base address for a requested one: empty (no update service) when
// nothing is pinned and nothing requested; the pinned base when the
// request is blank or names the same scheme, host and path; otherwise
// "update checks must use the configured worker server".
base::Result<std::string> resolvePinnedUpdateURL(const std::string& pinned, const std::string& requested);

struct UpdateEnv {
  std::shared_ptr<serviceclient::Transport> HTTP;  // null: the real transport
  std::optional<updater::PublicKey> PublicKey;  // tests: a throwaway signer
  std::string ExecutablePath;                   // empty: the running program
  std::string CurrentVersion;                   // empty: this build's version
};

// "GET /api/update/check" and "POST /api/update/apply" once the base is
// resolved.
Reply updateCheck(const serviceclient::Context& ctx, const std::string& base, const UpdateEnv& env);
Reply updateApply(const serviceclient::Context& ctx, const std::string& base, bool force, const UpdateEnv& env);

}  // namespace stewdesk::localui

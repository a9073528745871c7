// The Studio's update check and install. The page names the service
// address in these requests, so update traffic is pinned to the one
// address the active environment resolves to (its effective address, as
// every other request of the Studio uses it): a page can never make it
// fetch and install an executable from a server of its choosing.
#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"
#include "internal/localui/replies.h"
#include "internal/updater/self_update.h"
#include "internal/serviceclient/http_transport.h"

namespace stewdesk::localui {

// The active environment's effective address (its own, the shared one,
// STEWDESK_WORKER_URL or the built-in one, with the server's override
// applied), trimmed and without trailing "/"; when that is blank, the
// address of the environment's saved session; else empty.
std::string pinnedWorkerURL(const envprofile::Profile& active);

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
Reply updateCheck(const base::CancelToken& ctx, const std::string& base, const UpdateEnv& env);
Reply updateApply(const base::CancelToken& ctx, const std::string& base, bool force, const UpdateEnv& env);

}  // namespace stewdesk::localui

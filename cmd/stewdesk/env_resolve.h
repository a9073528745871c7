// The shared first steps of the commands that use an environment or the
// service: which profile, which origin, which token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"
#include "internal/serviceclient/client.h"

namespace stewdesk::cmd {

struct ResolvedEnv {
  envprofile::Store store;
  // The profile with WorkerURL and SessionPath replaced by the effective
  // ones for its environment.
  envprofile::Profile profile;
};

// Loads profiles.json (any load error silently means the built-in store),
// takes the name (blank = the active one) and fails with "invalid --env
// %q (expected one of: alpha, beta, ...)" for an unknown name. vars are
// the environment variables read at start.
base::Result<ResolvedEnv> resolveEnvProfile(std::string_view env, const envprofile::EnvVars& vars);

// A flag's value without white space at both ends, or fallback when that
// leaves nothing (how --worker-url and --session-file override a profile).
std::string flagOr(std::string_view flag, const std::string& fallback);

struct SignedInClient {
  serviceclient::Client client;  // KorvaneEnv set; the service checked to serve it
  envprofile::Profile profile;
};

// A client for the environment's origin (override wins when not blank)
// with the token that belongs to that origin: STEWDESK_TOKEN only when
// STEWDESK_WORKER_URL names the same origin, else the saved session's token
// only when the session was issued by that origin. The transport is for
// tests; null means a real one.
base::Result<SignedInClient> setupClientFromEnv(std::string_view env, std::string_view workerURLOverride,
                                                const envprofile::EnvVars& vars,
                                                std::shared_ptr<serviceclient::Transport> transport = nullptr);

// The "--env" flag's description.
std::string envFlagUsage();

}  // namespace stewdesk::cmd

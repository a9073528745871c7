// Changing one environment's settings in a store: the one edit that `env
// use`, `env set` and the Studio's environment drawer all make.
#pragma once

#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"

namespace stewdesk::envprofile {

// Which address a change of "worker_url" sets: the environment's own, or
// the shared one that every environment without its own follows.
enum class AddressTarget { kOwn, kShared };

// An absent field leaves its setting as it is; an empty text is a value
// (an empty address removes it, so the next one in precedence applies).
struct ProfileChange {
  std::optional<std::string> Active;     // an environment name to make active
  std::optional<std::string> WorkerURL;  // checked with ValidateWorkerURL
  AddressTarget Target = AddressTarget::kOwn;
  std::optional<std::string> SetupsDir, TelemetryDir, ReplayDir;  // trimmed
};

// Applies the change to env's profile (a canonical name) and, when given,
// makes Active the active environment. Nothing changes on an error: the
// ValidateWorkerURL messages, or "unknown environment %q" for Active.
base::Status ApplyProfileChange(Store& store, const std::string& env, const ProfileChange& c, const EnvVars& vars);

}  // namespace stewdesk::envprofile

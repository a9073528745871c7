// profiles.json: read over the defaults, written as the differences from
// them (so later changes of the defaults and of the environment variables
// still take effect). Owner-only: folder 0700, file 0600.
#pragma once

#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"

namespace stewdesk::envprofile {

struct LoadResult {
  Store store;  // always complete and usable
  // The first problem met. A read or parse error comes with the default
  // store; an invalid address (error kind InvalidWorkerURL) with the file's
  // other settings applied and only the bad address left at its default.
  std::optional<base::Error> err;
};

// An empty path means DefaultProfilesPath(). A missing file is no error.
LoadResult LoadStore(const std::string& path, const EnvVars& vars);

// Writes the differences from the defaults through "profiles-*.json.tmp".
// On failure the old file stays unchanged and the temporary file removed.
base::Status SaveStore(const std::string& path, const Store* store, const EnvVars& vars);

}  // namespace stewdesk::envprofile

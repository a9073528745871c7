// The JSON record of a profile, shared by its writer (profile.cpp) and the
// profiles file (store_file.cpp).
#pragma once

#include "internal/base/json_record.h"
#include "internal/envprofile/profile.h"

namespace stewdesk::envprofile {

inline constexpr auto kProfileRecord = base::Record<Profile>(
    "Profile", base::Field<&Profile::Name>("name"), base::Field<&Profile::WorkerURL>("worker_url"),
    base::Field<&Profile::SetupsDir>("setups_dir"), base::Field<&Profile::TelemetryDir>("telemetry_dir"),
    base::Field<&Profile::ReplayDir>("replay_dir"), base::Field<&Profile::SessionPath>("session_path"));

}  // namespace stewdesk::envprofile

// Writing a plan's three files (shot_list.json, dossier.md, telemetry.csv)
// into a folder, as the plan command and the package render do.
#pragma once

#include <string>

#include "internal/base/error.h"
#include "internal/protest/plan.h"

namespace stewdesk::protest {

// Writes the files into dir (which must exist), each atomically with
// kPackageFilePerm; shot_list.json is indented JSON without a final line
// break. The first failure is returned with the file system's message;
// files written before it stay.
base::Status WritePlanFiles(const std::string& dir, const Plan& plan);

}  // namespace stewdesk::protest

/*
 * Writes a plan's shot list, dossier and telemetry into an existing folder under their fixed
 * names.
 */
#include "internal/protest/plan_files.h"

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"

namespace stewdesk::protest {

base::Status WritePlanFiles(const std::string& dir, const Plan& plan) {
  const std::filesystem::path base = base::PathFromUTF8(dir);
  // All three contents are ready before the first write, and the array's order decides which files
  // already exist when a later write fails.
  const std::pair<std::string_view, std::string> files[] = {
      {kShotListFile, base::MarshalForFile(ShotListToJson(plan.List))},
      {kDossierFile, plan.DossierMarkdown},
      {kTelemetryFile, plan.TelemetryCSV},
  };
  for (const auto& [name, data] : files) {
    if (auto st = base::WriteFileAtomic(base::PathToUTF8(base / name), data, kPackageFilePerm); !st) return st;
  }
  return {};
}

}  // namespace stewdesk::protest

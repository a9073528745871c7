#include "internal/protest/plan_files.h"

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/protest/layout.h"

namespace stewdesk::protest {

base::Status WritePlanFiles(const std::string& dir, const Plan& plan) {
  const std::filesystem::path base(dir);
  const std::pair<std::string_view, std::string> files[] = {
      {kShotListFile, base::MarshalForFile(ShotListToJson(plan.List))},
      {kDossierFile, plan.DossierMarkdown},
      {kTelemetryFile, plan.TelemetryCSV},
  };
  for (const auto& [name, data] : files) {
    if (auto st = base::WriteFileAtomic((base / name).string(), data, kPackageFilePerm); !st) return st;
  }
  return {};
}

}  // namespace stewdesk::protest

#include "internal/protest/plan.h"

#include <string>

#include "cmd/stewdesk/commands.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/protest/layout.h"
#include "internal/protest/plan_files.h"
#include "internal/protest/violation.h"

namespace stewdesk::cmd {

// plan --replay <file.rpy> [--out dir] [--violation type] [--accused-car-idx n]
// [--description text]: plans the protest for the replay and writes
// shot_list.json, dossier.md and telemetry.csv into the output folder. The
// window is chosen automatically, every shot of the violation's set is
// planned and nothing is recorded.
base::Status RunPlan(const Args& args, IO& io) {
  base::FlagSet fs("plan", &io.err);
  std::string* replayPath = fs.String("replay", "", "path to .rpy file");
  std::string* outDir = fs.String("out", std::string(protest::kDefaultPlanDir), "output directory");
  std::string* violation = fs.String("violation", std::string(protest::kUnsafeRejoin), "violation type");
  // Any negative index (the default -1) leaves the choice to the planner;
  // an index of 0 or more must be a car of the replay (AssemblePlan checks).
  int64_t* accused = fs.Int("accused-car-idx", -1, "accused car_idx");
  std::string* description = fs.String("description", "", "protest narrative");
  if (auto st = fs.Parse(args); !st) return st;
  if (replayPath->empty()) return base::Fail("--replay is required");

  protest::ProtestDraft draft;
  draft.ReplayPath = *replayPath;
  if (*accused >= 0) draft.AccusedCarIdx = *accused;
  draft.ViolationType = *violation;
  draft.Description = *description;

  auto plan = protest::AssemblePlan(draft.ReplayPath, draft);
  if (!plan) return std::unexpected(plan.error());
  if (auto st = base::MakeDirs(*outDir, protest::kPackageDirPerm); !st) return st;
  if (auto st = protest::WritePlanFiles(*outDir, *plan); !st) return st;
  io.out << "Planned " << plan->List.Shots.size() << " shots -> " << *outDir << "\n";
  return {};
}

}  // namespace stewdesk::cmd

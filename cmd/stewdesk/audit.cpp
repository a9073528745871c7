#include <string>

#include "cmd/stewdesk/commands.h"
#include "internal/audit/report.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"

namespace stewdesk::cmd {

// audit [--replay] <file.rpy>: decodes the replay, runs the incident
// detectors and prints the audit report as indented JSON.
base::Status RunAudit(const Args& args, IO& io) {
  base::FlagSet fs("audit", &io.err);
  std::string* replayPath = fs.String("replay", "", "path to .rpy file");
  if (auto st = fs.Parse(args); !st) return st;
  std::string path = *replayPath;
  if (path.empty() && !fs.Args().empty()) path = fs.Args().front();
  if (path.empty()) return base::Fail("--replay is required");

  auto result = audit::AuditReplay(path);
  if (!result) return std::unexpected(result.error());
  io.out << base::MarshalForOutput(audit::ReplayAuditJson(result->Audit));
  return {};
}

}  // namespace stewdesk::cmd

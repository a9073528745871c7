/*
 * Reads a package folder, runs the checks of the chosen evidence profile on it and writes package
 * and report into one archive. Bad flags, an unknown profile or an unreadable package end the
 * command before WriteExport is called with the output path. Failed checks do not stop the export:
 * they are only counted in the closing line, and the command still succeeds.
 */
#include "internal/steward/export.h"

#include <string>

#include "cmd/stewdesk/commands.h"
#include "internal/base/flags.h"
#include "internal/steward/read_evidence.h"

namespace stewdesk::cmd {

// export --package DIR --out FILE.zip [--profile NAME]: writes the archive
// for a league's form (clips, stills, mashup, dossier, telemetry and
// report.txt with the check result and every file's SHA-256).
base::Status RunExport(const Args& args, IO& io) {
  base::FlagSet fs("export", &io.err);
  std::string* packageDir = fs.String("package", "", "package folder to export");
  std::string* outPath = fs.String("out", "", "archive to write (FILE.zip)");
  std::string* profileName = fs.String("profile", std::string(steward::kStandardProfile),
                                       "evidence profile the report checks against");
  if (auto st = fs.Parse(args); !st) return st;
  if (packageDir->empty() || outPath->empty()) return UsageError(io, fs, "--package and --out are required");
  auto profile = ChooseEvidenceProfile(*profileName, io, fs);
  if (!profile) return std::unexpected(profile.error());
  auto pc = steward::ReadPackage(*packageDir);
  if (!pc) return std::unexpected(pc.error());
  // One report serves both the archive and the closing line, so the count printed comes from the
  // same results that were exported.
  const steward::CheckReport report = steward::RunChecks(*profile, pc->Facts, io.clock.Now());
  auto entries = steward::WriteExport(*pc, report, *outPath);
  if (!entries) return base::FailWrap("export", entries.error());
  const size_t failed = steward::FailedChecks(report);
  io.out << "Exported " << entries->size() << " files -> " << *outPath << " (profile " << report.Profile << ": "
         << (failed == 0 ? std::string("all checks passed") : std::to_string(failed) + " failed, see report.txt")
         << ")\n";
  return {};
}

}  // namespace stewdesk::cmd

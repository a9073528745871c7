/*
 * Judges a recorded package, or a plan not yet recorded, against a named evidence profile and
 * prints the result as text or JSON. The flags are settled first, then the profile, and then
 * either source is turned into the same Evidence, so RunChecks works alike for both. Wrong usage,
 * an unknown profile included, asks for status 2, while unreadable input and a failed check end
 * with 1.
 */
#include "internal/steward/checks.h"

#include <string>

#include "cmd/stewdesk/commands.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"
#include "internal/protest/shot_list.h"
#include "internal/steward/read_evidence.h"

namespace stewdesk::cmd {

// Prints the message and the usage itself; the returned error carries the exit status for the
// caller to pass on unchanged.
base::Status UsageError(IO& io, const base::FlagSet& fs, const std::string& message) {
  io.err << "ERROR: " << message << "\n" << fs.Usage();
  io.err.flush();
  return base::FailWith(message, base::ExitRequest(2));
}

// A profile file that cannot be loaded is an ordinary error even when a built-in profile is asked
// for, because loading comes before the lookup. An unknown name is a usage error.
base::Result<steward::EvidenceProfile> ChooseEvidenceProfile(const std::string& name, IO& io, const base::FlagSet& fs) {
  auto profiles = steward::LoadEvidenceProfiles(steward::DefaultEvidenceProfilesPath());
  if (!profiles) return std::unexpected(profiles.error());
  auto profile = steward::FindProfile(*profiles, name);
  if (!profile) {
    return std::unexpected(UsageError(io, fs, profile.error().message).error());
  }
  return profile;
}

// check --package DIR | --plan DIR [--profile NAME] [--json]: checks a
// package (or a plan before anything is recorded) against what stewards
// ask for; status 0 when no check fails, 1 when one does.
base::Status RunCheck(const Args& args, IO& io) {
  base::FlagSet fs("check", &io.err);
  std::string* packageDir = fs.String("package", "", "package folder to check");
  std::string* planDir = fs.String("plan", "", "plan folder written by stewdesk plan, checked before recording");
  std::string* profileName = fs.String("profile", std::string(steward::kStandardProfile),
                                       "evidence profile: standard, quick or one of evidence_profiles.json");
  bool* asJSON = fs.Bool("json", false, "print the result as JSON");
  if (auto st = fs.Parse(args); !st) return st;
  // The two are equal when both folders are given and when neither is, so one test refuses both
  // cases.
  if (packageDir->empty() == planDir->empty()) return UsageError(io, fs, "give either --package DIR or --plan DIR");
  if (!fs.Args().empty()) return UsageError(io, fs, "unexpected argument \"" + fs.Args().front() + "\"");

  auto profile = ChooseEvidenceProfile(*profileName, io, fs);
  if (!profile) return std::unexpected(profile.error());

  steward::Evidence ev;
  if (!packageDir->empty()) {
    auto pc = steward::ReadPackage(*packageDir);
    if (!pc) return std::unexpected(pc.error());
    ev = std::move(pc->Facts);
  } else {
    // Built through the UTF-8 helpers so that folder names outside ASCII work on Windows too.
    const std::string path =
        base::PathToUTF8(base::PathFromUTF8(*planDir) / std::string(protest::kShotListFile));
    auto text = base::ReadFile(path);
    if (!text) return std::unexpected(text.error());
    auto list = protest::ParseShotList(*text);
    if (!list) return base::FailWrap("decode " + path, list.error());
    ev = steward::EvidenceFromShotList(*list);
  }
  const steward::CheckReport report = steward::RunChecks(*profile, ev, io.clock.Now());
  io.out << (*asJSON ? base::MarshalForOutput(steward::ReportToJson(report)) : steward::ReportText(report));
  io.out.flush();
  // The report on standard output already says what failed, so this error serves to set the
  // status.
  if (!report.Ok) return base::FailWith("a steward check failed", base::ExitRequest(1));
  return {};
}

}  // namespace stewdesk::cmd

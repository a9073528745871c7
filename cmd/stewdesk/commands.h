// The command-line commands: one entry operation per command, each in its
// own source file, reached through the dispatch table.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/base/terminal.h"
#include "internal/base/flags.h"
#include "internal/capture/runner.h"
#include "internal/envprofile/env_vars.h"
#include "internal/steward/profile.h"

namespace stewdesk::cmd {

using Args = std::vector<std::string>;

// What a command works with besides its arguments: where it writes
// (results to out, warnings and errors to err), the terminal err may be
// shown on, the clock, what runs child processes (ffmpeg) and the
// environment variables that name service addresses and a token, read
// once when the IO is made (in main, at start). main passes the real
// ones; tests may pass their own.
struct IO {
  std::ostream& out;
  std::ostream& err;
  const base::Terminal& terminal = base::RealTerminal();
  const base::Clock& clock = base::RealClock();
  capture::ProcessRunner& runner = capture::RealProcessRunner();
  envprofile::EnvVars env = envprofile::ReadEnvVars();
};

using CommandFn = base::Status (*)(const Args& args, IO& io);

struct Command {
  std::string_view name;
  CommandFn run;
  std::string_view summary;  // one line of "stewdesk -h"
};

// In the order of the usage line.
const std::vector<Command>& CommandTable();
// "Usage: stewdesk <serve|audit|...> [flags]", the names from the table.
std::string UsageLine();
// What "stewdesk -h" prints: the usage line and one line per command.
std::string CommandListHelp();

// Runs the program for the arguments after the program name and returns
// the process exit status.
int Dispatch(const Args& args, IO& io);

base::Status RunServe(const Args& args, IO& io);
base::Status RunAudit(const Args& args, IO& io);
base::Status RunPlan(const Args& args, IO& io);
base::Status RunSimInspect(const Args& args, IO& io);
base::Status RunCapture(const Args& args, IO& io);
base::Status RunSubmit(const Args& args, IO& io);
base::Status RunLogin(const Args& args, IO& io);
base::Status RunLogout(const Args& args, IO& io);
base::Status RunEnv(const Args& args, IO& io);
base::Status RunSetups(const Args& args, IO& io);
base::Status RunUpdate(const Args& args, IO& io);
base::Status RunVersion(const Args& args, IO& io);
base::Status RunCheck(const Args& args, IO& io);
base::Status RunExport(const Args& args, IO& io);

// A usage error of the check and export commands: "ERROR: <message>" and
// the options of fs on io.err, and the request to end with status 2.
base::Status UsageError(IO& io, const base::FlagSet& fs, const std::string& message);

// The evidence profile of that name from the built-in ones and the user's
// evidence_profiles.json; an unknown name is a usage error (reported on
// io.err, status 2), a bad profiles file an error.
base::Result<steward::EvidenceProfile> ChooseEvidenceProfile(const std::string& name, IO& io,
                                                            const base::FlagSet& fs);

}  // namespace stewdesk::cmd

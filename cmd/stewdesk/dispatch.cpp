/*
 * Maps the first argument to an entry of one static command table, runs that entry and turns its
 * Status into the process exit status. The usage line and the command list are built from the same
 * table, so a new entry shows up in both. Dispatch is the one place that prints the final error
 * line.
 */
#include <algorithm>
#include <new>
#include <ostream>
#include <string>

#include "cmd/stewdesk/commands.h"
#include "internal/base/flags.h"
#include "internal/updater/cleanup.h"

namespace stewdesk::cmd {

const std::vector<Command>& CommandTable() {
  // Static, so the table is built once and the entry pointer Dispatch keeps stays valid after the
  // lookup loop.
  static const std::vector<Command> table = {
      {"serve", RunServe, "start the Studio web page on 127.0.0.1 (the default command)"},
      {"audit", RunAudit, "decode a replay, run the incident detectors and print the audit report as JSON"},
      {"plan", RunPlan, "plan a protest from a replay: incident window, shot list, dossier, telemetry table"},
      {"check", RunCheck, "check a protest package or plan against what stewards ask for"},
      {"export", RunExport, "write a package as one archive for a league's protest form"},
      {"sim-inspect", RunSimInspect, "print a snapshot of the running simulator as JSON"},
      {"capture", RunCapture, "play a shot list in the simulator and record clips and stills with ffmpeg"},
      {"submit", RunSubmit, "upload a protest package to the protest service and submit it"},
      {"login", RunLogin, "redeem a one-time code and save the sign-in session"},
      {"logout", RunLogout, "end the sign-in session and delete the saved session"},
      {"env", RunEnv, "list, choose and edit environment profiles"},
      {"setups", RunSetups, "list, upload, compare, share and install car setups"},
      {"update", RunUpdate, "check for a newer signed release and install it"},
      {"version", RunVersion, "print the program's name and version"},
  };
  return table;
}

std::string UsageLine() {
  std::string names;
  for (const auto& c : CommandTable()) names += (names.empty() ? "" : "|") + std::string(c.name);
  return "Usage: stewdesk <" + names + "> [flags]";
}

std::string CommandListHelp() {
  std::string out = UsageLine() + "\n\nCommands:\n";
  for (const auto& c : CommandTable()) {
    std::string name(c.name);
    // Pads names to a 13-column field but keeps at least two spaces: "env" grows from 3 to 13,
    // while a 12-letter name would get 14.
    name.resize(std::max<size_t>(name.size() + 2, 13), ' ');
    out += "  " + name + std::string(c.summary) + "\n";
  }
  out += "\nRun \"stewdesk <command> -h\" for the options of a command.\n";
  return out;
}

int Dispatch(const Args& args, IO& io) {
  // Runs before the arguments are looked at, so even a help request or an unknown command clears
  // update leftovers.
  updater::CleanupOldBinary();

  // Help for the program as a whole; "serve -h" is the Studio's options.
  if (!args.empty() && base::IsHelpArg(args[0])) {
    io.err << CommandListHelp();
    io.err.flush();
    return 0;
  }
  std::string name = "serve";
  Args rest = args;
  // A leading flag keeps "serve" and stays in rest as its option. An empty first argument is not a
  // flag: it becomes the name "", matches nothing and ends with status 2.
  if (!args.empty() && !args[0].starts_with('-')) {
    name = args[0];
    rest.assign(args.begin() + 1, args.end());
  }
  const Command* found = nullptr;
  for (const auto& c : CommandTable()) {
    if (c.name == name) found = &c;
  }
  if (!found) {
    io.err << UsageLine() << "\n";
    io.err.flush();
    return 2;
  }
  base::Status st;
  // The last line of defence: running out of memory anywhere ends the
  // command with an error line like any other failure, not an abort.
  try {
    st = found->run(rest, io);
  } catch (const std::bad_alloc&) {
    st = base::Fail(name + ": out of memory");
  }
  // Results are flushed before any error line is written, which keeps the two in order when both
  // streams go to the same place.
  io.out.flush();
  if (st) return 0;
  // An ExitRequest carries its own status and gets no "ERROR:" line here; UsageError, for one, has
  // already printed its message.
  if (const auto* exit = base::As<base::ExitRequest>(st.error())) return exit->code;
  io.err << "ERROR: " << st.error().message << "\n";
  io.err.flush();
  return 1;
}

}  // namespace stewdesk::cmd

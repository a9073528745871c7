#include <new>
#include <ostream>

#include "cmd/stewdesk/commands.h"
#include "internal/updater/cleanup.h"

namespace stewdesk::cmd {

const char kUsageLine[] =
    "Usage: stewdesk <serve|audit|plan|sim-inspect|capture|submit|login|logout|env|setups|update|version> "
    "[flags]";

const std::vector<Command>& CommandTable() {
  static const std::vector<Command> table = {
      {"serve", RunServe},   {"audit", RunAudit},   {"plan", RunPlan},       {"sim-inspect", RunSimInspect},
      {"capture", RunCapture}, {"submit", RunSubmit}, {"login", RunLogin},     {"logout", RunLogout},
      {"env", RunEnv},       {"setups", RunSetups}, {"update", RunUpdate},   {"version", RunVersion},
  };
  return table;
}

base::Status NotAvailable(std::string_view name) {
  return base::Fail(std::string(name) + " is not available in this build yet");
}

int Dispatch(const Args& args, IO& io) {
  updater::CleanupOldBinary();

  std::string name = "serve";
  Args rest = args;
  if (!args.empty() && !args[0].starts_with('-')) {
    name = args[0];
    rest.assign(args.begin() + 1, args.end());
  }
  const Command* found = nullptr;
  for (const auto& c : CommandTable()) {
    if (c.name == name) found = &c;
  }
  if (!found) {
    io.err << kUsageLine << "\n";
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
  io.out.flush();
  if (st) return 0;
  if (const auto* exit = base::As<base::ExitRequest>(st.error())) return exit->code;
  io.err << "ERROR: " << st.error().message << "\n";
  io.err.flush();
  return 1;
}

}  // namespace stewdesk::cmd

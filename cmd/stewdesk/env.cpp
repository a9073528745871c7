// env: list the environment profiles, choose the active one, change one.
#include <map>
#include <optional>
#include <ostream>

#include "cmd/stewdesk/commands.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/store_file.h"
#include "internal/envprofile/store_edit.h"
#include "internal/envprofile/worker_url.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::cmd {
namespace {

// The store to edit. A file that cannot be read or parsed stops the edit
// (saving the defaults over it would lose every setting it holds); an
// invalid address in it only drops that address, as loading already did.
base::Result<envprofile::Store> storeForEdit(IO& io) {
  auto loaded = envprofile::LoadStore("", io.env);
  if (!loaded.err) return std::move(loaded.store);
  if (!base::As<envprofile::InvalidWorkerURL>(*loaded.err)) return std::unexpected(*loaded.err);
  io.err << "warning: " << loaded.err->message << " (the invalid address is not kept)\n";
  return std::move(loaded.store);
}

std::string envHelp() {
  std::string names = envprofile::JoinEnvs("|");
  return "Usage: stewdesk env [list | use <" + names + "> | set <" + names + "> [flags]]\n" +
         "  list        print every profile with its sign-in state (the default)\n"
         "  use NAME    make NAME the active environment\n"
         "  set NAME    change NAME's worker URL or folders (\"stewdesk env set NAME -h\" lists the flags)\n";
}

base::Status envList(IO& io) {
  auto loaded = envprofile::LoadStore("", io.env);
  envprofile::Store store = loaded.err ? envprofile::DefaultStore(io.env) : std::move(loaded.store);
  std::map<std::string, base::Json> rows;  // sorted by name
  for (auto name : envprofile::KnownEnvs) {
    envprofile::Profile p = envprofile::StoredProfile(store, name, io.env);
    // "authenticated": the profile's own session file holds a session with
    // a token (a file that cannot be read counts as none). Whether that
    // session serves the address a command would use is the command's
    // check; "session_worker_url" shows the address it was issued by, so a
    // session for another address can be seen here.
    auto loaded = serviceclient::LoadSession(p.SessionPath);
    const serviceclient::Session* session = loaded && *loaded && !(*loaded)->Token.empty() ? &**loaded : nullptr;
    base::Json row = base::Json::MakeObject();
    row.Add("authenticated", base::Json::Bool(session != nullptr));
    row.Add("replay_dir", base::Json::Str(p.ReplayDir));
    row.Add("session_worker_url", base::Json::Str(session ? session->WorkerURL : ""));
    row.Add("setups_dir", base::Json::Str(p.SetupsDir));
    row.Add("telemetry_dir", base::Json::Str(p.TelemetryDir));
    row.Add("worker_url", base::Json::Str(p.WorkerURL));
    rows.emplace(std::string(name), std::move(row));
  }
  base::Json profiles = base::Json::MakeObject();
  for (auto& [name, row] : rows) profiles.Add(name, std::move(row));
  base::Json out = base::Json::MakeObject();
  out.Add("active", base::Json::Str(store.Active));
  out.Add("profiles", std::move(profiles));
  io.out << base::MarshalForOutput(out);
  return {};
}

base::Status envUse(const Args& args, IO& io) {
  if (args.size() >= 2 && base::IsHelpArg(args[1])) return base::HelpRequested(io.err, envHelp());
  if (args.size() < 2 || !envprofile::IsValidEnv(args[1])) {
    return base::Fail("usage: stewdesk env use <" + envprofile::JoinEnvs("|") + ">");
  }
  auto store = storeForEdit(io);
  if (!store) return std::unexpected(store.error());
  envprofile::ProfileChange change;
  change.Active = args[1];
  if (auto st = envprofile::ApplyProfileChange(*store, envprofile::NormalizeEnv(args[1]), change, io.env); !st) return st;
  if (auto st = envprofile::SaveStore("", &*store, io.env); !st) return st;
  io.out << "Active environment set to " << store->Active << "\n";
  return {};
}

base::Status envSet(const Args& args, IO& io) {
  if (args.size() >= 2 && base::IsHelpArg(args[1])) return base::HelpRequested(io.err, envHelp());
  if (args.size() < 2 || !envprofile::IsValidEnv(args[1])) {
    return base::Fail("usage: stewdesk env set <" + envprofile::JoinEnvs("|") +
                      "> [--worker-url ...] [--setups-dir ...] [--telemetry-dir ...] [--replay-dir ...]");
  }
  std::string name = envprofile::NormalizeEnv(args[1]);
  base::FlagSet fs("env set", &io.err);
  std::string* workerURL = fs.String("worker-url", "", "worker URL");
  std::string* setupsDir = fs.String("setups-dir", "", "setups directory");
  std::string* telemetryDir = fs.String("telemetry-dir", "", "telemetry directory");
  std::string* replayDir = fs.String("replay-dir", "", "replay directory");
  if (auto st = fs.Parse(Args(args.begin() + 2, args.end())); !st) return st;

  auto store = storeForEdit(io);
  if (!store) return std::unexpected(store.error());
  envprofile::ProfileChange change;  // an empty --worker-url: use the shared address again
  auto flag = [&](const char* name, const std::string* value) {
    return fs.IsSet(name) ? std::optional<std::string>(*value) : std::nullopt;
  };
  change.WorkerURL = flag("worker-url", workerURL);
  change.SetupsDir = flag("setups-dir", setupsDir);
  change.TelemetryDir = flag("telemetry-dir", telemetryDir);
  change.ReplayDir = flag("replay-dir", replayDir);
  if (auto st = envprofile::ApplyProfileChange(*store, name, change, io.env); !st) return st;
  if (auto st = envprofile::SaveStore("", &*store, io.env); !st) return st;
  io.out << base::MarshalForOutput(envprofile::ProfileJson(envprofile::StoredProfile(*store, name, io.env)));
  return {};
}

}  // namespace

base::Status RunEnv(const Args& args, IO& io) {
  if (!args.empty() && base::IsHelpArg(args[0])) return base::HelpRequested(io.err, envHelp());
  if (args.size() >= 2 && args[0] == "list" && base::IsHelpArg(args[1])) return base::HelpRequested(io.err, envHelp());
  if (args.empty() || args[0] == "list") return envList(io);
  if (args[0] == "use") return envUse(args, io);
  if (args[0] == "set") return envSet(args, io);
  return base::Fail("usage: stewdesk env <list|use|set> ...");
}

}  // namespace stewdesk::cmd

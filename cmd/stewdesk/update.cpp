#include "cmd/stewdesk/commands.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/envprofile/profile.h"
#include "internal/serviceclient/session.h"
#include "internal/updater/self_update.h"
#include "internal/version/version.h"

namespace stewdesk::cmd {

// update: replaces this executable with the newest signed release of the
// service (or only reports it with --check).
base::Status RunUpdate(const Args& args, IO& io) {
  base::FlagSet fs("update", &io.err);
  auto* workerURL = fs.String("worker-url", envprofile::DefaultWorkerURL(io.env), "Cloudflare Worker URL");
  auto* sessionFile = fs.String("session-file", serviceclient::DefaultSessionPath(), "path to saved session file");
  auto* check = fs.Bool("check", false, "only check for updates without installing");
  auto* force = fs.Bool("force", false, "reinstall even if already on the latest version");
  auto* asJSON = fs.Bool("json", false, "machine-readable output");
  if (auto st = fs.Parse(args); !st) return st;

  // An unreadable session counts as none: it only supplies an address.
  auto session = serviceclient::LoadSession(*sessionFile);
  std::string baseURL = base::TrimSpace(*workerURL);
  if (baseURL.empty() && session && *session) baseURL = base::TrimSpace((*session)->WorkerURL);

  auto r = [&]() -> base::Result<updater::UpdateResult> {
    if (baseURL.empty()) return base::Fail("--worker-url (or saved session / STEWDESK_WORKER_URL) is required");
    updater::UpdateOptions opts;
    opts.WorkerURL = baseURL;
    opts.CurrentVersion = version::kVersion;
    opts.Force = *force;
    opts.CheckOnly = *check;
    return updater::SelfUpdate(base::CancelToken(), opts);
  }();
  if (!r) {
    // A program reading --json output gets the failure in the same form,
    // {"error": message}; the error line on standard error follows as for
    // every command.
    if (*asJSON) {
      base::Json j = base::Json::MakeObject();
      j.Add("error", base::Json::Str(r.error().message));
      io.out << base::MarshalForOutput(j);
    }
    return std::unexpected(r.error());
  }

  if (*asJSON) {
    io.out << base::MarshalForOutput(updater::UpdateResultJson(*r));
  } else if (*check) {
    if (version::IsNewer(r->TargetVersion, r->CurrentVersion)) {
      io.out << "stewdesk " << r->CurrentVersion << " -> " << r->TargetVersion
             << " available (run: stewdesk update --worker-url " << baseURL << ")\n";
    } else {
      io.out << "stewdesk " << r->CurrentVersion << " is up to date\n";
    }
  } else if (r->Updated) {
    io.out << "Updated stewdesk " << r->CurrentVersion << " -> " << r->TargetVersion << " (" << r->ExecutablePath
           << ")\n";
  } else {
    io.out << "stewdesk " << r->CurrentVersion << " is already up to date\n";
  }
  return {};
}

}  // namespace stewdesk::cmd

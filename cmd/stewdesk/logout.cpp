// logout: ask the service to revoke the saved token, then delete the
// session file whatever the service says.
#include <ostream>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/flags.h"
#include "internal/serviceclient/session.h"
#include "internal/serviceclient/base_url.h"

namespace stewdesk::cmd {

base::Status RunLogout(const Args& args, IO& io) {
  base::FlagSet fs("logout", &io.err);
  std::string* env = fs.String("env", "", envFlagUsage());
  std::string* sessionFile = fs.String("session-file", "", "path to saved session file");
  if (auto st = fs.Parse(args); !st) return st;

  auto resolved = resolveEnvProfile(*env, io.env);
  if (!resolved) return std::unexpected(resolved.error());
  std::string sessionPath = flagOr(*sessionFile, resolved->profile.SessionPath);

  auto loaded = serviceclient::LoadSession(sessionPath);
  if (!loaded) {
    io.err << "warning: could not read saved session (" << loaded.error().message
           << "); clearing local session anyway\n";
  } else if (const auto& s = *loaded; s && !s->WorkerURL.empty() && !s->Token.empty()) {
    // The token goes back only to its own origin, and never over plain
    // http to another machine (a hand-edited file could ask for that).
    if (serviceclient::ValidateUpdateBaseURL(s->WorkerURL)) {
      (void)serviceclient::NewClientWithToken(s->WorkerURL, s->Token).Logout();  // best effort
    }
  }
  if (auto st = serviceclient::ClearSession(sessionPath); !st) return st;
  io.out << "Signed out of " << resolved->profile.Name << " and cleared saved session.\n";
  return {};
}

}  // namespace stewdesk::cmd

// sim-inspect: prints the live snapshot of the running simulator as JSON.
#include "cmd/stewdesk/commands.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/kvsdk/client.h"

namespace stewdesk::cmd {

// Takes no flags; any arguments are ignored, except a request for help.
base::Status RunSimInspect(const Args& args, IO& io) {
  for (const auto& a : args) {
    if (base::IsHelpArg(a)) {
      return base::HelpRequested(io.err,
                                 "Usage: stewdesk sim-inspect\n"
                                 "  prints the running simulator's session, drivers, cameras and window as JSON\n");
    }
  }
  std::unique_ptr<kvsdk::Client> client = kvsdk::NewClient();
  if (auto st = client->Startup(); !st) return st;
  auto payload = client->Inspect();
  client->Shutdown();
  if (!payload) return std::unexpected(payload.error());
  io.out << base::MarshalForOutput(kvsdk::ToJson(*payload));
  return {};
}

}  // namespace stewdesk::cmd

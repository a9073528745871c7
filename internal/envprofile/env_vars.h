// The environment variables that name service addresses and a token. They
// are read once, when the program starts (main, through ReadEnvVars), and
// passed to everything that chooses an address or a token, so a request
// never depends on when it happens to look at the process environment.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace stewdesk::envprofile {

struct EnvVars {
  std::string WorkerURL;  // STEWDESK_WORKER_URL, trimmed, trailing "/" removed
  std::string Token;      // STEWDESK_TOKEN, trimmed
  // STEWDESK_<ENV>_WORKER_URL by canonical environment name (not
  // "members"), trimmed, trailing "/" removed; blank ones are left out.
  std::map<std::string, std::string, std::less<>> EnvWorkerURLs;

  // The environment's own variable, "" when unset.
  std::string EnvWorkerURL(std::string_view env) const;
};

// The variables as the process environment holds them now.
EnvVars ReadEnvVars();

}  // namespace stewdesk::envprofile

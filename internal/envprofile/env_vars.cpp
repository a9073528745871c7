/*
 * Reads the service addresses and the token from the process environment into one EnvVars value.
 * An unset variable reads as empty text, and the variable name is built from the upper-cased
 * environment name, so beta looks up STEWDESK_BETA_WORKER_URL.
 */
#include "internal/envprofile/env_vars.h"

#include "internal/base/os.h"
#include "internal/base/text.h"
#include "internal/envprofile/env_names.h"

namespace stewdesk::envprofile {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string EnvVars::EnvWorkerURL(std::string_view env) const {
  auto it = EnvWorkerURLs.find(env);
  return it == EnvWorkerURLs.end() ? std::string() : it->second;
}

EnvVars ReadEnvVars() {
  EnvVars v;
  v.WorkerURL = base::TrimSpaceAndSlashes(base::GetEnv("STEWDESK_WORKER_URL").value_or(""));
  v.Token = base::TrimSpace(base::GetEnv("STEWDESK_TOKEN").value_or(""));
  for (auto env : KnownEnvs) {
    // The default environment gets no entry, so looking it up in the result gives "".
    if (env == kDefaultEnv) continue;
    std::string url = base::TrimSpaceAndSlashes(base::GetEnv("STEWDESK_" + upper(env) + "_WORKER_URL").value_or(""));
    if (!url.empty()) v.EnvWorkerURLs.emplace(std::string(env), std::move(url));
  }
  return v;
}

}  // namespace stewdesk::envprofile

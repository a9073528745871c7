// login: redeem a one-time verification code for a bearer token and keep
// it in the environment's session file.
#include <ostream>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/serviceclient/session.h"
#include "internal/serviceclient/base_url.h"

namespace stewdesk::cmd {

// The steps run from harmless to final: flags and address, the session path, the server's
// environment, and only then the code. An error in an earlier step leaves the code unspent.
base::Status RunLogin(const Args& args, IO& io) {
  base::FlagSet fs("login", &io.err);
  std::string* env = fs.String("env", "", envFlagUsage());
  std::string* workerURL = fs.String("worker-url", "", "Cloudflare Worker URL");
  std::string* code = fs.String("code", "", "one-time verification code");
  std::string* sessionFile = fs.String("session-file", "", "path to saved session file");
  if (auto st = fs.Parse(args); !st) return st;

  auto resolved = resolveEnvProfile(*env, io.env);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& profile = resolved->profile;
  std::string address = flagOr(*workerURL, profile.WorkerURL);
  std::string sessionPath = flagOr(*sessionFile, profile.SessionPath);
  // The address may come from the profile, so --worker-url can be left out when one is saved
  // there. A code made up of spaces counts as missing.
  if (address.empty() || base::TrimSpace(*code).empty()) return base::Fail("--worker-url and --code are required");
  if (auto st = serviceclient::ValidateUpdateBaseURL(address); !st) return st;

  // A code can be redeemed once: make sure the session can be kept before
  // spending it.
  if (auto st = serviceclient::CheckSessionWritable(sessionPath); !st) return st;

  // There is no token yet, so the client starts with an empty one.
  serviceclient::Client client = serviceclient::NewClientWithToken(address, "");
  // Must come before RedeemCode: a server that does not serve this environment is refused while
  // the code can still be used elsewhere.
  if (auto st = client.VerifyServerEnv(base::CancelToken(), profile.Name); !st) return st;
  auto redeemed = client.RedeemCode(*code);
  if (!redeemed) return std::unexpected(redeemed.error());
  // The earlier check cannot rule out a failure here, and by now the code is spent, so the message
  // says that a retry needs a new one.
  if (auto st = serviceclient::SaveSession(sessionPath, serviceclient::SessionFromRedeem(*redeemed, address)); !st) {
    return base::Fail(st.error().message + "; the one-time code was used: get a new code and run login again");
  }

  // Keys in ascending order; the token itself is never shown.
  base::Json out = base::Json::MakeObject();
  // null means the service gave no list, which differs from an empty list.
  out.Add("allowed_envs", redeemed->HasAllowedEnvs ? base::Json::StrArray(redeemed->AllowedEnvs) : base::Json::Null());
  out.Add("expires_at", base::Json::Int(redeemed->ExpiresAt));
  out.Add("korvane_env", base::Json::Str(profile.Name));
  out.Add("label", base::Json::Str(redeemed->Label));
  out.Add("ok", base::Json::Bool(true));
  out.Add("quotas", serviceclient::TokenQuotasJson(redeemed->Quotas));
  out.Add("token_id", base::Json::Str(redeemed->TokenID));
  io.out << base::MarshalForOutput(out);
  return {};
}

}  // namespace stewdesk::cmd

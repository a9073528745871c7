// Sign-in records and the session file. A session file is the token's only
// store: it is written owner-only (folder 0700, file 0600 from before the
// first byte) through a temporary file and a rename, and the token is
// never printed or logged. Times are milliseconds since 1970 UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::serviceclient {

struct TokenQuotas {
  int64_t MaxProtests = 0;      // "max_protests"
  int64_t UsedProtests = 0;     // "used_protests"
  int64_t MaxPrechecks = 0;     // "max_prechecks"
  int64_t UsedPrechecks = 0;    // "used_prechecks"
  int64_t MaxUploadBytes = 0;   // "max_upload_bytes"
  int64_t UsedUploadBytes = 0;  // "used_upload_bytes"
  int64_t MaxSetups = 0;        // "max_setups"
  int64_t UsedSetups = 0;       // "used_setups"
};

struct RedeemResponse {
  std::string Token;  // secret
  std::string TokenID;
  std::string Label;
  std::vector<std::string> AllowedEnvs;
  bool HasAllowedEnvs = false;  // the service sent a non-null "allowed_envs"
  int64_t ExpiresAt = 0;
  std::vector<std::string> Scopes;
  TokenQuotas Quotas;
};

struct TokenStatus {
  std::string TokenID;
  std::string Label;
  std::string KorvaneEnv;
  std::vector<std::string> SupportedEnvs;
  std::vector<std::string> AllowedEnvs;
  int64_t ExpiresAt = 0;
  std::vector<std::string> Scopes;
  TokenQuotas Quotas;
};

// The content of a session file, keys in this order.
struct Session {
  std::string WorkerURL;  // origin the token was issued by
  std::string Token;
  std::string TokenID;
  std::string Label;
  std::vector<std::string> AllowedEnvs;  // omitted from the file when empty
  int64_t ExpiresAt = 0;
  int64_t MaxProtests = 0;
  int64_t MaxPrechecks = 0;
  int64_t MaxUploadBytes = 0;
};

base::Status DecodeTokenQuotas(const nlohmann::json& j, TokenQuotas& out);
base::Status DecodeRedeemResponse(const nlohmann::json& j, RedeemResponse& out);
base::Status DecodeTokenStatus(const nlohmann::json& j, TokenStatus& out);
base::Status DecodeSession(const nlohmann::json& j, Session& out);

// All eight keys in declaration order.
base::Json TokenQuotasJson(const TokenQuotas& q);
// The file form, token included: only for writing the session file.
base::Json SessionFileJson(const Session& s);

// A session from a successful redemption at origin workerURL (trimmed of
// white space and trailing "/").
Session SessionFromRedeem(const RedeemResponse& r, std::string_view workerURL);

// The shared default session file: <configuration folder>/session.json.
std::string DefaultSessionPath();

// nullopt when the file is missing or its token is empty; read and parse
// errors are returned. An empty path means DefaultSessionPath().
base::Result<std::optional<Session>> LoadSession(const std::string& path);
// Saving nullopt clears the file. On failure the old file is unchanged
// and the temporary file removed.
base::Status SaveSession(const std::string& path, const std::optional<Session>& s);
// Deletes the file; a missing file is a success.
base::Status ClearSession(const std::string& path);
// Whether SaveSession can write path (empty: DefaultSessionPath()): the
// path is not a folder or other non-file, and its folder exists or can be
// made (0700) and takes a new file, tried with a temporary file that is
// removed again. Errors name path; login asks before it spends a
// one-time code.
base::Status CheckSessionWritable(const std::string& path);

}  // namespace stewdesk::serviceclient

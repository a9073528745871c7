// The cloud setups vault over the service client. Each takes a signed-in
// client (whose KorvaneEnv makes every request carry "X-KV-Env") and a
// cancellation context. Identifiers are escaped as one path segment, the
// car filter as a query value. JSON answers follow the client's status
// rules (status >= 300 is an APIError); nothing is retried.
//
// Downloads return the raw file bytes as the body: an error answer is read
// up to 65,536 bytes, a file up to 262,144 bytes, and the bytes must match
// the "X-KV-Setup-SHA256" header (trimmed, any case) or nothing is
// returned. Callers still install through SafeInstallSetup, which
// checks names, size bounds and the digest again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/serviceclient/client.h"
#include "internal/setups/setups.h"
#include "internal/setups/vault_records.h"

namespace stewdesk::setups {

inline constexpr int64_t kMaxSetupDownloadBytes = 262'144;

// A CreateSetupRequest or AddSetupVersionRequest carrying what the local
// file gives: its car folder, its name and its bytes (moved out of file).
// The caller fills in the rest.
template <class Request>
Request UploadRequestFor(LocalSetupFile& file) {
  Request r;
  r.CarDir = file.CarDir;
  r.Filename = file.FileName;
  r.RawBytes = std::move(file.Bytes);
  return r;
}

// "GET /api/setups[?car_dir=<filter>]"; an empty list when the answer has none.
base::Result<std::vector<SetupFamily>> ListSetups(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view carDir);
// "POST /api/setups".
base::Result<CreateSetupResponse> CreateSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                              const CreateSetupRequest& req);
// "GET /api/setups/<id>".
base::Result<SetupDetailResponse> GetSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                           std::string_view familyID);
// "POST /api/setups/<id>/versions".
base::Result<AddVersionResponse> UploadSetupVersion(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                    std::string_view familyID, const AddSetupVersionRequest& req);
// "GET /api/setups/<id>/diff?from=<n>&to=<m>".
base::Result<SetupDiffResponse> DiffSetupVersions(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view familyID, int64_t fromVersion, int64_t toVersion);
// "GET /api/setups/<id>/versions/<n>/download".
base::Result<DownloadedSetup> DownloadSetupVersion(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                   std::string_view familyID, int64_t versionNum);
// "POST /api/setups/<id>/shares"; the answer carries the new code.
base::Result<SetupShare> CreateSetupShare(const serviceclient::Client& c, const base::CancelToken& ctx,
                                          std::string_view familyID, const CreateSetupShareRequest& req);
// "GET /api/setups/<id>/shares"; an empty list when the answer has none.
base::Result<std::vector<SetupShare>> ListSetupShares(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                      std::string_view familyID);
// "DELETE /api/setups/<id>/shares/<share id>".
base::Status RevokeSetupShare(const serviceclient::Client& c, const base::CancelToken& ctx, std::string_view familyID,
                              std::string_view shareID);
// "POST /api/setups/shared/resolve" with {"code"}.
base::Result<ResolvedSharedSetup> ResolveSharedSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                     std::string_view code);
// "POST /api/setups/shared/download" with {"code"[, "version_num"]}.
base::Result<DownloadedSetup> DownloadSharedSetup(const serviceclient::Client& c, const base::CancelToken& ctx,
                                                  std::string_view code, std::optional<int64_t> versionNum);

// Sends a download request and checks the answer (limits, digest header).
base::Result<DownloadedSetup> doDownloadSetup(const serviceclient::Client& c, serviceclient::Request req);

// Kind of the error for a download made for another environment than the
// one it would be installed for (the service's "korvane_env").
struct DownloadEnvMismatch : base::ErrorKind {
  std::string DownloadEnv;
};

// Installs a verified download into the environment's setups folder
// (SafeInstallSetup) unless it names another environment: "downloaded
// setup environment mismatch: %s", with DownloadEnvMismatch.
base::Result<InstallResult> InstallDownloadedSetup(const std::string& setupsDir, const std::string& env,
                                                   const DownloadedSetup& dl, const std::string& subdir);

}  // namespace stewdesk::setups

// The Studio's car-setup operations: the local folder, the simulator's
// car-setup text, and the cloud vault of the active environment (upload,
// families, diff, share codes, installs). Installs always go through the
// confined setup library, so nothing the page names can write outside the
// setups folder.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/kvsdk/client.h"
#include "internal/localui/replies.h"
#include "internal/serviceclient/client.h"

namespace stewdesk::localui {

// The active environment as sign-in resolved it for one request.
struct SetupAccess {
  std::string EnvName;
  std::string Address;  // empty: no service configured
  std::string Token;    // empty: not signed in
  std::string SetupsDir;
  std::string SessionPath;                    // deleted when the service refuses the token
  std::shared_ptr<serviceclient::Transport> HTTP;  // null: a fresh libcurl transport
};

// A client bound to the environment, checked against the service.
struct SetupService {
  serviceclient::Client Client;
  base::CancelToken Ctx;
  SetupAccess Access;
};

// The checks every cloud route makes first: an address (400), a token
// (401), and a service that serves the environment (409).
std::expected<SetupService, Reply> openSetupService(const SetupAccess& access, const base::CancelToken& ctx);

Reply listLocalSetups(const std::string& envName, const std::string& setupsDir);
// "POST /api/setups/import": the body's bytes as setupsDir/car/file
// (setups::ImportSetupFile). 200 with the InstallResult and "setups_dir";
// 409 when the file exists and replace is not set, 413 above the size
// bound, 400 for any other refusal.
Reply importLocalSetup(const std::string& setupsDir, const std::string& carDir, const std::string& fileName,
                       const std::string& bytes, bool replace);
// Starts a client of the factory (503 when the simulator is not running),
// reads one snapshot (502) and shuts the client down.
Reply simSetupYAML(const kvsdk::ClientFactory& newClient);

Reply listCloudSetups(const SetupService& s, std::string_view carDir);

// The upload request's fields; nullopt when the body is not JSON or a
// field has the wrong type (refused before any sign-in check).
struct SetupUploadBody {
  std::string RelPath, FamilyID, Name, TrackName, SeasonTag, Notes, CarSetupYAML;
  std::optional<double> TrackTempC;
  std::optional<int64_t> LapTimeMs;
};
std::optional<SetupUploadBody> parseSetupUploadBody(std::string_view body);

Reply uploadSetup(const SetupService& s, std::string_view body);
Reply getCloudSetup(const SetupService& s, std::string_view familyID);
// from and to as the query gave them (nullopt: missing).
Reply diffCloudSetup(const SetupService& s, std::string_view familyID, const std::optional<std::string>& from,
                     const std::optional<std::string>& to);
Reply createCloudSetupShare(const SetupService& s, std::string_view familyID, std::string_view body);
Reply revokeCloudSetupShare(const SetupService& s, std::string_view familyID, std::string_view shareID);
Reply installCloudSetup(const SetupService& s, std::string_view familyID, std::string_view body);
Reply resolveSharedSetup(const SetupService& s, std::string_view body);
Reply installSharedSetup(const SetupService& s, std::string_view body);

}  // namespace stewdesk::localui

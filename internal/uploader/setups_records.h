// Records of the cloud setups API: families of versioned ".sto" files,
// share codes, and the request and response bodies. Times are milliseconds
// since 1970 UTC; version numbers start at 1 per family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::uploader {

struct SetupFamily {
  std::string ID;             // "id"
  std::string KorvaneEnv;     // "korvane_env"
  std::string CarDir;         // "car_dir"
  std::string TrackName;      // "track_name"
  std::string Name;           // "name"
  std::string SeasonTag;      // "season_tag"
  int64_t LatestVersion = 0;  // "latest_version"
  std::string OwnerLabel;     // "owner_label", omitted when empty
  int64_t CreatedAt = 0;      // "created_at"
  int64_t UpdatedAt = 0;      // "updated_at"
};

struct SetupVersion {
  std::string ID;                    // "id"
  std::string FamilyID;              // "family_id", omitted when empty
  int64_t VersionNum = 0;            // "version_num"
  std::string Filename;              // "filename"
  int64_t SizeBytes = 0;             // "size_bytes"
  std::string SHA256;                // "sha256"
  std::string Notes;                 // "notes"
  std::optional<double> TrackTempC;  // "track_temp_c", null when absent
  std::optional<int64_t> LapTimeMs;  // "lap_time_ms", null when absent
  nlohmann::json HasYAML;            // "has_yaml", passed on as sent (bool or number)
  std::optional<int64_t> BlockedAt;  // "blocked_at", omitted when absent
  int64_t CreatedAt = 0;             // "created_at"
};

struct SetupShare {
  std::string ID;                     // "id"
  std::string Code;                   // "code", only when just created; omitted when empty
  std::string FamilyID;               // "family_id"
  std::optional<int64_t> VersionNum;  // "version_num"; null = the family's latest
  std::string KorvaneEnv;             // "korvane_env"
  int64_t ExpiresAt = 0;              // "expires_at"
  std::optional<int64_t> RevokedAt;   // "revoked_at", omitted when absent
  int64_t CreatedAt = 0;              // "created_at"
};

// A new family with its first version. Keys marked "omitted" are left out
// when empty or absent; RawBytes travels as "data_base64" only.
struct CreateSetupRequest {
  std::string CarDir;                // "car_dir"
  std::string TrackName;             // "track_name", omitted
  std::string Name;                  // "name", omitted
  std::string SeasonTag;             // "season_tag", omitted
  std::string Filename;              // "filename"
  std::string Notes;                 // "notes", omitted
  std::string CarSetupYAML;          // "car_setup_yaml", omitted
  std::optional<double> TrackTempC;  // "track_temp_c", omitted when absent (0 is sent)
  std::optional<int64_t> LapTimeMs;  // "lap_time_ms", omitted when absent
  std::string RawBytes;
};

// A further version of an existing family.
struct AddSetupVersionRequest {
  std::string CarDir;                // "car_dir", omitted
  std::string Filename;              // "filename"
  std::string Notes;                 // "notes", omitted
  std::string CarSetupYAML;          // "car_setup_yaml", omitted
  std::optional<double> TrackTempC;  // "track_temp_c", omitted when absent
  std::optional<int64_t> LapTimeMs;  // "lap_time_ms", omitted when absent
  std::string RawBytes;
};

struct CreateSetupShareRequest {
  std::optional<int64_t> VersionNum;  // "version_num", omitted when absent
  int64_t ExpiresInDays = 0;          // "expires_in_days", omitted when 0 (the service decides)
};

struct CreateSetupResponse {
  SetupFamily Family;    // "family"
  SetupVersion Version;  // "version"
};

struct SetupDetailResponse {
  SetupFamily Family;                  // "family"
  std::vector<SetupVersion> Versions;  // "versions"
};

struct AddVersionResponse {
  std::string FamilyID;       // "family_id"
  int64_t LatestVersion = 0;  // "latest_version"
  SetupVersion Version;       // "version"
};

// One parameter of the car-setup YAML; nullopt = not set on that side.
struct SetupDiffEntry {
  std::string Path;                 // "path"
  std::optional<std::string> From;  // "from"
  std::optional<std::string> To;    // "to"
};

struct SetupDiffResponse {
  std::string FamilyID;                 // "family_id"
  int64_t FromVersion = 0;              // "from_version"
  int64_t ToVersion = 0;                // "to_version"
  bool FromHasYAML = false;             // "from_has_yaml"
  bool ToHasYAML = false;               // "to_has_yaml"
  std::vector<SetupDiffEntry> Changes;  // "changes"
};

struct ResolvedSharedSetup {
  std::string KorvaneEnv;  // "korvane_env"
  SetupFamily Family;      // "family"
  SetupVersion Version;    // "version"
};

// A downloaded file whose bytes matched the service's digest header.
struct DownloadedSetup {
  std::string Bytes;       // never written to JSON
  std::string Filename;    // "filename"
  std::string CarDir;      // "car_dir"
  std::string SHA256;      // "sha256", the verified digest
  std::string KorvaneEnv;  // "korvane_env"
};

// Decoding of service answers: unknown keys ignored, missing keys zero,
// a value of the wrong type an error.
base::Status DecodeSetupFamily(const nlohmann::json& j, SetupFamily& out);
base::Status DecodeSetupVersion(const nlohmann::json& j, SetupVersion& out);
base::Status DecodeSetupShare(const nlohmann::json& j, SetupShare& out);
base::Status DecodeCreateSetupResponse(const nlohmann::json& j, CreateSetupResponse& out);
base::Status DecodeSetupDetailResponse(const nlohmann::json& j, SetupDetailResponse& out);
base::Status DecodeAddVersionResponse(const nlohmann::json& j, AddVersionResponse& out);
base::Status DecodeSetupDiffResponse(const nlohmann::json& j, SetupDiffResponse& out);
base::Status DecodeResolvedSharedSetup(const nlohmann::json& j, ResolvedSharedSetup& out);
// A JSON array of records.
base::Status DecodeSetupFamilyList(const nlohmann::json& j, std::vector<SetupFamily>& out);
base::Status DecodeSetupShareList(const nlohmann::json& j, std::vector<SetupShare>& out);

// JSON forms, members in declaration order.
base::Json SetupFamilyJson(const SetupFamily& f);
base::Json SetupVersionJson(const SetupVersion& v);
base::Json SetupShareJson(const SetupShare& s);
base::Json CreateSetupResponseJson(const CreateSetupResponse& r);
base::Json AddVersionResponseJson(const AddVersionResponse& r);
base::Json SetupDiffResponseJson(const SetupDiffResponse& r);
base::Json DownloadedSetupJson(const DownloadedSetup& d);
base::Json ResolvedSharedSetupJson(const ResolvedSharedSetup& r);

// Request bodies, "data_base64" (standard alphabet, "=" padding) last.
base::Json CreateSetupRequestJson(const CreateSetupRequest& r);
base::Json AddSetupVersionRequestJson(const AddSetupVersionRequest& r);
base::Json CreateSetupShareRequestJson(const CreateSetupShareRequest& r);

}  // namespace stewdesk::uploader

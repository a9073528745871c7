#include "internal/uploader/setups_records.h"

#include "internal/base/json_fields.h"
#include "internal/uploader/keyframes.h"

namespace stewdesk::uploader {
namespace {

using base::FieldReader;
using base::Json;

// Optional members: absent or null stays nullopt.
void optDouble(FieldReader& r, const char* key, std::optional<double>& out) {
  if (!r.Has(key)) return;
  double d = 0;
  r.Double(key, d);
  out = d;
}

void optInt(FieldReader& r, const char* key, std::optional<int64_t>& out) {
  if (!r.Has(key)) return;
  int64_t i = 0;
  r.Int(key, i);
  out = i;
}

void optStr(FieldReader& r, const char* key, std::optional<std::string>& out) {
  if (!r.Has(key)) return;
  std::string s;
  r.Str(key, s);
  out = s;
}

template <class T>
base::Status decodeList(const nlohmann::json& j, const char* what, std::vector<T>& out,
                        base::Status (*decode)(const nlohmann::json&, T&)) {
  if (!j.is_array()) {
    return base::Fail(std::string("json: cannot unmarshal ") + base::JSONTypeName(j) + " into " + what +
                      " of type array");
  }
  std::vector<T> items;
  for (const auto& e : j) {
    T item;
    if (auto st = decode(e, item); !st) return st;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

base::Status decodeDiffEntry(const nlohmann::json& j, SetupDiffEntry& out) {
  FieldReader r(j, "SetupDiffEntry");
  r.Str("path", out.Path);
  optStr(r, "from", out.From);
  optStr(r, "to", out.To);
  return r.Done();
}

Json optDoubleJson(const std::optional<double>& v) { return v ? Json::Double(*v) : Json::Null(); }
Json optIntJson(const std::optional<int64_t>& v) { return v ? Json::Int(*v) : Json::Null(); }
Json optStrJson(const std::optional<std::string>& v) { return v ? Json::Str(*v) : Json::Null(); }

// A value passed through as the service sent it.
Json rawJson(const nlohmann::json& v) {
  return Json::Raw(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void addIfNotEmpty(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j.Add(key, Json::Str(v));
}

// The keys a new version shares with a new family, from "filename" on.
void addVersionFields(Json& j, const std::string& filename, const std::string& notes, const std::string& yaml,
                      const std::optional<double>& temp, const std::optional<int64_t>& lap, const std::string& bytes) {
  j.Add("filename", Json::Str(filename));
  addIfNotEmpty(j, "notes", notes);
  addIfNotEmpty(j, "car_setup_yaml", yaml);
  if (temp) j.Add("track_temp_c", Json::Double(*temp));
  if (lap) j.Add("lap_time_ms", Json::Int(*lap));
  j.Add("data_base64", Json::Str(Base64Encode(bytes)));
}

}  // namespace

base::Status DecodeSetupFamily(const nlohmann::json& j, SetupFamily& out) {
  return FieldReader(j, "SetupFamily")
      .Str("id", out.ID)
      .Str("korvane_env", out.KorvaneEnv)
      .Str("car_dir", out.CarDir)
      .Str("track_name", out.TrackName)
      .Str("name", out.Name)
      .Str("season_tag", out.SeasonTag)
      .Int("latest_version", out.LatestVersion)
      .Str("owner_label", out.OwnerLabel)
      .Int("created_at", out.CreatedAt)
      .Int("updated_at", out.UpdatedAt)
      .Done();
}

base::Status DecodeSetupVersion(const nlohmann::json& j, SetupVersion& out) {
  FieldReader r(j, "SetupVersion");
  r.Str("id", out.ID)
      .Str("family_id", out.FamilyID)
      .Int("version_num", out.VersionNum)
      .Str("filename", out.Filename)
      .Int("size_bytes", out.SizeBytes)
      .Str("sha256", out.SHA256)
      .Str("notes", out.Notes);
  optDouble(r, "track_temp_c", out.TrackTempC);
  optInt(r, "lap_time_ms", out.LapTimeMs);
  if (j.is_object() && j.contains("has_yaml")) out.HasYAML = j["has_yaml"];
  optInt(r, "blocked_at", out.BlockedAt);
  r.Int("created_at", out.CreatedAt);
  return r.Done();
}

base::Status DecodeSetupShare(const nlohmann::json& j, SetupShare& out) {
  FieldReader r(j, "SetupShare");
  r.Str("id", out.ID).Str("code", out.Code).Str("family_id", out.FamilyID);
  optInt(r, "version_num", out.VersionNum);
  r.Str("korvane_env", out.KorvaneEnv).Int("expires_at", out.ExpiresAt);
  optInt(r, "revoked_at", out.RevokedAt);
  r.Int("created_at", out.CreatedAt);
  return r.Done();
}

base::Status DecodeCreateSetupResponse(const nlohmann::json& j, CreateSetupResponse& out) {
  return FieldReader(j, "CreateSetupResponse")
      .Nested("family", [&](const nlohmann::json& v) { return DecodeSetupFamily(v, out.Family); })
      .Nested("version", [&](const nlohmann::json& v) { return DecodeSetupVersion(v, out.Version); })
      .Done();
}

base::Status DecodeSetupDetailResponse(const nlohmann::json& j, SetupDetailResponse& out) {
  return FieldReader(j, "SetupDetailResponse")
      .Nested("family", [&](const nlohmann::json& v) { return DecodeSetupFamily(v, out.Family); })
      .Nested("versions",
              [&](const nlohmann::json& v) {
                return decodeList(v, "SetupDetailResponse.versions", out.Versions, DecodeSetupVersion);
              })
      .Done();
}

base::Status DecodeAddVersionResponse(const nlohmann::json& j, AddVersionResponse& out) {
  return FieldReader(j, "AddVersionResponse")
      .Str("family_id", out.FamilyID)
      .Int("latest_version", out.LatestVersion)
      .Nested("version", [&](const nlohmann::json& v) { return DecodeSetupVersion(v, out.Version); })
      .Done();
}

base::Status DecodeSetupDiffResponse(const nlohmann::json& j, SetupDiffResponse& out) {
  return FieldReader(j, "SetupDiffResponse")
      .Str("family_id", out.FamilyID)
      .Int("from_version", out.FromVersion)
      .Int("to_version", out.ToVersion)
      .Bool("from_has_yaml", out.FromHasYAML)
      .Bool("to_has_yaml", out.ToHasYAML)
      .Nested("changes",
              [&](const nlohmann::json& v) {
                return decodeList(v, "SetupDiffResponse.changes", out.Changes, decodeDiffEntry);
              })
      .Done();
}

base::Status DecodeResolvedSharedSetup(const nlohmann::json& j, ResolvedSharedSetup& out) {
  return FieldReader(j, "ResolvedSharedSetup")
      .Str("korvane_env", out.KorvaneEnv)
      .Nested("family", [&](const nlohmann::json& v) { return DecodeSetupFamily(v, out.Family); })
      .Nested("version", [&](const nlohmann::json& v) { return DecodeSetupVersion(v, out.Version); })
      .Done();
}

base::Status DecodeSetupFamilyList(const nlohmann::json& j, std::vector<SetupFamily>& out) {
  return decodeList(j, "setups", out, DecodeSetupFamily);
}

base::Status DecodeSetupShareList(const nlohmann::json& j, std::vector<SetupShare>& out) {
  return decodeList(j, "shares", out, DecodeSetupShare);
}

Json SetupFamilyJson(const SetupFamily& f) {
  Json j = Json::MakeObject();
  j.Add("id", Json::Str(f.ID));
  j.Add("korvane_env", Json::Str(f.KorvaneEnv));
  j.Add("car_dir", Json::Str(f.CarDir));
  j.Add("track_name", Json::Str(f.TrackName));
  j.Add("name", Json::Str(f.Name));
  j.Add("season_tag", Json::Str(f.SeasonTag));
  j.Add("latest_version", Json::Int(f.LatestVersion));
  addIfNotEmpty(j, "owner_label", f.OwnerLabel);
  j.Add("created_at", Json::Int(f.CreatedAt));
  j.Add("updated_at", Json::Int(f.UpdatedAt));
  return j;
}

Json SetupVersionJson(const SetupVersion& v) {
  Json j = Json::MakeObject();
  j.Add("id", Json::Str(v.ID));
  addIfNotEmpty(j, "family_id", v.FamilyID);
  j.Add("version_num", Json::Int(v.VersionNum));
  j.Add("filename", Json::Str(v.Filename));
  j.Add("size_bytes", Json::Int(v.SizeBytes));
  j.Add("sha256", Json::Str(v.SHA256));
  j.Add("notes", Json::Str(v.Notes));
  j.Add("track_temp_c", optDoubleJson(v.TrackTempC));
  j.Add("lap_time_ms", optIntJson(v.LapTimeMs));
  j.Add("has_yaml", rawJson(v.HasYAML));
  if (v.BlockedAt) j.Add("blocked_at", Json::Int(*v.BlockedAt));
  j.Add("created_at", Json::Int(v.CreatedAt));
  return j;
}

Json SetupShareJson(const SetupShare& s) {
  Json j = Json::MakeObject();
  j.Add("id", Json::Str(s.ID));
  addIfNotEmpty(j, "code", s.Code);
  j.Add("family_id", Json::Str(s.FamilyID));
  j.Add("version_num", optIntJson(s.VersionNum));
  j.Add("korvane_env", Json::Str(s.KorvaneEnv));
  j.Add("expires_at", Json::Int(s.ExpiresAt));
  if (s.RevokedAt) j.Add("revoked_at", Json::Int(*s.RevokedAt));
  j.Add("created_at", Json::Int(s.CreatedAt));
  return j;
}

Json CreateSetupResponseJson(const CreateSetupResponse& r) {
  Json j = Json::MakeObject();
  j.Add("family", SetupFamilyJson(r.Family));
  j.Add("version", SetupVersionJson(r.Version));
  return j;
}

Json SetupDetailResponseJson(const SetupDetailResponse& r) {
  Json j = Json::MakeObject();
  j.Add("family", SetupFamilyJson(r.Family));
  j.Add("versions", Json::ArrayOf(r.Versions, SetupVersionJson));
  return j;
}

Json AddVersionResponseJson(const AddVersionResponse& r) {
  Json j = Json::MakeObject();
  j.Add("family_id", Json::Str(r.FamilyID));
  j.Add("latest_version", Json::Int(r.LatestVersion));
  j.Add("version", SetupVersionJson(r.Version));
  return j;
}

Json SetupDiffResponseJson(const SetupDiffResponse& r) {
  Json j = Json::MakeObject();
  j.Add("family_id", Json::Str(r.FamilyID));
  j.Add("from_version", Json::Int(r.FromVersion));
  j.Add("to_version", Json::Int(r.ToVersion));
  j.Add("from_has_yaml", Json::Bool(r.FromHasYAML));
  j.Add("to_has_yaml", Json::Bool(r.ToHasYAML));
  j.Add("changes", Json::ArrayOf(r.Changes, [](const SetupDiffEntry& e) {
          Json c = Json::MakeObject();
          c.Add("path", Json::Str(e.Path));
          c.Add("from", optStrJson(e.From));
          c.Add("to", optStrJson(e.To));
          return c;
        }));
  return j;
}

Json ResolvedSharedSetupJson(const ResolvedSharedSetup& r) {
  Json j = Json::MakeObject();
  j.Add("korvane_env", Json::Str(r.KorvaneEnv));
  j.Add("family", SetupFamilyJson(r.Family));
  j.Add("version", SetupVersionJson(r.Version));
  return j;
}

Json DownloadedSetupJson(const DownloadedSetup& d) {
  Json j = Json::MakeObject();
  j.Add("filename", Json::Str(d.Filename));
  j.Add("car_dir", Json::Str(d.CarDir));
  j.Add("sha256", Json::Str(d.SHA256));
  j.Add("korvane_env", Json::Str(d.KorvaneEnv));
  return j;
}

Json CreateSetupRequestJson(const CreateSetupRequest& r) {
  Json j = Json::MakeObject();
  j.Add("car_dir", Json::Str(r.CarDir));
  addIfNotEmpty(j, "track_name", r.TrackName);
  addIfNotEmpty(j, "name", r.Name);
  addIfNotEmpty(j, "season_tag", r.SeasonTag);
  addVersionFields(j, r.Filename, r.Notes, r.CarSetupYAML, r.TrackTempC, r.LapTimeMs, r.RawBytes);
  return j;
}

Json AddSetupVersionRequestJson(const AddSetupVersionRequest& r) {
  Json j = Json::MakeObject();
  addIfNotEmpty(j, "car_dir", r.CarDir);
  addVersionFields(j, r.Filename, r.Notes, r.CarSetupYAML, r.TrackTempC, r.LapTimeMs, r.RawBytes);
  return j;
}

Json CreateSetupShareRequestJson(const CreateSetupShareRequest& r) {
  Json j = Json::MakeObject();
  if (r.VersionNum) j.Add("version_num", Json::Int(*r.VersionNum));
  if (r.ExpiresInDays != 0) j.Add("expires_in_days", Json::Int(r.ExpiresInDays));
  return j;
}

}  // namespace stewdesk::uploader

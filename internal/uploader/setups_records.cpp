/*
 * Maps the cloud setups API records to and from JSON by way of constexpr field tables. Each table
 * pairs struct members with their wire keys; the Decode functions hand a table to ReadRecord or
 * ReadRecordList, and the Json functions hand one to WriteRecord. A table used in both directions
 * holds each key once, so renaming it there changes reading and writing together. Larger records
 * embed the tables of smaller ones, which therefore have to be defined first. The tables hold no
 * mutable state, so the functions can be called in any order.
 */
#include "internal/uploader/setups_records.h"

#include "internal/base/json_record.h"
#include "internal/uploader/keyframes.h"

namespace stewdesk::uploader {
namespace {

using base::Emit;
using base::Field;
using base::Json;

// This table is also nested in the create, detail and shared-setup records, so a change here
// reaches those answers too. Only OwnerLabel is left out when empty; an empty SeasonTag, for
// example, still appears as "".
constexpr auto kSetupFamily = base::Record<SetupFamily>(
    "SetupFamily", Field<&SetupFamily::ID>("id"), Field<&SetupFamily::KorvaneEnv>("korvane_env"),
    Field<&SetupFamily::CarDir>("car_dir"), Field<&SetupFamily::TrackName>("track_name"),
    Field<&SetupFamily::Name>("name"), Field<&SetupFamily::SeasonTag>("season_tag"),
    Field<&SetupFamily::LatestVersion>("latest_version"),
    Field<&SetupFamily::OwnerLabel>("owner_label", Emit::kOmitEmpty), Field<&SetupFamily::CreatedAt>("created_at"),
    Field<&SetupFamily::UpdatedAt>("updated_at"));

// TrackTempC and LapTimeMs carry no omit flag, so an absent value is written as null, while an
// absent BlockedAt drops its key. HasYAML is kept as a raw JSON value, so code that reads it must
// not assume a bool.
constexpr auto kSetupVersion = base::Record<SetupVersion>(
    "SetupVersion", Field<&SetupVersion::ID>("id"), Field<&SetupVersion::FamilyID>("family_id", Emit::kOmitEmpty),
    Field<&SetupVersion::VersionNum>("version_num"), Field<&SetupVersion::Filename>("filename"),
    Field<&SetupVersion::SizeBytes>("size_bytes"), Field<&SetupVersion::SHA256>("sha256"),
    Field<&SetupVersion::Notes>("notes"), Field<&SetupVersion::TrackTempC>("track_temp_c"),
    Field<&SetupVersion::LapTimeMs>("lap_time_ms"), Field<&SetupVersion::HasYAML>("has_yaml"),
    Field<&SetupVersion::BlockedAt>("blocked_at", Emit::kOmitEmpty), Field<&SetupVersion::CreatedAt>("created_at"));

// An absent VersionNum has to stay visible as null, because null means the share follows the
// family's latest version; hence it has no omit flag. RevokedAt does have one, so a share that is
// still active shows no "revoked_at" key.
constexpr auto kSetupShare = base::Record<SetupShare>(
    "SetupShare", Field<&SetupShare::ID>("id"), Field<&SetupShare::Code>("code", Emit::kOmitEmpty),
    Field<&SetupShare::FamilyID>("family_id"), Field<&SetupShare::VersionNum>("version_num"),
    Field<&SetupShare::KorvaneEnv>("korvane_env"), Field<&SetupShare::ExpiresAt>("expires_at"),
    Field<&SetupShare::RevokedAt>("revoked_at", Emit::kOmitEmpty), Field<&SetupShare::CreatedAt>("created_at"));

// Nested takes the inner table as a template argument, so kSetupFamily and kSetupVersion must be
// constexpr and stand above this line.
constexpr auto kCreateSetupResponse = base::Record<CreateSetupResponse>(
    "CreateSetupResponse", base::Nested<&CreateSetupResponse::Family, kSetupFamily>("family"),
    base::Nested<&CreateSetupResponse::Version, kSetupVersion>("version"));

// List applies the version table to the elements of the array. This record is only decoded here;
// it has no matching Json function.
constexpr auto kSetupDetailResponse = base::Record<SetupDetailResponse>(
    "SetupDetailResponse", base::Nested<&SetupDetailResponse::Family, kSetupFamily>("family"),
    base::List<&SetupDetailResponse::Versions, kSetupVersion>("versions"));

// Unlike the create answer, this one names the family by its id and newest version number instead
// of embedding the whole family record.
constexpr auto kAddVersionResponse =
    base::Record<AddVersionResponse>("AddVersionResponse", Field<&AddVersionResponse::FamilyID>("family_id"),
                                     Field<&AddVersionResponse::LatestVersion>("latest_version"),
                                     base::Nested<&AddVersionResponse::Version, kSetupVersion>("version"));

// From and To are written as null when absent, not dropped, so a reader can tell an added
// parameter from a removed one. A Flap set to 2 only in the newer version gives
// "from":null,"to":"2".
constexpr auto kSetupDiffEntry =
    base::Record<SetupDiffEntry>("SetupDiffEntry", Field<&SetupDiffEntry::Path>("path"),
                                 Field<&SetupDiffEntry::From>("from"), Field<&SetupDiffEntry::To>("to"));

// The two has_yaml flags are plain bools here, whereas SetupVersion::HasYAML keeps whatever JSON
// value was sent.
constexpr auto kSetupDiffResponse = base::Record<SetupDiffResponse>(
    "SetupDiffResponse", Field<&SetupDiffResponse::FamilyID>("family_id"),
    Field<&SetupDiffResponse::FromVersion>("from_version"), Field<&SetupDiffResponse::ToVersion>("to_version"),
    Field<&SetupDiffResponse::FromHasYAML>("from_has_yaml"), Field<&SetupDiffResponse::ToHasYAML>("to_has_yaml"),
    base::List<&SetupDiffResponse::Changes, kSetupDiffEntry>("changes"));

constexpr auto kResolvedSharedSetup =
    base::Record<ResolvedSharedSetup>("ResolvedSharedSetup", Field<&ResolvedSharedSetup::KorvaneEnv>("korvane_env"),
                                      base::Nested<&ResolvedSharedSetup::Family, kSetupFamily>("family"),
                                      base::Nested<&ResolvedSharedSetup::Version, kSetupVersion>("version"));

// Bytes has no entry on purpose: the JSON form describes the download and must not carry the file
// contents.
constexpr auto kDownloadedSetup = base::Record<DownloadedSetup>(
    "DownloadedSetup", Field<&DownloadedSetup::Filename>("filename"), Field<&DownloadedSetup::CarDir>("car_dir"),
    Field<&DownloadedSetup::SHA256>("sha256"), Field<&DownloadedSetup::KorvaneEnv>("korvane_env"));

// The file's bytes travel in request bodies only, base64-encoded.
template <class R>
void writeBase64Bytes(Json& obj, const char* key, Emit, const R& r) {
  // The Emit argument is unnamed and ignored, so the key is added even when RawBytes is empty.
  // Base64 turns every 3 bytes into 4 characters with padding, so a 40-byte file becomes 56
  // characters.
  obj.Add(key, Json::Str(Base64Encode(r.RawBytes)));
}

// CarDir and Filename have no omit flag and are sent even when empty. TrackTempC is an optional,
// so the flag drops it only when unset and a reading of 0.0 still goes out. The Custom entry
// stands last so that the long file data ends the body; this table is used for writing only.
constexpr auto kCreateSetupRequest = base::Record<CreateSetupRequest>(
    "CreateSetupRequest", Field<&CreateSetupRequest::CarDir>("car_dir"),
    Field<&CreateSetupRequest::TrackName>("track_name", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::Name>("name", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::SeasonTag>("season_tag", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::Filename>("filename"), Field<&CreateSetupRequest::Notes>("notes", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::CarSetupYAML>("car_setup_yaml", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::TrackTempC>("track_temp_c", Emit::kOmitEmpty),
    Field<&CreateSetupRequest::LapTimeMs>("lap_time_ms", Emit::kOmitEmpty),
    base::Custom<CreateSetupRequest>("data_base64", writeBase64Bytes<CreateSetupRequest>, nullptr));

// Track, name and season belong to the family and have no place here. CarDir may be left out,
// unlike in the create request, since the family already exists.
constexpr auto kAddSetupVersionRequest = base::Record<AddSetupVersionRequest>(
    "AddSetupVersionRequest", Field<&AddSetupVersionRequest::CarDir>("car_dir", Emit::kOmitEmpty),
    Field<&AddSetupVersionRequest::Filename>("filename"),
    Field<&AddSetupVersionRequest::Notes>("notes", Emit::kOmitEmpty),
    Field<&AddSetupVersionRequest::CarSetupYAML>("car_setup_yaml", Emit::kOmitEmpty),
    Field<&AddSetupVersionRequest::TrackTempC>("track_temp_c", Emit::kOmitEmpty),
    Field<&AddSetupVersionRequest::LapTimeMs>("lap_time_ms", Emit::kOmitEmpty),
    base::Custom<AddSetupVersionRequest>("data_base64", writeBase64Bytes<AddSetupVersionRequest>, nullptr));

// With both fields unset the body is an empty object, which leaves version and lifetime to the
// service. A request of {1, 7} gives {"version_num":1,"expires_in_days":7}.
constexpr auto kCreateSetupShareRequest = base::Record<CreateSetupShareRequest>(
    "CreateSetupShareRequest", Field<&CreateSetupShareRequest::VersionNum>("version_num", Emit::kOmitEmpty),
    Field<&CreateSetupShareRequest::ExpiresInDays>("expires_in_days", Emit::kOmitEmpty));

}  // namespace

// Like the other decoders below, it reports failure through the returned Status, so a caller has
// to check that before using out.
base::Status DecodeSetupFamily(const nlohmann::json& j, SetupFamily& out) {
  return base::ReadRecord(kSetupFamily, j, out);
}
base::Status DecodeSetupVersion(const nlohmann::json& j, SetupVersion& out) {
  return base::ReadRecord(kSetupVersion, j, out);
}
base::Status DecodeSetupShare(const nlohmann::json& j, SetupShare& out) {
  return base::ReadRecord(kSetupShare, j, out);
}
base::Status DecodeCreateSetupResponse(const nlohmann::json& j, CreateSetupResponse& out) {
  return base::ReadRecord(kCreateSetupResponse, j, out);
}
base::Status DecodeSetupDetailResponse(const nlohmann::json& j, SetupDetailResponse& out) {
  return base::ReadRecord(kSetupDetailResponse, j, out);
}
base::Status DecodeAddVersionResponse(const nlohmann::json& j, AddVersionResponse& out) {
  return base::ReadRecord(kAddVersionResponse, j, out);
}
base::Status DecodeSetupDiffResponse(const nlohmann::json& j, SetupDiffResponse& out) {
  return base::ReadRecord(kSetupDiffResponse, j, out);
}
base::Status DecodeResolvedSharedSetup(const nlohmann::json& j, ResolvedSharedSetup& out) {
  return base::ReadRecord(kResolvedSharedSetup, j, out);
}
base::Status DecodeSetupFamilyList(const nlohmann::json& j, std::vector<SetupFamily>& out) {
  return base::ReadRecordList(kSetupFamily, j, out, "setups");
}
// Listed shares go through the same table as a newly created one. Their missing "code" key is no
// error and simply leaves Code empty.
base::Status DecodeSetupShareList(const nlohmann::json& j, std::vector<SetupShare>& out) {
  return base::ReadRecordList(kSetupShare, j, out, "shares");
}

// The writers return a Json tree, and turning it into text is left to the caller. Members come out
// in table order, so reordering a table changes the serialized bytes, which matters to anything
// comparing exact output.
Json SetupFamilyJson(const SetupFamily& f) { return base::WriteRecord(kSetupFamily, f); }
Json SetupVersionJson(const SetupVersion& v) { return base::WriteRecord(kSetupVersion, v); }
Json SetupShareJson(const SetupShare& s) { return base::WriteRecord(kSetupShare, s); }
Json CreateSetupResponseJson(const CreateSetupResponse& r) { return base::WriteRecord(kCreateSetupResponse, r); }
Json AddVersionResponseJson(const AddVersionResponse& r) { return base::WriteRecord(kAddVersionResponse, r); }
Json SetupDiffResponseJson(const SetupDiffResponse& r) { return base::WriteRecord(kSetupDiffResponse, r); }
Json DownloadedSetupJson(const DownloadedSetup& d) { return base::WriteRecord(kDownloadedSetup, d); }
Json ResolvedSharedSetupJson(const ResolvedSharedSetup& r) { return base::WriteRecord(kResolvedSharedSetup, r); }
// The returned tree holds the whole file in base64 besides the caller's RawBytes, so memory use
// grows with more than twice the file size.
Json CreateSetupRequestJson(const CreateSetupRequest& r) { return base::WriteRecord(kCreateSetupRequest, r); }
Json AddSetupVersionRequestJson(const AddSetupVersionRequest& r) {
  return base::WriteRecord(kAddSetupVersionRequest, r);
}
Json CreateSetupShareRequestJson(const CreateSetupShareRequest& r) {
  return base::WriteRecord(kCreateSetupShareRequest, r);
}

}  // namespace stewdesk::uploader

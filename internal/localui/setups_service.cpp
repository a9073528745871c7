/*
 * Answers the Studio's car-setup requests by calling the setups library and turning its results
 * and errors into a status with a JSON body. Cloud operations take a SetupService, which
 * openSetupService builds after checking address, token and environment, so it has to run first;
 * the local listing, the import and the simulator text need none. Bodies are parsed before the
 * vault is called, so malformed input costs no request. Errors of vault calls go through failed,
 * which can end the session, while local file errors are answered directly. Both installs meet in
 * installDownloaded, which writes to the setups folder.
 */
#include "internal/localui/setups_service.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/localui/service_errors.h"
#include "internal/setups/setups.h"
#include "internal/setups/vault_client.h"

namespace stewdesk::localui {

namespace {

// Meant for errors of vault calls: passing the session path lets a 401 from the service delete the
// session file and ask for a new code. Local errors use ErrorReply instead, so a bad file name
// cannot sign the user out.
Reply failed(const SetupService& s, const base::Error& e) { return serviceFailureReply(e, s.Access.SessionPath); }

// Parsing with exceptions turned off yields a discarded value on bad text, so an empty body or
// "{bad" comes back as nullopt rather than as a throw. Valid JSON that is not an object, such as
// [1], is refused too, because the callers read named fields from it.
std::optional<nlohmann::json> objectBody(std::string_view body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Accepts a whole decimal number from 1 up to the 64-bit limit. "2.5" parses as 2 but stops at the
// dot, so the end check refuses it; "-1" parses fully and fails the range check; "x" and an
// overflowing number fail through ec.
std::optional<int64_t> positiveInt(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size() || v < 1) return std::nullopt;
  return v;
}

// The version details the page gave, which a new family and a further
// version both carry.
template <class Request>
Request withVersionDetails(Request req, const SetupUploadBody& b) {
  // Temperature and lap time are handed over as optionals, so a value the page did not send is not
  // turned into a measured 0.
  req.Notes = b.Notes;
  req.CarSetupYAML = b.CarSetupYAML;
  req.TrackTempC = b.TrackTempC;
  req.LapTimeMs = b.LapTimeMs;
  return req;
}

// Installs a verified download into the environment's setups folder.
Reply installDownloaded(const SetupService& s, const setups::DownloadedSetup& dl, const std::string& subdir) {
  // The environment name goes along so that the library can refuse a download belonging to another
  // environment. That mismatch is a conflict (409); other refusals, such as a subfolder that
  // climbs out of the setups folder, are 400.
  auto r = setups::InstallDownloadedSetup(s.Access.SetupsDir, s.Access.EnvName, dl, subdir);
  if (!r) return ErrorReply(base::As<setups::DownloadEnvMismatch>(r.error()) ? 409 : 400, r.error().message);
  return Reply{200, setups::ToJson(*r)};
}

}  // namespace

std::expected<SetupService, Reply> openSetupService(const SetupAccess& access, const base::CancelToken& ctx) {
  // The two local checks come before the network call, so a missing address or token is reported
  // as such and not as a failed connection. A value made of blanks counts as missing.
  if (base::TrimSpace(access.Address).empty()) {
    return std::unexpected(
        ErrorReply(400, "worker_url is not configured for environment '" + access.EnvName + "'"));
  }
  if (base::TrimSpace(access.Token).empty()) {
    return std::unexpected(ErrorReply(401, "Verification required for environment '" + access.EnvName + "'"));
  }
  SetupService s{serviceclient::NewClientWithTransport(access.Address, access.Token, access.HTTP), ctx, access};
  s.Client.KorvaneEnv = access.EnvName;
  // Whatever makes this check fail is answered with 409 and its text. It does not pass through
  // serviceFailureReply, so the session file stays in place here.
  if (auto st = s.Client.VerifyServerEnv(ctx, access.EnvName); !st) {
    return std::unexpected(ErrorReply(409, st.error().message));
  }
  return s;
}

Reply listLocalSetups(const std::string& envName, const std::string& setupsDir) {
  // A folder that does not exist gives an empty list, not an error; 500 is left for a scan that
  // fails.
  auto list = setups::ScanLocalSetups(setupsDir);
  if (!list) return ErrorReply(500, list.error().message);
  base::Json b = base::Json::MakeObject();
  b.Add("korvane_env", base::Json::Str(envName));
  b.Add("setups_dir", base::Json::Str(setupsDir));
  base::Json items = base::Json::MakeArray();
  for (const auto& s : *list) items.Push(setups::ToJson(s));
  b.Add("setups", std::move(items));
  return Reply{200, std::move(b)};
}

Reply importLocalSetup(const std::string& setupsDir, const std::string& carDir, const std::string& fileName,
                       const std::string& bytes, bool replace) {
  auto r = setups::ImportSetupFile(setupsDir, carDir, fileName, bytes, replace);
  if (!r) {
    // The two typed errors are told apart first, because the page can act on them: 409 can be
    // retried with replace set, 413 means a smaller file is needed. The rest falls to 400.
    int status = base::As<setups::SetupExists>(r.error()) ? 409 : base::As<setups::SetupTooLarge>(r.error()) ? 413 : 400;
    return ErrorReply(status, r.error().message);
  }
  base::Json b = setups::ToJson(*r);
  b.Add("setups_dir", base::Json::Str(setupsDir));
  return Reply{200, std::move(b)};
}

Reply simSetupYAML(const kvsdk::ClientFactory& newClient) {
  // An empty factory falls back to the real client; tests pass a factory that makes a fake.
  std::unique_ptr<kvsdk::Client> c = newClient ? newClient() : kvsdk::NewClient();
  if (auto st = c->Startup(); !st) return ErrorReply(503, st.error().message);
  auto p = c->Inspect();
  // Shutdown comes before the snapshot is checked, so a failed read closes the started client as
  // well. The result is held by value and stays readable afterwards.
  c->Shutdown();
  if (!p) return ErrorReply(502, p.error().message);
  base::Json b = base::Json::MakeObject();
  b.Add("track_display_name", base::Json::Str(p->TrackDisplayName));
  b.Add("track_config_name", base::Json::Str(p->TrackConfigName));
  b.Add("car_setup_yaml", base::Json::Str(p->CarSetupYAML));
  return Reply{200, std::move(b)};
}

Reply listCloudSetups(const SetupService& s, std::string_view carDir) {
  auto list = setups::ListSetups(s.Client, s.Ctx, carDir);
  if (!list) return failed(s, list.error());
  base::Json b = base::Json::MakeObject();
  b.Add("korvane_env", base::Json::Str(s.Access.EnvName));
  base::Json items = base::Json::MakeArray();
  for (const auto& f : *list) items.Push(setups::SetupFamilyJson(f));
  b.Add("setups", std::move(items));
  return Reply{200, std::move(b)};
}

std::optional<SetupUploadBody> parseSetupUploadBody(std::string_view body) {
  auto j = objectBody(body);
  if (!j) return std::nullopt;
  SetupUploadBody b;
  base::FieldReader f(*j, "setup upload");
  f.Str("rel_path", b.RelPath).Str("family_id", b.FamilyID).Str("name", b.Name).Str("track_name", b.TrackName);
  f.Str("season_tag", b.SeasonTag).Str("notes", b.Notes).Str("car_setup_yaml", b.CarSetupYAML);
  // Absent or null: not sent. A lap time must fit a 64-bit integer.
  double temp = 0;
  // The integer reader refuses a fraction, so a lap_time_ms of 1.5 makes the whole body invalid
  // instead of being rounded.
  int64_t lap = 0;
  f.Double("track_temp_c", temp).Int("lap_time_ms", lap);
  if (!f.Done()) return std::nullopt;
  // The number alone cannot tell a sent 0 from an absent field, since both leave temp at 0. Asking
  // the reader keeps a real 0 degrees as a value and an absent one as nullopt.
  if (f.Has("track_temp_c")) b.TrackTempC = temp;
  if (f.Has("lap_time_ms")) b.LapTimeMs = lap;
  return b;
}

Reply uploadSetup(const SetupService& s, std::string_view body) {
  auto b = parseSetupUploadBody(body);
  if (!b) return ErrorReply(400, "invalid JSON");
  // The file is read before the service is contacted, so a path that is missing or leaves the
  // setups folder is refused without a request.
  auto file = setups::ReadLocalSetupBytes(s.Access.SetupsDir, b->RelPath);
  if (!file) return ErrorReply(400, file.error().message);
  if (!base::TrimSpace(b->FamilyID).empty()) {
    // A family ID that is not blank selects the new-version path. The trimmed ID is used for both
    // calls, so stray blanks from the page do not end up in the request.
    std::string familyID = base::TrimSpace(b->FamilyID);
    auto family = setups::GetSetup(s.Client, s.Ctx, familyID);
    if (!family) return failed(s, family.error());
    // A family holds setups of one car. The lookup exists for this check: a file from gt3 aimed at
    // an mx5 family stops here with 400, before its bytes are sent.
    if (family->Family.CarDir != file->CarDir) {
      return ErrorReply(400, "setup file car_dir '" + file->CarDir + "' does not match target family car_dir '" +
                                 family->Family.CarDir + "'");
    }
    auto req = withVersionDetails(setups::UploadRequestFor<setups::AddSetupVersionRequest>(*file), *b);
    auto added = setups::UploadSetupVersion(s.Client, s.Ctx, familyID, req);
    if (!added) return failed(s, added.error());
    return Reply{201, setups::AddVersionResponseJson(*added)};
  }
  auto req = withVersionDetails(setups::UploadRequestFor<setups::CreateSetupRequest>(*file), *b);
  // Name, track and season tag belong to the family, so they are sent when one is created and
  // ignored when a version is added to an existing one.
  req.TrackName = b->TrackName;
  req.Name = b->Name;
  req.SeasonTag = b->SeasonTag;
  auto created = setups::CreateSetup(s.Client, s.Ctx, req);
  if (!created) return failed(s, created.error());
  return Reply{201, setups::CreateSetupResponseJson(*created)};
}

Reply getCloudSetup(const SetupService& s, std::string_view familyID) {
  auto detail = setups::GetSetup(s.Client, s.Ctx, familyID);
  if (!detail) return failed(s, detail.error());
  // Detail and shares come from two requests, and the reply is built after both succeed, so the
  // page does not get a family with its share list silently missing.
  auto shares = setups::ListSetupShares(s.Client, s.Ctx, familyID);
  if (!shares) return failed(s, shares.error());
  base::Json b = base::Json::MakeObject();
  b.Add("family", setups::SetupFamilyJson(detail->Family));
  base::Json versions = base::Json::MakeArray();
  for (const auto& v : detail->Versions) versions.Push(setups::SetupVersionJson(v));
  b.Add("versions", std::move(versions));
  base::Json list = base::Json::MakeArray();
  for (const auto& sh : *shares) list.Push(setups::SetupShareJson(sh));
  b.Add("shares", std::move(list));
  return Reply{200, std::move(b)};
}

Reply diffCloudSetup(const SetupService& s, std::string_view familyID, const std::optional<std::string>& from,
                     const std::optional<std::string>& to) {
  // Both values are checked before the service is asked, and one message covers a missing,
  // malformed or too small number on either side.
  auto f = positiveInt(from), t = positiveInt(to);
  if (!f || !t) return ErrorReply(400, "from and to must be positive integers");
  auto d = setups::DiffSetupVersions(s.Client, s.Ctx, familyID, *f, *t);
  if (!d) return failed(s, d.error());
  return Reply{200, setups::SetupDiffResponseJson(*d)};
}

Reply createCloudSetupShare(const SetupService& s, std::string_view familyID, std::string_view body) {
  setups::CreateSetupShareRequest req;
  // An empty body is valid and sends the request with its defaults. A body with text in it has to
  // be a JSON object.
  if (!base::TrimSpace(body).empty()) {
    auto j = objectBody(body);
    if (!j) return ErrorReply(400, "invalid JSON");
    int64_t version = 0;
    base::FieldReader f(*j, "setup share");
    f.Int("version_num", version).Int("expires_in_days", req.ExpiresInDays);
    if (!f.Done()) return ErrorReply(400, "invalid JSON");
    // The version is set when the page sent a value that is not null, so that the 0 in the local
    // variable is not sent as a version number.
    if (j->contains("version_num") && !(*j)["version_num"].is_null()) req.VersionNum = version;
  }
  auto share = setups::CreateSetupShare(s.Client, s.Ctx, familyID, req);
  if (!share) return failed(s, share.error());
  return Reply{201, setups::SetupShareJson(*share)};
}

Reply revokeCloudSetupShare(const SetupService& s, std::string_view familyID, std::string_view shareID) {
  if (auto st = setups::RevokeSetupShare(s.Client, s.Ctx, familyID, shareID); !st) return failed(s, st.error());
  base::Json b = base::Json::MakeObject();
  b.Add("ok", base::Json::Bool(true));
  return Reply{200, std::move(b)};
}

Reply installCloudSetup(const SetupService& s, std::string_view familyID, std::string_view body) {
  // Starting at 0 lets a missing version_num fail the same check as one below 1, so bad JSON, a
  // wrong type and a missing field share one message.
  int64_t version = 0;
  std::string subdir;
  auto j = objectBody(body);
  bool ok = j.has_value();
  if (ok) {
    base::FieldReader f(*j, "setup install");
    f.Int("version_num", version).Str("subdir", subdir);
    ok = f.Done().has_value();
  }
  if (!ok || version < 1) return ErrorReply(400, "version_num >= 1 is required");
  auto dl = setups::DownloadSetupVersion(s.Client, s.Ctx, familyID, version);
  if (!dl) return failed(s, dl.error());
  return installDownloaded(s, *dl, subdir);
}

Reply resolveSharedSetup(const SetupService& s, std::string_view body) {
  std::string code;
  auto j = objectBody(body);
  if (j) {
    base::FieldReader f(*j, "share code");
    f.Str("code", code);
    // Clearing the code sends a wrongly typed body into the same refusal as a missing or blank
    // code.
    if (!f.Done()) code.clear();
  }
  if (base::TrimSpace(code).empty()) return ErrorReply(400, "share code is required");
  auto r = setups::ResolveSharedSetup(s.Client, s.Ctx, code);
  if (!r) return failed(s, r.error());
  return Reply{200, setups::ResolvedSharedSetupJson(*r)};
}

Reply installSharedSetup(const SetupService& s, std::string_view body) {
  std::string code, subdir;
  int64_t version = 0;
  std::optional<int64_t> versionNum;
  auto j = objectBody(body);
  if (j) {
    base::FieldReader f(*j, "shared install");
    f.Str("code", code).Str("subdir", subdir).Int("version_num", version);
    if (!f.Done()) code.clear();
    // An absent or null version stays nullopt, leaving the choice to the download call. When the
    // fields failed to parse, the code was cleared above, so this value goes unused.
    if (j->contains("version_num") && !(*j)["version_num"].is_null()) versionNum = version;
  }
  if (base::TrimSpace(code).empty()) return ErrorReply(400, "share code is required");
  auto dl = setups::DownloadSharedSetup(s.Client, s.Ctx, code, versionNum);
  if (!dl) return failed(s, dl.error());
  std::string sub = base::TrimSpace(subdir);
  // Without a subfolder a shared setup goes into "Shared", so mx5/race.sto arrives as
  // mx5/Shared/race.sto and does not land on the user's own file of that name. An install from the
  // user's vault has no such default.
  return installDownloaded(s, *dl, sub.empty() ? "Shared" : sub);
}

}  // namespace stewdesk::localui

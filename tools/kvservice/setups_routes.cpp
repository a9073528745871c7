// The cloud setups endpoints of the service stand-in: families of
// versioned ".sto" files per owner token and environment, the YAML diff,
// share codes and the two downloads with their headers. Every handler runs
// with svc.Mutex() held (taken by the route table below).
#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/base/sha256.h"
#include "internal/base/text.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/route_groups.h"
#include "tools/kvservice/setups_store.h"

namespace stewdesk::kvservice {
namespace {

using nlohmann::json;
using Req = httplib::Request;
using Res = httplib::Response;

// The X-KV-Env header wins over the service's configured environment. The result is lower-cased
// both when a family is stored and when it is looked up, so "Prod" and "prod" name the same
// environment.
std::string requestEnv(FakeService& svc, const Req& req) {
  std::string env = req.get_header_value("X-KV-Env");
  if (env.empty()) env = svc.Auth().korvaneEnv;
  return base::ToLowerASCII(env);
}

// The owner's family, or an error answer written and nullptr.
StoredFamily* ownedFamily(FakeService& svc, const Req& req, Res& res) {
  // The token is checked before the lookup, so a caller without a valid one gets 401 whether or
  // not the family exists.
  if (!svc.Authorized(req)) {
    WriteError(res, 401, "invalid or expired token", "unauthorized");
    return nullptr;
  }
  auto& st = svc.Ext<SetupsState>();
  auto it = st.families.find(req.matches[1]);
  // An unknown id, another owner's family and a family of another environment all get the same
  // 404. Ownership is tied to the token text itself: the same person with a different token does
  // not see the family.
  if (it == st.families.end() || it->second.owner != BearerToken(req) || it->second.env != requestEnv(svc, req)) {
    WriteError(res, 404, "setup family not found", "not_found");
    return nullptr;
  }
  // Points into the map held by SetupsState, so it is good only while the caller keeps the service
  // mutex.
  return &it->second;
}

// Reads the keys every upload carries into v; false after an error answer.
bool readUpload(const json& body, StoredVersion& v, Res& res) {
  // The body must already be known to be an object, because value() throws on other JSON types;
  // both callers check this first.
  v.filename = body.value("filename", "");
  v.notes = body.value("notes", "");
  v.yaml = body.value("car_setup_yaml", "");
  // The two measurements are optional. A missing one, or one of the wrong type, leaves the field
  // empty instead of refusing the upload.
  if (body.contains("track_temp_c") && body["track_temp_c"].is_number()) v.trackTemp = body["track_temp_c"];
  if (body.contains("lap_time_ms") && body["lap_time_ms"].is_number_integer()) v.lapTime = body["lap_time_ms"];
  auto bytes = base64Decode(body.value("data_base64", ""));
  if (v.filename.empty() || !bytes) {
    WriteError(res, 400, "filename and data_base64 are required", "bad_request");
    return false;
  }
  // The limits apply to the decoded file, not to the longer base64 text, and both ends are
  // allowed: 16 and 65536 bytes pass, 15 and 65537 do not.
  auto n = static_cast<int64_t>(bytes->size());
  if (n < kMinBytes || n > kMaxBytes) {
    WriteError(res, 413, "setup file must be 16 to 65536 bytes", "bad_size");
    return false;
  }
  v.bytes = std::move(*bytes);
  // The digest is taken from the decoded bytes, so it matches what writeFile later sends along
  // with it.
  v.sha = base::Sha256Hex(v.bytes);
  return true;
}

// Gives null both for malformed text and for valid JSON that is not an object, such as a list, so
// callers need a single is_object test.
json parseBody(const Req& req) {
  json j = json::parse(req.body, nullptr, false);
  return j.is_object() ? j : json();
}

// The "version_num" of a body when it is an integer.
std::optional<int64_t> versionNumOf(const json& body) {
  if (body.is_object() && body.contains("version_num") && body["version_num"].is_number_integer()) {
    return body["version_num"].get<int64_t>();
  }
  return std::nullopt;
}

// The headers carry what the client cannot learn from the raw bytes. The filename and digest
// belong to the version, the car and environment to the family.
void writeFile(Res& res, const StoredFamily& f, const StoredVersion& v) {
  res.status = 200;
  res.set_header("X-KV-Setup-SHA256", v.sha);
  res.set_header("X-KV-Setup-Filename", v.filename);
  res.set_header("X-KV-Setup-CarDir", f.carDir);
  res.set_header("X-KV-Setup-Env", f.env);
  res.set_content(v.bytes, "application/octet-stream");
}

// Both pointers refer to records inside SetupsState. They hold only under the service mutex and
// until a version is added to the family, as growing the vector can move its elements.
struct SharedSetup {
  const StoredFamily* family = nullptr;
  const StoredVersion* version = nullptr;
};

// A live share for the body's code, with its family and version (the
// wanted one, else the shared one, else the latest); an error answer is
// written otherwise.
std::optional<SharedSetup> resolveShare(FakeService& svc, const Req& req, Res& res,
                                        std::optional<int64_t> wantVersion) {
  // Any valid token will do: neither owner nor environment is compared, since a share is meant to
  // open a family to other callers.
  if (!svc.Authorized(req)) {
    WriteError(res, 401, "invalid or expired token", "unauthorized");
    return std::nullopt;
  }
  json body = parseBody(req);
  std::string code = body.is_object() ? body.value("code", "") : "";
  auto& st = svc.Ext<SetupsState>();
  auto it = std::find_if(st.shares.begin(), st.shares.end(), [&](const StoredShare& s) { return s.code == code; });
  if (code.empty() || it == st.shares.end() || it->revokedAt || it->expiresAt <= st.clockMs) {
    WriteError(res, 404, "share code not found or expired", "share_not_found");
    return std::nullopt;
  }
  const StoredFamily& f = st.families.at(it->familyID);
  // Say a family has versions 1 to 3 and the share names 2. A request for 1 gets 1, and a request
  // without a number gets 2. If the share named no version, the latter would get 3, and 4 after
  // the next upload. back() is valid because a family is stored with its first version.
  int64_t num = wantVersion ? *wantVersion : (it->versionNum ? *it->versionNum : f.versions.back().num);
  const StoredVersion* v = findVersion(f, num);
  if (!v) {
    WriteError(res, 404, "setup version not found", "not_found");
    return std::nullopt;
  }
  return SharedSetup{&f, v};
}

// GET /api/setups[?car_dir=]: the caller's families in this environment.
void listFamilies(FakeService& svc, const Req& req, Res& res) {
  if (!svc.Authorized(req)) return WriteError(res, 401, "invalid or expired token", "unauthorized");
  std::string car = req.get_param_value("car_dir");
  json list = json::array();
  // Families come in the text order of their ids, not by age: "fam_10" is listed before "fam_2".
  for (const auto& [id, f] : svc.Ext<SetupsState>().families) {
    // An empty or absent car_dir turns the filter off.
    if (f.owner == BearerToken(req) && f.env == requestEnv(svc, req) && (car.empty() || f.carDir == car)) {
      list.push_back(familyJSON(f));
    }
  }
  WriteJSON(res, 200, json{{"setups", list}}.dump());
}

// POST /api/setups: a new family with its first version.
void createFamily(FakeService& svc, const Req& req, Res& res) {
  const Grant* g = svc.Authorized(req);
  if (!g) return WriteError(res, 401, "invalid or expired token", "unauthorized");
  json body = parseBody(req);
  if (!body.is_object() || body.value("car_dir", "").empty()) {
    return WriteError(res, 400, "car_dir is required", "bad_request");
  }
  StoredVersion v;
  // Ids and times are drawn only after the upload has passed, so a refused request leaves the
  // counters, and thus later answers, unchanged.
  if (!readUpload(body, v, res)) return;
  auto& st = svc.Ext<SetupsState>();
  StoredFamily f;
  f.id = st.newID("fam_");
  f.env = requestEnv(svc, req);
  f.owner = BearerToken(req);
  f.ownerLabel = g->label;
  f.carDir = body.value("car_dir", "");
  f.trackName = body.value("track_name", "");
  f.name = body.value("name", "");
  if (f.name.empty()) f.name = v.filename;
  f.seasonTag = body.value("season_tag", "");
  // One reading of the counter serves all three fields; separate calls to now() would give three
  // different times.
  f.createdAt = f.updatedAt = v.createdAt = st.now();
  v.id = st.newID("ver_");
  v.num = 1;
  f.versions.push_back(v);
  // The answer is built after the version is added, so latest_version is 1, and before the family
  // is moved into the map, which would leave its fields unusable.
  json answer = {{"family", familyJSON(f)}, {"version", versionJSON(f, v)}};
  st.families[f.id] = std::move(f);
  WriteJSON(res, 201, answer.dump());
}

// POST /api/setups/shared/resolve: what a share code stands for.
void resolveSharedSetup(FakeService& svc, const Req& req, Res& res) {
  // No version is passed on, so a "version_num" in the body has no effect here, unlike in the
  // download.
  auto shared = resolveShare(svc, req, res, std::nullopt);
  if (!shared) return;
  const StoredFamily& f = *shared->family;
  WriteJSON(
      res, 200,
      json{{"korvane_env", f.env}, {"family", familyJSON(f)}, {"version", versionJSON(f, *shared->version)}}.dump());
}

// POST /api/setups/shared/download: the file behind a share code.
void downloadSharedSetup(FakeService& svc, const Req& req, Res& res) {
  // A missing or non-integer "version_num" gives no wanted version, and resolveShare falls back to
  // the shared or latest one.
  auto shared = resolveShare(svc, req, res, versionNumOf(parseBody(req)));
  if (!shared) return;
  writeFile(res, *shared->family, *shared->version);
}

// GET /api/setups/{id}: the family and all its versions.
void getFamily(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  json versions = json::array();
  for (const auto& v : f->versions) versions.push_back(versionJSON(*f, v));
  WriteJSON(res, 200, json{{"family", familyJSON(*f)}, {"versions", versions}}.dump());
}

// POST /api/setups/{id}/versions: the next version of a family.
void addVersion(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  json body = parseBody(req);
  if (!body.is_object()) return WriteError(res, 400, "invalid JSON body", "bad_request");
  std::string car = body.value("car_dir", "");
  // The car may be left out, but when sent it has to equal the family's exactly, since all
  // versions of a family are for one car.
  if (!car.empty() && car != f->carDir) {
    return WriteError(res, 409, "car_dir does not match the setup family", "car_mismatch");
  }
  StoredVersion v;
  if (!readUpload(body, v, res)) return;
  auto& st = svc.Ext<SetupsState>();
  v.id = st.newID("ver_");
  // Versions are only ever appended, so the last one has the highest number and numbers are not
  // reused: after 1 and 2 comes 3.
  v.num = f->versions.back().num + 1;
  f->updatedAt = v.createdAt = st.now();
  f->versions.push_back(v);
  WriteJSON(res, 201, json{{"family_id", f->id}, {"latest_version", v.num}, {"version", versionJSON(*f, v)}}.dump());
}

// GET /api/setups/{id}/diff?from=&to=: the YAML keys that changed.
void diffVersions(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  // Missing or non-numeric text reads as 0. Numbering starts at 1, so 0 finds no version and ends
  // in the 404 below.
  int64_t from = std::atoll(req.get_param_value("from").c_str());
  int64_t to = std::atoll(req.get_param_value("to").c_str());
  const StoredVersion* a = findVersion(*f, from);
  const StoredVersion* b = findVersion(*f, to);
  if (!a || !b) return WriteError(res, 404, "setup version not found", "not_found");
  // An empty change list can mean equal YAML or no YAML on both sides; the two has_yaml flags tell
  // these apart.
  WriteJSON(res, 200,
            json{{"family_id", f->id},
                 {"from_version", from},
                 {"to_version", to},
                 {"from_has_yaml", !a->yaml.empty()},
                 {"to_has_yaml", !b->yaml.empty()},
                 {"changes", yamlChanges(a->yaml, b->yaml)}}
                .dump());
}

// GET /api/setups/{id}/versions/{n}/download: one version's file.
void downloadVersion(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  // The second capture of the route is the version number, and its pattern lets only digits
  // through.
  const StoredVersion* v = findVersion(*f, std::atoll(std::string(req.matches[2]).c_str()));
  if (!v) return WriteError(res, 404, "setup version not found", "not_found");
  writeFile(res, *f, *v);
}

// POST /api/setups/{id}/shares: a share code for a version or the latest.
void createShare(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  json body = parseBody(req);
  if (!body.is_object()) return WriteError(res, 400, "invalid JSON body", "bad_request");
  auto& st = svc.Ext<SetupsState>();
  StoredShare s;
  // Without an integer "version_num" the share stays unpinned and follows the family's latest
  // version.
  s.versionNum = versionNumOf(body);
  if (s.versionNum && !findVersion(*f, *s.versionNum)) {
    return WriteError(res, 404, "setup version not found", "not_found");
  }
  // The default applies only when the key is absent; an explicit 0 is refused.
  int64_t days = body.value("expires_in_days", int64_t{30});
  if (days < 1 || days > 90) return WriteError(res, 400, "expires_in_days must be 1 to 90", "bad_request");
  s.id = st.newID("shr_");
  s.code = newShareCode();
  s.familyID = f->id;
  s.env = f->env;
  s.createdAt = st.now();
  // The sum needs 64 bits: 30 days alone are 2,592,000,000 ms, more than a signed 32-bit integer
  // holds.
  s.expiresAt = s.createdAt + days * kDayMs;
  st.shares.push_back(s);
  WriteJSON(res, 201, shareJSON(s, true).dump());
}

// GET /api/setups/{id}/shares: the family's shares, without their codes.
void listShares(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  json list = json::array();
  // Revoked and expired shares are listed too; shareJSON adds "revoked_at" to the former.
  for (const auto& s : svc.Ext<SetupsState>().shares) {
    if (s.familyID == f->id) list.push_back(shareJSON(s, false));
  }
  WriteJSON(res, 200, json{{"shares", list}}.dump());
}

// DELETE /api/setups/{id}/shares/{share}: revokes a share (once).
void revokeShare(FakeService& svc, const Req& req, Res& res) {
  StoredFamily* f = ownedFamily(svc, req, res);
  if (!f) return;
  auto& st = svc.Ext<SetupsState>();
  for (auto& s : st.shares) {
    // The family must match as well, so a share cannot be revoked through another family's path.
    if (s.familyID == f->id && s.id == req.matches[2]) {
      // A repeated call still answers ok but keeps the first revocation time and does not advance
      // the counter.
      if (!s.revokedAt) s.revokedAt = st.now();
      return WriteJSON(res, 200, R"({"ok":true})");
    }
  }
  WriteError(res, 404, "share not found", "not_found");
}

using SetupsHandler = void (*)(FakeService&, const Req&, Res&);

// One row of the route table: the FakeService member that registers for an HTTP method, the path
// pattern and the handler to run.
struct SetupsRoute {
  void (FakeService::*add)(const std::string& pattern, FakeService::Handler h);  // &FakeService::Get, ...
  const char* pattern;
  SetupsHandler handler;
};

// In registration order: the fixed "shared" paths before "{id}".
const SetupsRoute kSetupsRoutes[] = {
    {&FakeService::Get, "/api/setups", listFamilies},
    {&FakeService::Post, "/api/setups", createFamily},
    {&FakeService::Post, "/api/setups/shared/resolve", resolveSharedSetup},
    {&FakeService::Post, "/api/setups/shared/download", downloadSharedSetup},
    {&FakeService::Get, R"(/api/setups/([^/]+))", getFamily},
    {&FakeService::Post, R"(/api/setups/([^/]+)/versions)", addVersion},
    {&FakeService::Get, R"(/api/setups/([^/]+)/diff)", diffVersions},
    {&FakeService::Get, R"(/api/setups/([^/]+)/versions/(\d+)/download)", downloadVersion},
    {&FakeService::Post, R"(/api/setups/([^/]+)/shares)", createShare},
    {&FakeService::Get, R"(/api/setups/([^/]+)/shares)", listShares},
    {&FakeService::Delete, R"(/api/setups/([^/]+)/shares/([^/]+))", revokeShare},
};

}  // namespace

// Binds each table row to the service. The closure copies the handler but refers to the service,
// which must therefore outlive its routes.
void RegisterSetupsRoutes(FakeService& svc) {
  for (const auto& r : kSetupsRoutes) {
    (svc.*r.add)(r.pattern, [&svc, h = r.handler](const Req& req, Res& res) {
      // Held until the handler returns, so the pointers from ownedFamily and resolveShare stay
      // valid, and a check and the change that follows it are one step.
      std::lock_guard lock(svc.Mutex());
      h(svc, req, res);
    });
  }
}

}  // namespace stewdesk::kvservice

// The cloud setups endpoints of the service stand-in: families of
// versioned ".sto" files per owner token and environment, the YAML diff,
// share codes and the two downloads with their headers. State lives in
// FakeService::Ext<SetupsState>() under svc.Mutex(); times come from a
// counter so that answers are reproducible.
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/base/random.h"
#include "internal/base/sha256.h"
#include "internal/base/url.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {
namespace {

using nlohmann::json;

struct StoredVersion {
  std::string id;
  int64_t num = 0;
  std::string filename, bytes, sha, notes, yaml;
  std::optional<double> trackTemp;
  std::optional<int64_t> lapTime;
  int64_t createdAt = 0;
};

struct StoredFamily {
  std::string id, env, owner, ownerLabel, carDir, trackName, name, seasonTag;
  int64_t createdAt = 0, updatedAt = 0;
  std::vector<StoredVersion> versions;
};

struct StoredShare {
  std::string id, code, familyID, env;
  std::optional<int64_t> versionNum;
  int64_t expiresAt = 0, createdAt = 0;
  std::optional<int64_t> revokedAt;
};

struct SetupsState {
  std::map<std::string, StoredFamily> families;
  std::vector<StoredShare> shares;
  int64_t nextID = 1;
  int64_t clockMs = 1767225600000;  // 2026-01-01, one millisecond per change
  int64_t now() { return clockMs++; }
  std::string newID(const char* prefix) { return prefix + std::to_string(nextID++); }
};

constexpr int64_t kMinBytes = 16, kMaxBytes = 65536;
constexpr int64_t kDayMs = 86'400'000;

std::optional<std::string> base64Decode(const std::string& in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out(in.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  size_t pad = 0;
  if (!in.empty() && in.back() == '=') pad++;
  if (in.size() > 1 && in[in.size() - 2] == '=') pad++;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string requestEnv(FakeService& svc, const httplib::Request& req) {
  std::string env = req.get_header_value("X-KV-Env");
  if (env.empty()) env = svc.Auth().korvaneEnv;
  return base::ToLowerASCII(env);
}

json familyJSON(const StoredFamily& f) {
  json j = {{"id", f.id},
            {"korvane_env", f.env},
            {"car_dir", f.carDir},
            {"track_name", f.trackName},
            {"name", f.name},
            {"season_tag", f.seasonTag},
            {"latest_version", f.versions.empty() ? 0 : f.versions.back().num}};
  if (!f.ownerLabel.empty()) j["owner_label"] = f.ownerLabel;
  j["created_at"] = f.createdAt;
  j["updated_at"] = f.updatedAt;
  return j;
}

json versionJSON(const StoredFamily& f, const StoredVersion& v) {
  json j = {{"id", v.id},
            {"family_id", f.id},
            {"version_num", v.num},
            {"filename", v.filename},
            {"size_bytes", static_cast<int64_t>(v.bytes.size())},
            {"sha256", v.sha},
            {"notes", v.notes},
            {"track_temp_c", v.trackTemp ? json(*v.trackTemp) : json(nullptr)},
            {"lap_time_ms", v.lapTime ? json(*v.lapTime) : json(nullptr)},
            {"has_yaml", !v.yaml.empty()},
            {"created_at", v.createdAt}};
  return j;
}

json shareJSON(const StoredShare& s, bool withCode) {
  json j = {{"id", s.id}};
  if (withCode) j["code"] = s.code;
  j["family_id"] = s.familyID;
  j["version_num"] = s.versionNum ? json(*s.versionNum) : json(nullptr);
  j["korvane_env"] = s.env;
  j["expires_at"] = s.expiresAt;
  if (s.revokedAt) j["revoked_at"] = *s.revokedAt;
  j["created_at"] = s.createdAt;
  return j;
}

// Flattens "key: value" lines, nested by indentation, into "a.b.c" paths.
std::map<std::string, std::string> flattenYAML(const std::string& text) {
  std::map<std::string, std::string> out;
  std::vector<std::pair<size_t, std::string>> stack;  // indentation, key
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line[indent] == '#' || line.compare(indent, 3, "---") == 0 ||
        line.compare(indent, 3, "...") == 0) {
      continue;
    }
    size_t colon = line.find(':', indent);
    if (colon == std::string::npos) continue;
    std::string key = line.substr(indent, colon - indent);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    std::string path;
    for (const auto& [_, k] : stack) path += k + ".";
    path += key;
    if (value.empty()) {
      stack.emplace_back(indent, key);
    } else {
      out[path] = value;
    }
  }
  return out;
}

// The owner's family, or an error answer written and nullptr.
StoredFamily* ownedFamily(FakeService& svc, const httplib::Request& req, httplib::Response& res) {
  if (!svc.Authorized(req)) {
    WriteError(res, 401, "invalid or expired token", "unauthorized");
    return nullptr;
  }
  auto& st = svc.Ext<SetupsState>();
  auto it = st.families.find(req.matches[1]);
  if (it == st.families.end() || it->second.owner != BearerToken(req) || it->second.env != requestEnv(svc, req)) {
    WriteError(res, 404, "setup family not found", "not_found");
    return nullptr;
  }
  return &it->second;
}

// Reads the keys every upload carries into v; false after an error answer.
bool readUpload(const json& body, StoredVersion& v, httplib::Response& res) {
  v.filename = body.value("filename", "");
  v.notes = body.value("notes", "");
  v.yaml = body.value("car_setup_yaml", "");
  if (body.contains("track_temp_c") && body["track_temp_c"].is_number()) v.trackTemp = body["track_temp_c"];
  if (body.contains("lap_time_ms") && body["lap_time_ms"].is_number_integer()) v.lapTime = body["lap_time_ms"];
  auto bytes = base64Decode(body.value("data_base64", ""));
  if (v.filename.empty() || !bytes) {
    WriteError(res, 400, "filename and data_base64 are required", "bad_request");
    return false;
  }
  auto n = static_cast<int64_t>(bytes->size());
  if (n < kMinBytes || n > kMaxBytes) {
    WriteError(res, 413, "setup file must be 16 to 65536 bytes", "bad_size");
    return false;
  }
  v.bytes = std::move(*bytes);
  v.sha = base::Sha256Hex(v.bytes);
  return true;
}

json parseBody(const httplib::Request& req) {
  json j = json::parse(req.body, nullptr, false);
  return j.is_object() ? j : json();
}

void writeFile(httplib::Response& res, const StoredFamily& f, const StoredVersion& v) {
  res.status = 200;
  res.set_header("X-KV-Setup-SHA256", v.sha);
  res.set_header("X-KV-Setup-Filename", v.filename);
  res.set_header("X-KV-Setup-CarDir", f.carDir);
  res.set_header("X-KV-Setup-Env", f.env);
  res.set_content(v.bytes, "application/octet-stream");
}

const StoredVersion* findVersion(const StoredFamily& f, int64_t num) {
  for (const auto& v : f.versions) {
    if (v.num == num) return &v;
  }
  return nullptr;
}

// A live share for the code, with its family and version; an error answer
// is written otherwise.
bool resolveShare(FakeService& svc, const httplib::Request& req, httplib::Response& res,
                  std::optional<int64_t> wantVersion, const StoredFamily** fam, const StoredVersion** ver) {
  if (!svc.Authorized(req)) {
    WriteError(res, 401, "invalid or expired token", "unauthorized");
    return false;
  }
  json body = parseBody(req);
  std::string code = body.is_object() ? body.value("code", "") : "";
  auto& st = svc.Ext<SetupsState>();
  auto it = std::find_if(st.shares.begin(), st.shares.end(), [&](const StoredShare& s) { return s.code == code; });
  if (code.empty() || it == st.shares.end() || it->revokedAt || it->expiresAt <= st.clockMs) {
    WriteError(res, 404, "share code not found or expired", "share_not_found");
    return false;
  }
  const StoredFamily& f = st.families.at(it->familyID);
  int64_t num = wantVersion ? *wantVersion : (it->versionNum ? *it->versionNum : f.versions.back().num);
  const StoredVersion* v = findVersion(f, num);
  if (!v) {
    WriteError(res, 404, "setup version not found", "not_found");
    return false;
  }
  *fam = &f;
  *ver = v;
  return true;
}

}  // namespace

void RegisterSetupsRoutes(FakeService& svc) {
  svc.Get("/api/setups", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    if (!svc.Authorized(req)) return WriteError(res, 401, "invalid or expired token", "unauthorized");
    std::string car = req.get_param_value("car_dir");
    json list = json::array();
    for (const auto& [id, f] : svc.Ext<SetupsState>().families) {
      if (f.owner == BearerToken(req) && f.env == requestEnv(svc, req) && (car.empty() || f.carDir == car)) {
        list.push_back(familyJSON(f));
      }
    }
    WriteJSON(res, 200, json{{"setups", list}}.dump());
  });

  svc.Post("/api/setups", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    const Grant* g = svc.Authorized(req);
    if (!g) return WriteError(res, 401, "invalid or expired token", "unauthorized");
    json body = parseBody(req);
    if (!body.is_object() || body.value("car_dir", "").empty()) {
      return WriteError(res, 400, "car_dir is required", "bad_request");
    }
    StoredVersion v;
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
    f.createdAt = f.updatedAt = v.createdAt = st.now();
    v.id = st.newID("ver_");
    v.num = 1;
    f.versions.push_back(v);
    json answer = {{"family", familyJSON(f)}, {"version", versionJSON(f, v)}};
    st.families[f.id] = std::move(f);
    WriteJSON(res, 201, answer.dump());
  });

  svc.Post("/api/setups/shared/resolve", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    const StoredFamily* f = nullptr;
    const StoredVersion* v = nullptr;
    if (!resolveShare(svc, req, res, std::nullopt, &f, &v)) return;
    WriteJSON(res, 200,
              json{{"korvane_env", f->env}, {"family", familyJSON(*f)}, {"version", versionJSON(*f, *v)}}.dump());
  });

  svc.Post("/api/setups/shared/download", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    json body = parseBody(req);
    std::optional<int64_t> want;
    if (body.is_object() && body.contains("version_num") && body["version_num"].is_number_integer()) {
      want = body["version_num"].get<int64_t>();
    }
    const StoredFamily* f = nullptr;
    const StoredVersion* v = nullptr;
    if (!resolveShare(svc, req, res, want, &f, &v)) return;
    writeFile(res, *f, *v);
  });

  svc.Get(R"(/api/setups/([^/]+))", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    json versions = json::array();
    for (const auto& v : f->versions) versions.push_back(versionJSON(*f, v));
    WriteJSON(res, 200, json{{"family", familyJSON(*f)}, {"versions", versions}}.dump());
  });

  svc.Post(R"(/api/setups/([^/]+)/versions)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    json body = parseBody(req);
    if (!body.is_object()) return WriteError(res, 400, "invalid JSON body", "bad_request");
    std::string car = body.value("car_dir", "");
    if (!car.empty() && car != f->carDir) {
      return WriteError(res, 409, "car_dir does not match the setup family", "car_mismatch");
    }
    StoredVersion v;
    if (!readUpload(body, v, res)) return;
    auto& st = svc.Ext<SetupsState>();
    v.id = st.newID("ver_");
    v.num = f->versions.back().num + 1;
    f->updatedAt = v.createdAt = st.now();
    f->versions.push_back(v);
    WriteJSON(res, 201, json{{"family_id", f->id}, {"latest_version", v.num}, {"version", versionJSON(*f, v)}}.dump());
  });

  svc.Get(R"(/api/setups/([^/]+)/diff)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    int64_t from = std::atoll(req.get_param_value("from").c_str());
    int64_t to = std::atoll(req.get_param_value("to").c_str());
    const StoredVersion* a = findVersion(*f, from);
    const StoredVersion* b = findVersion(*f, to);
    if (!a || !b) return WriteError(res, 404, "setup version not found", "not_found");
    auto fa = flattenYAML(a->yaml), fb = flattenYAML(b->yaml);
    std::map<std::string, std::pair<json, json>> changes;
    for (const auto& [k, v] : fa) changes[k] = {v, nullptr};
    for (const auto& [k, v] : fb) {
      auto it = changes.find(k);
      if (it == changes.end()) {
        changes[k] = {nullptr, v};
      } else if (it->second.first == v) {
        changes.erase(it);
      } else {
        it->second.second = v;
      }
    }
    json list = json::array();
    for (const auto& [k, ft] : changes) list.push_back({{"path", k}, {"from", ft.first}, {"to", ft.second}});
    WriteJSON(res, 200,
              json{{"family_id", f->id},
                   {"from_version", from},
                   {"to_version", to},
                   {"from_has_yaml", !a->yaml.empty()},
                   {"to_has_yaml", !b->yaml.empty()},
                   {"changes", list}}
                  .dump());
  });

  svc.Get(R"(/api/setups/([^/]+)/versions/(\d+)/download)",
          [&svc](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(svc.Mutex());
            StoredFamily* f = ownedFamily(svc, req, res);
            if (!f) return;
            const StoredVersion* v = findVersion(*f, std::atoll(std::string(req.matches[2]).c_str()));
            if (!v) return WriteError(res, 404, "setup version not found", "not_found");
            writeFile(res, *f, *v);
          });

  svc.Post(R"(/api/setups/([^/]+)/shares)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    json body = parseBody(req);
    if (!body.is_object()) return WriteError(res, 400, "invalid JSON body", "bad_request");
    auto& st = svc.Ext<SetupsState>();
    StoredShare s;
    if (body.contains("version_num") && body["version_num"].is_number_integer()) {
      s.versionNum = body["version_num"].get<int64_t>();
      if (!findVersion(*f, *s.versionNum)) return WriteError(res, 404, "setup version not found", "not_found");
    }
    int64_t days = body.value("expires_in_days", int64_t{30});
    if (days < 1 || days > 90) return WriteError(res, 400, "expires_in_days must be 1 to 90", "bad_request");
    s.id = st.newID("shr_");
    // "S-" and two groups of five from an alphabet without look-alikes.
    static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::string hex = base::RandomHex(10);
    s.code = "S-";
    for (size_t i = 0; i < 10; i++) {
      if (i == 5) s.code += '-';
      s.code += kAlphabet[std::stoi(hex.substr(2 * i, 2), nullptr, 16) % 31];
    }
    s.familyID = f->id;
    s.env = f->env;
    s.createdAt = st.now();
    s.expiresAt = s.createdAt + days * kDayMs;
    st.shares.push_back(s);
    WriteJSON(res, 201, shareJSON(s, true).dump());
  });

  svc.Get(R"(/api/setups/([^/]+)/shares)", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    json list = json::array();
    for (const auto& s : svc.Ext<SetupsState>().shares) {
      if (s.familyID == f->id) list.push_back(shareJSON(s, false));
    }
    WriteJSON(res, 200, json{{"shares", list}}.dump());
  });

  svc.Delete(R"(/api/setups/([^/]+)/shares/([^/]+))", [&svc](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.Mutex());
    StoredFamily* f = ownedFamily(svc, req, res);
    if (!f) return;
    auto& st = svc.Ext<SetupsState>();
    for (auto& s : st.shares) {
      if (s.familyID == f->id && s.id == req.matches[2]) {
        if (!s.revokedAt) s.revokedAt = st.now();
        return WriteJSON(res, 200, R"({"ok":true})");
      }
    }
    WriteError(res, 404, "share not found", "not_found");
  });
}

}  // namespace stewdesk::kvservice

#include "internal/envprofile/store_file.h"

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/json_fields.h"
#include "internal/base/temp_file.h"
#include "internal/base/url.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/paths.h"
#include "internal/envprofile/worker_url.h"

namespace stewdesk::envprofile {
namespace {

// The file's own values, before they are merged over the defaults.
struct FileStore {
  std::string active, workerURL, sessionPath;
  std::map<std::string, Profile> profiles;
};

base::Status decodeProfile(const nlohmann::json& j, Profile& p) {
  return base::FieldReader(j, "Profile")
      .Str("name", p.Name)
      .Str("worker_url", p.WorkerURL)
      .Str("setups_dir", p.SetupsDir)
      .Str("telemetry_dir", p.TelemetryDir)
      .Str("replay_dir", p.ReplayDir)
      .Str("session_path", p.SessionPath)
      .Done();
}

base::Status decodeFile(const nlohmann::json& j, FileStore& fs) {
  return base::FieldReader(j, "Store")
      .Str("active", fs.active)
      .Str("worker_url", fs.workerURL)
      .Str("session_path", fs.sessionPath)
      .Nested("profiles",
              [&](const nlohmann::json& m) -> base::Status {
                if (!m.is_object()) {
                  return base::Fail(std::string("json: cannot unmarshal ") + base::JSONTypeName(m) +
                                    " into field Store.profiles of type map");
                }
                for (const auto& [k, v] : m.items()) {
                  Profile p;
                  if (auto st = decodeProfile(v, p); !st) return st;
                  fs.profiles[k] = p;
                }
                return {};
              })
      .Done();
}

void applyIfSet(std::string& field, const std::string& value) {
  std::string t = base::TrimSpace(value);
  if (!t.empty()) field = t;
}

base::Json encode(const Store& out) {
  base::Json j = base::Json::MakeObject();
  j.Add("active", base::Json::Str(out.Active));
  if (!out.WorkerURL.empty()) j.Add("worker_url", base::Json::Str(out.WorkerURL));
  if (!out.SessionPath.empty()) j.Add("session_path", base::Json::Str(out.SessionPath));
  base::Json profiles = base::Json::MakeObject();
  for (const auto& [name, p] : out.Profiles) profiles.Add(name, ProfileJson(p));  // std::map: sorted
  j.Add("profiles", std::move(profiles));
  return j;
}

}  // namespace

LoadResult LoadStore(const std::string& pathArg) {
  std::string path = pathArg.empty() ? DefaultProfilesPath() : pathArg;
  LoadResult res{DefaultStore(), std::nullopt};
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return res;
  auto data = base::ReadFile(path);
  if (!data) {
    res.err = data.error();
    return res;
  }
  auto parsed = base::ParseJSON(*data);
  FileStore fs;
  if (!parsed) {
    res.err = base::Wrap("parse " + path, parsed.error());
    return res;
  }
  if (auto st = decodeFile(*parsed, fs); !st) {
    res.err = base::Wrap("parse " + path, st.error());
    return res;
  }

  Store& s = res.store;
  if (IsValidEnv(fs.active)) s.Active = NormalizeEnv(fs.active);
  // A set worker_url replaces the default only when it is valid; the first
  // invalid one is reported.
  auto applyWorkerURL = [&](std::string& field, const std::string& value, const std::string& context) {
    if (base::TrimSpace(value).empty()) return;
    auto v = ValidateWorkerURL(value);
    if (v) {
      field = *v;
    } else if (!res.err) {
      res.err = base::Wrap(context, v.error());
    }
  };
  applyWorkerURL(s.WorkerURL, fs.workerURL, "shared worker_url is invalid");
  applyIfSet(s.SessionPath, fs.sessionPath);
  for (auto env : KnownEnvs) {
    auto it = fs.profiles.find(std::string(env));
    if (it == fs.profiles.end()) continue;
    const Profile& in = it->second;
    Profile p = DefaultProfile(env);
    applyWorkerURL(p.WorkerURL, in.WorkerURL, "profile " + std::string(env) + " has invalid worker_url");
    applyIfSet(p.SetupsDir, in.SetupsDir);
    applyIfSet(p.TelemetryDir, in.TelemetryDir);
    applyIfSet(p.ReplayDir, in.ReplayDir);
    applyIfSet(p.SessionPath, in.SessionPath);
    s.Profiles[std::string(env)] = p;
  }
  return res;
}

base::Status SaveStore(const std::string& pathArg, const Store* store) {
  if (!store) return base::Fail("nil store");
  std::string path = pathArg.empty() ? DefaultProfilesPath() : pathArg;

  Store out;
  out.Active = NormalizeEnv(store->Active);
  if (!store->WorkerURL.empty() && store->WorkerURL != DefaultWorkerURL()) out.WorkerURL = store->WorkerURL;
  if (!store->SessionPath.empty() && store->SessionPath != DefaultSessionPath()) out.SessionPath = store->SessionPath;
  for (auto env : KnownEnvs) {
    auto it = store->Profiles.find(std::string(env));
    if (it == store->Profiles.end()) continue;
    const Profile& p = it->second;
    Profile def = DefaultProfile(env);
    Profile diff;
    auto keep = [](const std::string& v, const std::string& d) { return v == d ? std::string() : v; };
    diff.WorkerURL = keep(p.WorkerURL, def.WorkerURL);
    diff.SetupsDir = keep(p.SetupsDir, def.SetupsDir);
    diff.TelemetryDir = keep(p.TelemetryDir, def.TelemetryDir);
    diff.ReplayDir = keep(p.ReplayDir, def.ReplayDir);
    diff.SessionPath = keep(p.SessionPath, def.SessionPath);
    if (diff.WorkerURL.empty() && diff.SetupsDir.empty() && diff.TelemetryDir.empty() && diff.ReplayDir.empty() &&
        diff.SessionPath.empty()) {
      continue;
    }
    diff.Name = std::string(env);
    out.Profiles[diff.Name] = diff;
  }

  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  if (auto st = base::MakeDirs(dir, 0700); !st) return st;
  std::string data = base::MarshalForFile(encode(out));
  return base::WriteViaTempFile(path, data, "profiles-*.json.tmp", 0600);
}

}  // namespace stewdesk::envprofile

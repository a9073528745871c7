/*
 * Reads the profiles file over a full set of defaults and writes back just the values that differ.
 * LoadStore starts from DefaultStore, so each early return still hands out a usable store, and it
 * merges the file in only after the whole of it has been read and parsed. SaveStore compares with
 * the same kind of defaults, so a value left out on saving is filled in again on loading.
 */
#include "internal/envprofile/store_file.h"

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/temp_file.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/paths.h"
#include "internal/envprofile/profile_record.h"
#include "internal/envprofile/worker_url.h"

namespace stewdesk::envprofile {
namespace {

// The file's form: the shared values, omitted when empty, and the
// profiles that differ from the defaults.
constexpr auto kStoreRecord =
    base::Record<Store>("Store", base::Field<&Store::Active>("active"),
                        base::Field<&Store::WorkerURL>("worker_url", base::Emit::kOmitEmpty),
                        base::Field<&Store::SessionPath>("session_path", base::Emit::kOmitEmpty),
                        base::Map<&Store::Profiles, kProfileRecord>("profiles"));

void applyIfSet(std::string& field, const std::string& value) {
  std::string t = base::TrimSpace(value);
  if (!t.empty()) field = t;
}

}  // namespace

LoadResult LoadStore(const std::string& pathArg, const EnvVars& vars) {
  std::string path = pathArg.empty() ? DefaultProfilesPath() : pathArg;
  LoadResult res{DefaultStore(vars), std::nullopt};
  std::error_code ec;
  // Returns here only when the file is known to be absent. When the check itself fails, ec is set
  // and ReadFile tries the file, so that its error is the one reported.
  if (!std::filesystem::exists(base::PathFromUTF8(path), ec) && !ec) return res;
  auto data = base::ReadFile(path);
  if (!data) {
    res.err = data.error();
    return res;
  }
  auto parsed = base::ParseJSON(*data);
  Store fs;  // the file's own values, before they are merged over the defaults
  if (!parsed) {
    res.err = base::Wrap("parse " + path, parsed.error());
    return res;
  }
  if (auto st = base::ReadRecord(kStoreRecord, *parsed, fs); !st) {
    res.err = base::Wrap("parse " + path, st.error());
    return res;
  }

  Store& s = res.store;
  // An unknown name leaves the default environment active and is not reported.
  if (IsValidEnv(fs.Active)) s.Active = NormalizeEnv(fs.Active);
  // A set worker_url replaces the default only when it is valid; the first
  // invalid one is reported.
  auto applyWorkerURL = [&](std::string& field, const std::string& value, const std::string& context) {
    // ValidateWorkerURL accepts blank text and returns an empty address, which would wipe the
    // default in field.
    if (base::TrimSpace(value).empty()) return;
    auto v = ValidateWorkerURL(value);
    if (v) {
      field = *v;
    } else if (!res.err) {
      res.err = base::Wrap(context, v.error());
    }
  };
  // Checked before the profiles, so its error is the one kept when several addresses are bad.
  applyWorkerURL(s.WorkerURL, fs.WorkerURL, "shared worker_url is invalid");
  applyIfSet(s.SessionPath, fs.SessionPath);
  // Goes by the known names, so a profile under another name in the file is ignored here and not
  // written by the next SaveStore.
  for (auto env : KnownEnvs) {
    auto it = fs.Profiles.find(std::string(env));
    if (it == fs.Profiles.end()) continue;
    const Profile& in = it->second;
    Profile p = DefaultProfile(env, vars);
    applyWorkerURL(p.WorkerURL, in.WorkerURL, "profile " + std::string(env) + " has invalid worker_url");
    applyIfSet(p.SetupsDir, in.SetupsDir);
    applyIfSet(p.TelemetryDir, in.TelemetryDir);
    applyIfSet(p.ReplayDir, in.ReplayDir);
    applyIfSet(p.SessionPath, in.SessionPath);
    s.Profiles[std::string(env)] = p;
  }
  return res;
}

base::Status SaveStore(const std::string& pathArg, const Store* store, const EnvVars& vars) {
  if (!store) return base::Fail("nil store");
  std::string path = pathArg.empty() ? DefaultProfilesPath() : pathArg;

  Store out;
  out.Active = NormalizeEnv(store->Active);
  // An empty value and one equal to the default are both left out, so either loads back as the
  // default of that time.
  if (!store->WorkerURL.empty() && store->WorkerURL != DefaultWorkerURL(vars)) out.WorkerURL = store->WorkerURL;
  if (!store->SessionPath.empty() && store->SessionPath != DefaultSessionPath()) out.SessionPath = store->SessionPath;
  for (auto env : KnownEnvs) {
    auto it = store->Profiles.find(std::string(env));
    if (it == store->Profiles.end()) continue;
    const Profile& p = it->second;
    Profile def = DefaultProfile(env, vars);
    Profile diff;
    // An empty result means nothing to store. A cleared setting gives one too, so it returns to
    // its default on the next load.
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
    // Set after the test above, since a name alone is no difference worth storing.
    diff.Name = std::string(env);
    out.Profiles[diff.Name] = diff;
  }

  // A bare file name such as profiles.json has no parent folder, which would give MakeDirs an
  // empty path.
  std::string dir = base::PathToUTF8(base::PathFromUTF8(path).parent_path());
  if (dir.empty()) dir = ".";
  if (auto st = base::MakeDirs(dir, 0700); !st) return st;
  std::string data = base::MarshalForFile(base::WriteRecord(kStoreRecord, out));
  return base::WriteViaTempFile(path, data, "profiles-*.json.tmp", 0600);
}

}  // namespace stewdesk::envprofile

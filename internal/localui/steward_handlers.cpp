// Steward-check endpoints: the evidence profiles and the one chosen for
// the active environment, the checklist of a plan the wizard got from
// /api/plan, and a saved package's checklist, form text and export archive.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/base/clock.h"
#include "internal/base/random.h"
#include "internal/base/u8path.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/packages.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/steward/checks.h"
#include "internal/steward/choice.h"
#include "internal/steward/export.h"
#include "internal/steward/read_evidence.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;

// A file of the steward folder; "" when the Studio was given none.
std::string stewardFile(const Server& s, std::string_view name) {
  if (s.cfg.StewardDir.empty()) return "";
  return base::PathToUTF8(base::PathFromUTF8(s.cfg.StewardDir) / std::string(name));
}

base::Result<std::vector<steward::EvidenceProfile>> loadProfiles(const Server& s) {
  const std::string path = stewardFile(s, steward::kProfilesFileName);
  if (path.empty()) return steward::BuiltinProfiles();
  return steward::LoadEvidenceProfiles(path);
}

// The profile remembered for the active environment ("standard" when none).
std::string chosenName(Server& s) {
  const std::string env = activeProfile(s).Name;
  {
    std::lock_guard lock(s.stewardMu);
    if (auto it = s.stewardChoice.find(env); it != s.stewardChoice.end()) return it->second;
  }
  const std::string path = stewardFile(s, steward::kChoiceFileName);
  std::string name = path.empty() ? "" : steward::LoadProfileChoice(path, env);
  return name.empty() ? std::string(steward::kStandardProfile) : name;
}

// The profile a check request asks for (query or body "profile"), else the
// remembered one; fails with the answer already written.
std::optional<steward::EvidenceProfile> requestedProfile(Server& s, std::string name, Response& resp) {
  auto profiles = loadProfiles(s);
  if (!profiles) {
    writeErr(resp, 400, profiles.error().message);
    return std::nullopt;
  }
  if (name.empty()) name = chosenName(s);
  auto p = steward::FindProfile(*profiles, name);
  if (!p) {
    writeErr(resp, 400, p.error().message);
    return std::nullopt;
  }
  return *p;
}

base::Json profileJson(const steward::EvidenceProfile& p) {
  base::Json j = base::Json::MakeObject();
  j.Add("name", base::Json::Str(p.Name));
  j.Add("context_before_s", base::Json::Double(p.ContextBeforeSec));
  j.Add("context_after_s", base::Json::Double(p.ContextAfterSec));
  j.Add("real_speed", base::Json::Bool(p.RealSpeed));
  j.Add("narrative_min_chars", base::Json::Int(p.NarrativeMinChars));
  j.Add("deadline_hours", base::Json::Double(p.DeadlineHours));
  return j;
}

void writeProfiles(Server& s, Response& resp) {
  auto profiles = loadProfiles(s);
  base::Json b = base::Json::MakeObject();
  b.Add("environment", base::Json::Str(activeProfile(s).Name));
  b.Add("selected", base::Json::Str(chosenName(s)));
  b.Add("profiles", base::Json::ArrayOf(profiles ? *profiles : steward::BuiltinProfiles(), profileJson));
  if (!profiles) b.Add("error", base::Json::Str(profiles.error().message));
  writeJSON(resp, 200, b);
}

// The package of the {id} route read for checking; fails with the answer
// already written.
std::optional<steward::PackageContents> readPackage(Server& s, const Request& req, Response& resp) {
  auto dir = packageDirInside(s.cfg.OutDir, req.Param("id"));
  if (!dir) {
    writeReply(resp, dir.error());
    return std::nullopt;
  }
  auto pc = steward::ReadPackage(*dir);
  if (!pc) {
    writeErr(resp, 500, pc.error().message);
    return std::nullopt;
  }
  return std::move(*pc);
}

// The package of the {id} route with the report of the checks of the
// profile the query names, measured at the Studio's clock; fails with the
// answer already written.
struct CheckedPackage {
  steward::PackageContents pc;
  steward::CheckReport report;
};
std::optional<CheckedPackage> checkPackage(Server& s, const Request& req, Response& resp) {
  auto profile = requestedProfile(s, req.Query("profile"), resp);
  if (!profile) return std::nullopt;
  auto pc = readPackage(s, req, resp);
  if (!pc) return std::nullopt;
  auto report = steward::RunChecks(*profile, pc->Facts, s.cfg.Clock->Now());
  return CheckedPackage{std::move(*pc), std::move(report)};
}

}  // namespace

void handleStewardProfiles(Server& s, const Request&, Response& resp) { writeProfiles(s, resp); }

void handleStewardChooseProfile(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  if (!body) return writeErr(resp, 400, "invalid JSON");
  auto name = body->find("name");
  if (name == body->end() || !name->is_string()) return writeErr(resp, 400, "\"name\" must name an evidence profile");
  auto profile = requestedProfile(s, name->get<std::string>(), resp);
  if (!profile) return;
  const std::string env = activeProfile(s).Name;
  if (const std::string path = stewardFile(s, steward::kChoiceFileName); !path.empty()) {
    if (auto st = steward::SaveProfileChoice(path, env, profile->Name); !st) return writeErr(resp, 500, st.error().message);
  }
  {
    std::lock_guard lock(s.stewardMu);
    s.stewardChoice[env] = profile->Name;
  }
  writeProfiles(s, resp);
}

void handleStewardPlanCheck(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  if (!body) return writeErr(resp, 400, "invalid JSON");
  auto listJson = body->find("shot_list");
  if (listJson == body->end() || !listJson->is_object()) return writeErr(resp, 400, "\"shot_list\" is missing");
  auto list = protest::ShotListFromJson(*listJson);
  if (!list) return writeErr(resp, 400, "shot_list: " + list.error().message);
  std::optional<int> lastFrame;
  if (auto audit = body->find("audit"); audit != body->end() && audit->is_object()) {
    if (auto d = audit->find("duration_sec"); d != audit->end() && d->is_number() && d->get<double>() > 0) {
      lastFrame = steward::LastReplayFrame(d->get<double>());
    }
  }
  std::string name;
  if (auto p = body->find("profile"); p != body->end() && p->is_string()) name = p->get<std::string>();
  auto profile = requestedProfile(s, name, resp);
  if (!profile) return;
  const auto report = steward::RunChecks(*profile, steward::EvidenceFromShotList(*list, lastFrame), s.cfg.Clock->Now());
  writeJSON(resp, 200, steward::ReportToJson(report, true));
}

void handleStewardPackageCheck(Server& s, const Request& req, Response& resp) {
  auto checked = checkPackage(s, req, resp);
  if (!checked) return;
  writeJSON(resp, 200, steward::ReportToJson(checked->report));
}

void handleStewardFormText(Server& s, const Request& req, Response& resp) {
  auto checked = checkPackage(s, req, resp);
  if (!checked) return;
  base::Json b = base::Json::MakeObject();
  b.Add("profile", base::Json::Str(checked->report.Profile));
  b.Add("text", base::Json::Str(steward::FormText(checked->pc, checked->report)));
  writeJSON(resp, 200, b);
}

void handleStewardExport(Server& s, const Request& req, Response& resp) {
  auto checked = checkPackage(s, req, resp);
  if (!checked) return;
  const auto& [pc, report] = *checked;
  // Written into the system's temporary folder and removed once sent.
  std::error_code ec;
  const fs::path tmpDir = fs::temp_directory_path(ec);
  if (ec) return writeErr(resp, 500, "export: no temporary folder: " + ec.message());
  const std::string suffix = base::RandomHex(8);
  const std::string id = req.Param("id");
  const std::string out = base::PathToUTF8(tmpDir / ("stewdesk-export-" + suffix + "-" + id + ".zip"));
  auto entries = steward::WriteExport(pc, report, out);
  if (!entries) return writeErr(resp, 409, entries.error().message);
  const auto size = fs::file_size(base::PathFromUTF8(out), ec);
  if (ec) {
    fs::remove(base::PathFromUTF8(out), ec);
    return writeErr(resp, 500, "export: the archive vanished");
  }
  resp.status = 200;
  resp.SetHeader("Content-Type", "application/zip");
  resp.SetHeader("Content-Disposition", "attachment; filename=\"" + id + "-steward.zip\"");
  resp.SetHeader("Cache-Control", "no-store");
  resp.file = FileBody{out, 0, static_cast<int64_t>(size), true};
}

}  // namespace stewdesk::localui

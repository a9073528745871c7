#include "internal/protest/package.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/protest/audit_summary_json.h"
#include "internal/protest/json_decode.h"
#include "internal/protest/layout.h"

namespace stewdesk::protest {

using base::Json;

namespace {

const replay::Driver* rosterEntry(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx) {
  if (!carIdx) return nullptr;
  auto it = replay.DriverByIdx.find(*carIdx);
  return it == replay.DriverByIdx.end() ? nullptr : &it->second;
}

}  // namespace

Json PackageToJson(const ProtestPackage& p) {
  auto optInt = [](const std::optional<int64_t>& v) { return v ? Json::Int(*v) : Json::Null(); };
  Json j = Json::MakeObject();
  j.Add("id", Json::Str(p.ID));
  j.Add("status", Json::Str(p.Status));
  j.Add("created_at", Json::Str(p.CreatedAt));
  if (!p.SubmittedAt.empty()) j.Add("submitted_at", Json::Str(p.SubmittedAt));
  if (!p.RemoteProtestID.empty()) j.Add("remote_protest_id", Json::Str(p.RemoteProtestID));
  j.Add("replay_file", Json::Str(p.ReplayFile));
  j.Add("track_layout", Json::Str(p.TrackLayout));
  j.Add("session_id", Json::Int(p.SessionID));
  if (p.SubSessionID != 0) j.Add("subsession_id", Json::Int(p.SubSessionID));
  if (!p.ReplayTimestamp.empty()) j.Add("replay_timestamp", Json::Str(p.ReplayTimestamp));
  j.Add("violation_type", Json::Str(p.ViolationType));
  j.Add("description", Json::Str(p.Description));
  j.Add("protester_car_idx", optInt(p.ProtesterCarIdx));
  j.Add("protester_car_number", Json::Str(p.ProtesterCarNum));
  if (!p.ProtesterName.empty()) j.Add("protester_name", Json::Str(p.ProtesterName));
  if (p.ProtesterCustID != 0) j.Add("protester_cust_id", Json::Int(p.ProtesterCustID));
  j.Add("accused_car_idx", optInt(p.AccusedCarIdx));
  j.Add("accused_car_number", Json::Str(p.AccusedCarNum));
  if (!p.AccusedName.empty()) j.Add("accused_name", Json::Str(p.AccusedName));
  if (p.AccusedCustID != 0) j.Add("accused_cust_id", Json::Int(p.AccusedCustID));
  j.Add("window", ShotWindowToJson(p.Window));
  j.Add("shot_list", ShotListToJson(p.ShotList));
  if (p.AuditSummary) j.Add("audit_summary", audit::ReplayAuditJson(*p.AuditSummary));
  return j;
}

base::Result<ProtestPackage> PackageFromJson(const nlohmann::json& j) {
  ProtestPackage p;
  base::FieldReader r(j, "ProtestPackage");
  r.Str("id", p.ID).Str("status", p.Status).Str("created_at", p.CreatedAt);
  r.Str("submitted_at", p.SubmittedAt).Str("remote_protest_id", p.RemoteProtestID);
  r.Str("replay_file", p.ReplayFile).Str("track_layout", p.TrackLayout).Int("session_id", p.SessionID);
  r.Int("subsession_id", p.SubSessionID).Str("replay_timestamp", p.ReplayTimestamp);
  r.Str("violation_type", p.ViolationType).Str("description", p.Description);
  readOptInt(r, "protester_car_idx", p.ProtesterCarIdx);
  r.Str("protester_car_number", p.ProtesterCarNum).Str("protester_name", p.ProtesterName);
  r.Int("protester_cust_id", p.ProtesterCustID);
  readOptInt(r, "accused_car_idx", p.AccusedCarIdx);
  r.Str("accused_car_number", p.AccusedCarNum).Str("accused_name", p.AccusedName);
  r.Int("accused_cust_id", p.AccusedCustID);
  auto nested = [&](const char* key, auto decode, auto& out) {
    r.Nested(key, [&](const nlohmann::json& v) -> base::Status {
      auto got = decode(v);
      if (!got) return std::unexpected(got.error());
      out = std::move(*got);
      return {};
    });
  };
  nested("window", ShotWindowFromJson, p.Window);
  nested("shot_list", ShotListFromJson, p.ShotList);
  nested("audit_summary", ReplayAuditFromJson, p.AuditSummary);
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  return p;
}

base::Result<ProtestPackage> ParseProtestPackage(std::string_view json) {
  return parseWith(json, PackageFromJson);
}

ProtestPackage PackageForPlan(const Plan& plan, const ProtestDraft& draft) {
  const auto& replay = plan.Replay;
  ProtestPackage p;
  p.Status = kStatusDraft;
  p.ReplayFile = plan.Audit.FileName;
  p.TrackLayout = plan.Audit.TrackLayout;
  p.SessionID = plan.Audit.SessionID;
  p.ReplayTimestamp = replay.Info.Timestamp.empty() ? draft.ReplayTimestamp : replay.Info.Timestamp;
  p.ViolationType = draft.ViolationType;
  p.Description = draft.Description;

  p.ProtesterCarIdx = replay.ProtesterCarIdx;
  if (const replay::Driver* d = rosterEntry(replay, p.ProtesterCarIdx)) {
    p.ProtesterCarNum = d->CarNumberStr();
    p.ProtesterName = d->Name;
    p.ProtesterCustID = d->CustID;
  }
  if (p.ProtesterName.empty()) p.ProtesterName = replay.Info.UserName;
  if (p.ProtesterCustID == 0) p.ProtesterCustID = replay.Info.UserID;

  p.AccusedCarIdx = plan.AccusedCarIdx;
  if (const replay::Driver* d = rosterEntry(replay, p.AccusedCarIdx)) {
    p.AccusedCarNum = d->CarNumberStr();
    p.AccusedName = d->Name;
    p.AccusedCustID = d->CustID;
  }
  p.Window = plan.Window;
  p.ShotList = plan.List;
  p.AuditSummary = plan.Audit;
  return p;
}

}  // namespace stewdesk::protest

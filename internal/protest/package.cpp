/*
 * Turns a finished plan and its draft into the package record, and converts that record to and
 * from JSON. PackageForPlan copies the audit's file and session data, the draft's wording and the
 * settled window and shots, and looks both cars up in the replay's roster. A single field table
 * then drives writing and reading, with nested parts going through their own converter pairs.
 */
#include "internal/protest/package.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_record.h"
#include "internal/protest/audit_summary_json.h"
#include "internal/protest/json_decode.h"
#include "internal/protest/layout.h"

namespace stewdesk::protest {

using base::Json;

namespace {

// Gives null both for an absent index and for one the roster lacks, so callers need a single test.
// The pointer refers into the replay's own map and is valid only while that replay lives
// unchanged.
const replay::Driver* rosterEntry(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx) {
  if (!carIdx) return nullptr;
  auto it = replay.DriverByIdx.find(*carIdx);
  return it == replay.DriverByIdx.end() ? nullptr : &it->second;
}

}  // namespace

namespace {

using base::Emit;
using base::Field;

// protest.json; the resolved replay path stays in memory.
constexpr auto kPackage = base::Record<ProtestPackage>(
    "ProtestPackage", Field<&ProtestPackage::ID>("id"), Field<&ProtestPackage::Status>("status"),
    Field<&ProtestPackage::CreatedAt>("created_at"),
    Field<&ProtestPackage::SubmittedAt>("submitted_at", Emit::kOmitEmpty),
    Field<&ProtestPackage::RemoteProtestID>("remote_protest_id", Emit::kOmitEmpty),
    Field<&ProtestPackage::ReplayFile>("replay_file"), Field<&ProtestPackage::TrackLayout>("track_layout"),
    Field<&ProtestPackage::SessionID>("session_id"),
    Field<&ProtestPackage::SubSessionID>("subsession_id", Emit::kOmitEmpty),
    Field<&ProtestPackage::ReplayTimestamp>("replay_timestamp", Emit::kOmitEmpty),
    Field<&ProtestPackage::ViolationType>("violation_type"), Field<&ProtestPackage::Description>("description"),
    Field<&ProtestPackage::ProtesterCarIdx>("protester_car_idx"),
    Field<&ProtestPackage::ProtesterCarNum>("protester_car_number"),
    Field<&ProtestPackage::ProtesterName>("protester_name", Emit::kOmitEmpty),
    Field<&ProtestPackage::ProtesterCustID>("protester_cust_id", Emit::kOmitEmpty),
    Field<&ProtestPackage::AccusedCarIdx>("accused_car_idx"),
    Field<&ProtestPackage::AccusedCarNum>("accused_car_number"),
    Field<&ProtestPackage::AccusedName>("accused_name", Emit::kOmitEmpty),
    Field<&ProtestPackage::AccusedCustID>("accused_cust_id", Emit::kOmitEmpty),
    base::Coded<&ProtestPackage::Window, ShotWindowToJson, ShotWindowFromJson>("window"),
    base::Coded<&ProtestPackage::ShotList, ShotListToJson, ShotListFromJson>("shot_list"),
    base::Coded<&ProtestPackage::AuditSummary, audit::ReplayAuditJson, ReplayAuditFromJson>("audit_summary",
                                                                                            Emit::kOmitEmpty));

}  // namespace

Json PackageToJson(const ProtestPackage& p) { return base::WriteRecord(kPackage, p); }

base::Result<ProtestPackage> PackageFromJson(const nlohmann::json& j) {
  // Members without a table entry, such as ReplayPath, keep their defaults after reading.
  ProtestPackage p;
  if (auto st = base::ReadRecord(kPackage, j, p); !st) return std::unexpected(st.error());
  return p;
}

base::Result<ProtestPackage> ParseProtestPackage(std::string_view json) {
  return parseWith(json, PackageFromJson);
}

// The plan is only read and its parts are copied, so the caller can still write the plan's files
// afterwards.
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
  // Without a roster entry the car number stays empty and the name and id stay at their defaults,
  // which the two checks after this block rely on.
  if (const replay::Driver* d = rosterEntry(replay, p.ProtesterCarIdx)) {
    p.ProtesterCarNum = d->CarNumberStr();
    p.ProtesterName = d->Name;
    p.ProtesterCustID = d->CustID;
  }
  // Name and id fall back separately: a roster entry with a name but customer id 0 keeps its name
  // and takes only the id from the header. The checks sit outside the block so that they also
  // cover a protester with no roster entry.
  if (p.ProtesterName.empty()) p.ProtesterName = replay.Info.UserName;
  if (p.ProtesterCustID == 0) p.ProtesterCustID = replay.Info.UserID;

  // Comes from the plan and not from the draft, whose accused may be absent when the planner was
  // left to choose.
  p.AccusedCarIdx = plan.AccusedCarIdx;
  // The accused has no fallback, because the header's user stands in for the protester; a car not
  // found leaves number and name empty and the id 0.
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

// ProtestPackage: the description of a compiled package (protest.json in
// the package folder). The package record keeps drivers' names and
// customer ids; only the dossier and the captions are anonymous.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "internal/audit/report.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/protest/draft.h"
#include "internal/protest/layout.h"
#include "internal/protest/plan.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::protest {

struct ProtestPackage {
  std::string ID;           // "pkg_" + 12 hex digits; also the folder name
  std::string Status;       // kStatusDraft, then kStatusSubmitted (layout.h)
  std::string CreatedAt;    // RFC 3339, whole seconds, local zone
  std::string SubmittedAt;  // same form; empty until submitted
  std::string RemoteProtestID;
  std::string ReplayPath;  // resolved replay path; in memory only, never written
  std::string ReplayFile;
  std::string TrackLayout;
  int64_t SessionID = 0;
  int64_t SubSessionID = 0;
  std::string ReplayTimestamp;
  std::string ViolationType;
  std::string Description;  // as typed; only the dossier's copy is sanitised
  std::optional<int64_t> ProtesterCarIdx;
  std::string ProtesterCarNum;  // empty when the roster lacks the car
  std::string ProtesterName;
  int64_t ProtesterCustID = 0;
  std::optional<int64_t> AccusedCarIdx;
  std::string AccusedCarNum;
  std::string AccusedName;
  int64_t AccusedCustID = 0;
  ShotWindow Window;
  protest::ShotList ShotList;
  std::optional<audit::ReplayAudit> AuditSummary;  // omitted when absent
};

// The JSON form of protest.json (members in declaration order; the replay
// path is never written).
base::Json PackageToJson(const ProtestPackage& p);

// Decodes protest.json leniently (unknown members ignored, missing ones
// empty); a member of the wrong type is an error.
base::Result<ProtestPackage> PackageFromJson(const nlohmann::json& j);
base::Result<ProtestPackage> ParseProtestPackage(std::string_view json);

// A draft package for a plan: everything but ID, CreatedAt, ReplayPath and
// SubSessionID, which the caller sets. The protester is the replay's
// protester car, with the roster's number, name and customer id (the
// header's user name and id when those are empty); the accused is the car
// window selection settled on. ReplayTimestamp is the header's, else the
// draft's.
ProtestPackage PackageForPlan(const Plan& plan, const ProtestDraft& draft);

}  // namespace stewdesk::protest

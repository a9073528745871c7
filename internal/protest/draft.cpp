/*
 * Converts ProtestDraft to and from JSON through one constant table that pairs each member with
 * its key. DraftToJson and DraftFromJson both walk that table, so the written and the read form
 * can't drift apart. Text input takes one step more: ParseProtestDraft parses it first and hands
 * the resulting value to DraftFromJson.
 */
#include "internal/protest/draft.h"

#include "internal/base/json_record.h"
#include "internal/protest/json_decode.h"

namespace stewdesk::protest {
namespace {

using base::Emit;
using base::Field;

// A member travels only if it has an entry here. Entries without kOmitEmpty are written even when
// empty, so the path, the accused, the violation type and the description appear in every written
// draft.
constexpr auto kDraft = base::Record<ProtestDraft>(
    "ProtestDraft", Field<&ProtestDraft::ReplayPath>("replay_path"),
    Field<&ProtestDraft::AccusedCarIdx>("accused_car_idx"),
    Field<&ProtestDraft::ProtesterCarIdx>("protester_car_idx", Emit::kOmitEmpty),
    Field<&ProtestDraft::SubSessionID>("subsession_id", Emit::kOmitEmpty),
    Field<&ProtestDraft::ReplayTimestamp>("replay_timestamp", Emit::kOmitEmpty),
    Field<&ProtestDraft::ViolationType>("violation_type"), Field<&ProtestDraft::Description>("description"),
    Field<&ProtestDraft::WindowStartFrame>("window_start_frame", Emit::kOmitEmpty),
    Field<&ProtestDraft::WindowPeakFrame>("window_peak_frame", Emit::kOmitEmpty),
    Field<&ProtestDraft::WindowEndFrame>("window_end_frame", Emit::kOmitEmpty),
    Field<&ProtestDraft::WindowUserOverride>("window_user_override", Emit::kOmitEmpty),
    Field<&ProtestDraft::EnabledAngles>("enabled_angles", Emit::kOmitEmpty),
    Field<&ProtestDraft::SnapshotFracs>("snapshot_fracs", Emit::kOmitEmpty),
    Field<&ProtestDraft::SkipSnapshots>("skip_snapshots", Emit::kOmitEmpty),
    Field<&ProtestDraft::IncludeSlowMo>("include_slow_mo", Emit::kOmitEmpty),
    Field<&ProtestDraft::IgnoreSimMismatch>("ignore_sim_mismatch", Emit::kOmitEmpty));

}  // namespace

base::Json DraftToJson(const ProtestDraft& d) { return base::WriteRecord(kDraft, d); }

base::Result<ProtestDraft> DraftFromJson(const nlohmann::json& j) {
  // Reading starts from a default draft, so a key missing from j leaves the default set in the
  // struct.
  ProtestDraft d;
  if (auto st = base::ReadRecord(kDraft, j, d); !st) return std::unexpected(st.error());
  return d;
}

base::Result<ProtestDraft> ParseProtestDraft(std::string_view json) { return parseWith(json, DraftFromJson); }

}  // namespace stewdesk::protest

#include "internal/uploader/draft_record.h"

#include <vector>

#include "internal/base/json_record.h"
#include "internal/protest/shot_list.h"

namespace stewdesk::uploader {
namespace {

using base::Emit;
using base::Field;
using protest::ProtestPackage;

// A car index that is absent or 0 is left out, as the service reads both
// as "none".
template <auto M>
constexpr auto carIdx(const char* key) {
  return base::Custom<ProtestPackage>(
      key,
      [](base::Json& obj, const char* k, Emit, const ProtestPackage& p) {
        if (int64_t v = (p.*M).value_or(0); v != 0) obj.Add(k, base::Json::Int(v));
      },
      nullptr);
}

constexpr auto kDraftRecord = base::Record<ProtestPackage>(
    "draft", Field<&ProtestPackage::ID>("id", Emit::kOmitEmpty),
    Field<&ProtestPackage::ReplayFile>("replay_file", Emit::kOmitEmpty),
    Field<&ProtestPackage::TrackLayout>("track_layout", Emit::kOmitEmpty),
    Field<&ProtestPackage::SessionID>("session_id", Emit::kOmitEmpty),
    Field<&ProtestPackage::SubSessionID>("subsession_id", Emit::kOmitEmpty),
    Field<&ProtestPackage::ReplayTimestamp>("replay_timestamp", Emit::kOmitEmpty),
    Field<&ProtestPackage::ViolationType>("violation_type"),
    Field<&ProtestPackage::Description>("description", Emit::kOmitEmpty),
    carIdx<&ProtestPackage::ProtesterCarIdx>("protester_car_idx"),
    Field<&ProtestPackage::ProtesterCarNum>("protester_car_number", Emit::kOmitEmpty),
    Field<&ProtestPackage::ProtesterName>("protester_name", Emit::kOmitEmpty),
    Field<&ProtestPackage::ProtesterCustID>("protester_cust_id", Emit::kOmitEmpty),
    carIdx<&ProtestPackage::AccusedCarIdx>("accused_car_idx"),
    Field<&ProtestPackage::AccusedCarNum>("accused_car_number", Emit::kOmitEmpty),
    Field<&ProtestPackage::AccusedName>("accused_name", Emit::kOmitEmpty),
    Field<&ProtestPackage::AccusedCustID>("accused_cust_id", Emit::kOmitEmpty),
    base::Coded<&ProtestPackage::Window, protest::ShotWindowToJson, protest::ShotWindowFromJson>("window"));

struct CreatedDraft {
  std::string ID;
};
constexpr auto kCreatedDraft = base::Record<CreatedDraft>("createResponse", Field<&CreatedDraft::ID>("id"));

struct DraftAsset {
  std::string Path;
  int64_t SizeBytes = 0;
};
constexpr auto kDraftAsset = base::Record<DraftAsset>("asset", Field<&DraftAsset::Path>("path"),
                                                      Field<&DraftAsset::SizeBytes>("size_bytes"));

struct SubmitAnswer {
  std::optional<PrecheckResult> Precheck;
};
constexpr auto kSubmitAnswer = base::Record<SubmitAnswer>(
    "submitResponse",
    // Only an object is a precheck; any other value is read as none.
    base::Custom<SubmitAnswer>("precheck", nullptr,
                               [](base::FieldReader& r, const char*, const auto& f, SubmitAnswer& rec) {
                                 r.Nested(f.key, [&](const nlohmann::json& v) -> base::Status {
                                   if (!v.is_object()) return {};
                                   PrecheckResult p;
                                   if (auto st = DecodePrecheckResult(v, p); !st) return st;
                                   rec.Precheck = std::move(p);
                                   return {};
                                 });
                               }));

}  // namespace

base::Json DraftRecordJson(const ProtestPackage& pkg) { return base::WriteRecord(kDraftRecord, pkg); }

std::string CreatedDraftID(const std::optional<nlohmann::json>& answer) {
  CreatedDraft c;
  if (!answer || !answer->is_object() || !base::ReadRecord(kCreatedDraft, *answer, c)) return "";
  return c.ID;
}

std::map<std::string, int64_t> DraftAssetSizes(const std::optional<nlohmann::json>& answer) {
  std::map<std::string, int64_t> known;
  if (!answer || !answer->is_object()) return known;
  auto list = answer->find("assets");
  if (list == answer->end() || !list->is_array()) return known;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    DraftAsset a;
    (void)base::ReadRecord(kDraftAsset, entry, a);  // a field of the wrong type stays as made
    known[a.Path] = a.SizeBytes;
  }
  return known;
}

base::Result<std::optional<PrecheckResult>> SubmitAnswerPrecheck(const std::optional<nlohmann::json>& answer) {
  SubmitAnswer a;
  if (!answer || !answer->is_object()) return a.Precheck;
  if (auto st = base::ReadRecord(kSubmitAnswer, *answer, a); !st) return std::unexpected(st.error());
  return a.Precheck;
}

}  // namespace stewdesk::uploader

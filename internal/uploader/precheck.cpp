#include "internal/uploader/precheck.h"

#include "internal/base/json_fields.h"

namespace stewdesk::uploader {

base::Json ToJson(const PrecheckRequest& r) {
  base::Json j = base::Json::MakeObject();
  j.Add("violation_type", base::Json::Str(r.ViolationType));
  j.Add("description", base::Json::Str(r.Description));
  j.Add("dossier_md", base::Json::Str(r.DossierMD));
  if (!r.KeyframeData.empty()) j.Add("keyframes", base::Json::StrArray(r.KeyframeData));
  return j;
}

base::Json ToJson(const PrecheckResult& r) {
  base::Json j = base::Json::MakeObject();
  j.Add("model", base::Json::Str(r.Model));
  j.Add("capture_quality", base::Json::Str(r.CaptureQuality));
  j.Add("capture_feedback", base::Json::Str(r.CaptureFeedback));
  j.Add("advisory_verdict", base::Json::Str(r.AdvisoryVerdict));
  j.Add("confidence", base::Json::Double(r.Confidence));
  j.Add("summary", base::Json::Str(r.Summary));
  if (!r.KeyObservations.empty()) j.Add("key_observations", base::Json::StrArray(r.KeyObservations));
  if (!r.RecommendedAngles.empty()) j.Add("recommended_angles", base::Json::StrArray(r.RecommendedAngles));
  return j;
}

base::Status DecodePrecheckResult(const nlohmann::json& j, PrecheckResult& out) {
  return base::FieldReader(j, "PrecheckResult")
      .Str("model", out.Model)
      .Str("capture_quality", out.CaptureQuality)
      .Str("capture_feedback", out.CaptureFeedback)
      .Str("advisory_verdict", out.AdvisoryVerdict)
      .Double("confidence", out.Confidence)
      .Str("summary", out.Summary)
      .StrList("key_observations", out.KeyObservations)
      .StrList("recommended_angles", out.RecommendedAngles)
      .Done();
}

base::Result<PrecheckResult> Precheck(const Client& c, std::string_view violationType, std::string_view description,
                                      std::string_view dossierMD, const std::vector<std::string>& keyframes) {
  PrecheckRequest req{std::string(violationType), std::string(description), std::string(dossierMD), keyframes};
  auto r = c.NewRequest(Context::Background(), "POST", "/api/precheck", "application/json", ToJson(req).Dump(false));
  if (!r) return std::unexpected(r.error());
  PrecheckResult out;
  auto st = c.DoJSONInto(std::move(*r), out, &DecodePrecheckResult);
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace stewdesk::uploader

#include "internal/uploader/precheck.h"

#include "internal/base/json_record.h"
#include "internal/protest/sanitize.h"

namespace stewdesk::uploader {
namespace {

constexpr std::string_view kNarrativeLine = "- **Protester Narrative:** ";
constexpr std::string_view kNoNarrative = "(No narrative provided)";

// The narrative as the dossier carries it: driver names redacted and text
// that could steer a language model neutralised. Every dossier line before
// it is single-line cleaned text, so the first line with the label is the
// narrative's. Without such a line the typed text is neutralised here (no
// roster is at hand to redact names).
std::string precheckNarrative(std::string_view description, std::string_view dossierMD) {
  size_t at = dossierMD.starts_with(kNarrativeLine) ? 0 : dossierMD.find("\n" + std::string(kNarrativeLine));
  if (at == std::string_view::npos) return protest::transformUntrustedDossierText(description);
  if (at != 0) ++at;
  std::string_view rest = dossierMD.substr(at + kNarrativeLine.size());
  rest = rest.substr(0, rest.find('\n'));
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  return rest == kNoNarrative ? std::string() : std::string(rest);
}

constexpr auto kPrecheckRequest = base::Record<PrecheckRequest>(
    "PrecheckRequest", base::Field<&PrecheckRequest::ViolationType>("violation_type"),
    base::Field<&PrecheckRequest::Description>("description"), base::Field<&PrecheckRequest::DossierMD>("dossier_md"),
    base::Field<&PrecheckRequest::KeyframeData>("keyframes", base::Emit::kOmitEmpty));

constexpr auto kPrecheckResult = base::Record<PrecheckResult>(
    "PrecheckResult", base::Field<&PrecheckResult::Model>("model"),
    base::Field<&PrecheckResult::CaptureQuality>("capture_quality"),
    base::Field<&PrecheckResult::CaptureFeedback>("capture_feedback"),
    base::Field<&PrecheckResult::AdvisoryVerdict>("advisory_verdict"),
    base::Field<&PrecheckResult::Confidence>("confidence"), base::Field<&PrecheckResult::Summary>("summary"),
    base::Field<&PrecheckResult::KeyObservations>("key_observations", base::Emit::kOmitEmpty),
    base::Field<&PrecheckResult::RecommendedAngles>("recommended_angles", base::Emit::kOmitEmpty));

}  // namespace

base::Json ToJson(const PrecheckRequest& r) { return base::WriteRecord(kPrecheckRequest, r); }
base::Json ToJson(const PrecheckResult& r) { return base::WriteRecord(kPrecheckResult, r); }
base::Status DecodePrecheckResult(const nlohmann::json& j, PrecheckResult& out) {
  return base::ReadRecord(kPrecheckResult, j, out);
}

base::Result<PrecheckResult> Precheck(const serviceclient::Client& c, std::string_view violationType,
                                      std::string_view description, std::string_view dossierMD,
                                      const std::vector<std::string>& keyframes) {
  PrecheckRequest req{std::string(violationType), precheckNarrative(description, dossierMD), std::string(dossierMD),
                      keyframes};
  auto r = c.NewRequest(base::CancelToken(), "POST", "/api/precheck", "application/json", ToJson(req).Dump(false));
  if (!r) return std::unexpected(r.error());
  PrecheckResult out;
  auto st = c.DoJSONInto(std::move(*r), out, &DecodePrecheckResult);
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace stewdesk::uploader

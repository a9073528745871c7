/*
 * Sends a package's text and still images to the service for an advisory check and decodes the
 * verdict. Precheck first picks the description out of the dossier, then builds the request,
 * prints it as compact JSON and posts it. The answer is read into a PrecheckResult by a decoder
 * that uses the same keys as the printing side.
 */
#include "internal/uploader/precheck.h"

#include "internal/base/json_fields.h"
#include "internal/protest/sanitize.h"

namespace stewdesk::uploader {
namespace {

// Both texts must match what the dossier holds, character for character. If the label differs, the
// lookup finds no line and falls back to the typed description.
constexpr std::string_view kNarrativeLine = "- **Protester Narrative:** ";
constexpr std::string_view kNoNarrative = "(No narrative provided)";

// The narrative as the dossier carries it: driver names redacted and text
// that could steer a language model neutralised. Every dossier line before
// it is single-line cleaned text, so the first line with the label is the
// narrative's. Without such a line the typed text is neutralised here (no
// roster is at hand to redact names).
std::string precheckNarrative(std::string_view description, std::string_view dossierMD) {
  // The label counts only at the start of a line, so the same words in the middle of one are
  // passed over.
  size_t at = dossierMD.starts_with(kNarrativeLine) ? 0 : dossierMD.find("\n" + std::string(kNarrativeLine));
  if (at == std::string_view::npos) return protest::transformUntrustedDossierText(description);
  if (at != 0) ++at;
  std::string_view rest = dossierMD.substr(at + kNarrativeLine.size());
  // Cuts at the line's end: "hit me\r\n- next" becomes "hit me\r" and then "hit me". On a last
  // line without a newline, find gives npos and the whole rest is kept.
  rest = rest.substr(0, rest.find('\n'));
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  // The placeholder becomes an empty description, so it is not sent as if the driver had written
  // it.
  return rest == kNoNarrative ? std::string() : std::string(rest);
}

}  // namespace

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

// Keep these keys in step with ToJson above, which prints the same eight.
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

base::Result<PrecheckResult> Precheck(const serviceclient::Client& c, std::string_view violationType,
                                      std::string_view description, std::string_view dossierMD,
                                      const std::vector<std::string>& keyframes) {
  // The fields are filled by position and the first three are all strings, so a swapped pair would
  // still compile.
  PrecheckRequest req{std::string(violationType), precheckNarrative(description, dossierMD), std::string(dossierMD),
                      keyframes};
  auto r = c.NewRequest(serviceclient::Context::Background(), "POST", "/api/precheck", "application/json",
                        ToJson(req).Dump(false));
  if (!r) return std::unexpected(r.error());
  PrecheckResult out;
  // The decoder fills out in place; it is returned only when the status is good, so a half-read
  // answer does not reach the caller.
  auto st = c.DoJSONInto(std::move(*r), out, &DecodePrecheckResult);
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace stewdesk::uploader

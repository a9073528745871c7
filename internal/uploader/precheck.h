// The advisory AI first-run check of a package: the service looks at the
// violation type, the description, the anonymized dossier and a few still
// images and answers with a verdict and remarks on the capture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/serviceclient/client.h"

namespace stewdesk::uploader {

struct PrecheckRequest {
  std::string ViolationType;
  std::string Description;
  std::string DossierMD;
  std::vector<std::string> KeyframeData;  // data addresses; omitted when empty
};

struct PrecheckResult {
  std::string Model;
  std::string CaptureQuality;
  std::string CaptureFeedback;
  std::string AdvisoryVerdict;
  double Confidence = 0;
  std::string Summary;
  std::vector<std::string> KeyObservations;    // omitted when empty
  std::vector<std::string> RecommendedAngles;  // omitted when empty
};

base::Json ToJson(const PrecheckRequest& r);
base::Json ToJson(const PrecheckResult& r);
base::Status DecodePrecheckResult(const nlohmann::json& j, PrecheckResult& out);

// "POST /api/precheck". The service hands the text to an AI, so the
// description sent is the narrative as the dossier carries it (names
// redacted, neutralised), not the typed text; without a narrative line in
// the dossier the typed description is neutralised.
base::Result<PrecheckResult> Precheck(const serviceclient::Client& c, std::string_view violationType,
                                      std::string_view description, std::string_view dossierMD,
                                      const std::vector<std::string>& keyframes);

}  // namespace stewdesk::uploader

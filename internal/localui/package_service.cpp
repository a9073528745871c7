#include "internal/localui/package_service.h"

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/localui/packages.h"
#include "internal/localui/service_errors.h"
#include "internal/protest/layout.h"
#include "internal/base/json_file.h"
#include "internal/uploader/keyframes.h"
#include "internal/uploader/precheck.h"
#include "internal/uploader/submit.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

constexpr int kPrecheckKeyframes = 6;

std::optional<Reply> accessRefusal(const ServiceAccess& a, const char* noAddressMessage) {
  if (base::TrimSpace(a.Address).empty()) return ErrorReply(400, noAddressMessage);
  if (base::TrimSpace(a.Token).empty()) return ErrorReply(401, kVerificationRequiredMessage);
  return std::nullopt;
}

void writePrecheckFile(const fs::path& dir, const uploader::PrecheckResult& r) {
  (void)base::WriteFileAtomic(base::PathToUTF8(dir / protest::kAIPrecheckFile), base::MarshalForFile(uploader::ToJson(r)),
                              protest::kPackageFilePerm);
}

std::string readOptionalText(const fs::path& p) {
  auto raw = base::ReadFile(base::PathToUTF8(p));
  return raw ? *raw : std::string();
}

}  // namespace

PackageServiceBody parsePackageServiceBody(std::string_view body) {
  PackageServiceBody b;
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return b;
  PackageServiceBody tried;
  base::FieldReader f(j, "request");
  f.Str("worker_url", tried.WorkerURL).Bool("run_ai", tried.RunAI);
  if (f.Done()) b = tried;
  return b;
}

Reply runPrecheck(const std::string& pkgDir, const ServiceAccess& access) {
  if (auto r = accessRefusal(access, "worker_url is required to run AI first-run check")) return *r;
  auto pkg = readPackageRecord(pkgDir);
  if (!pkg) return ErrorReply(400, pkg.error().message);
  const fs::path dir = base::PathFromUTF8(pkgDir);
  std::string dossier = readOptionalText(dir / protest::kDossierFile);
  std::vector<std::string> frames = uploader::LoadKeyframesAsDataURIs(pkgDir, kPrecheckKeyframes);

  serviceclient::Client client = serviceclient::NewClientWithTransport(access.Address, access.Token, access.HTTP);
  auto result = uploader::Precheck(client, pkg->ViolationType, pkg->Description, dossier, frames);
  if (!result) return serviceFailureReply(result.error(), access.SessionPath);
  writePrecheckFile(dir, *result);
  return Reply{200, uploader::ToJson(*result)};
}

Reply runSubmit(SubmitState& submits, const std::string& id, const std::string& pkgDir, const ServiceAccess& access,
                bool runAI) {
  if (auto r = accessRefusal(access, "worker_url is required to submit protest package")) return *r;
  auto pkg = readPackageRecord(pkgDir);
  if (!pkg) return ErrorReply(400, pkg.error().message);
  if (pkg->Status == protest::kStatusSubmitted && !base::TrimSpace(pkg->RemoteProtestID).empty()) {
    return ErrorReply(409, "package has already been submitted");
  }
  if (!submits.Begin(id)) return ErrorReply(409, "submission already in progress for this package");
  struct Unmark {
    SubmitState& s;
    const std::string& id;
    ~Unmark() { s.End(id); }
  } unmark{submits, id};

  uploader::UploadProgress preparing;
  preparing.Phase = "preparing";
  preparing.Message = "Scanning package files...";
  submits.Store(id, preparing);

  const fs::path dir = base::PathFromUTF8(pkgDir);
  const std::string protestPath = base::PathToUTF8(dir / protest::kProtestFile);
  const std::string hadRemoteID = pkg->RemoteProtestID;
  serviceclient::Client client = serviceclient::NewClientWithTransport(access.Address, access.Token, access.HTTP);
  auto outcome = uploader::SubmitPackageWithProgress(
      client, pkgDir, runAI, [&](const uploader::UploadProgress& p) { submits.Store(id, p); }, *pkg);
  if (!outcome.Status) {
    uploader::UploadProgress failed;
    failed.Phase = "error";
    failed.Message = outcome.Status.error().message;
    submits.Store(id, failed);
    if (!outcome.RemoteProtestID.empty() && hadRemoteID.empty()) {
      // The next attempt resumes the draft the service already made.
      pkg->RemoteProtestID = outcome.RemoteProtestID;
      (void)base::WriteJSONFileAtomic(protestPath, protest::PackageToJson(*pkg));
    }
    return serviceFailureReply(outcome.Status.error(), access.SessionPath);
  }

  pkg->Status = std::string(protest::kStatusSubmitted);
  pkg->SubmittedAt = base::FormatRFC3339Local(access.Clock->Now());
  pkg->RemoteProtestID = outcome.RemoteProtestID;
  if (auto st = base::WriteJSONFileAtomic(protestPath, protest::PackageToJson(*pkg)); !st) {
    return ErrorReply(500, "submitted remotely (" + outcome.RemoteProtestID +
                               ") but failed to update local protest.json: " + st.error().message);
  }
  if (outcome.Precheck) writePrecheckFile(dir, *outcome.Precheck);

  uploader::UploadProgress done;
  done.Phase = "done";
  done.Percent = 100;
  done.Message = "Submitted protest " + outcome.RemoteProtestID;
  submits.Store(id, done);

  base::Json b = base::Json::MakeObject();
  b.Add("package", protest::PackageToJson(*pkg));
  b.Add("remote_protest_id", base::Json::Str(outcome.RemoteProtestID));
  b.Add("steward_url", base::Json::Str(base::TrimSpaceAndSlashes(access.Address) + "/?id=" + outcome.RemoteProtestID));
  b.Add("precheck", outcome.Precheck ? uploader::ToJson(*outcome.Precheck) : base::Json::Null());
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui

/*
 * Runs the AI precheck and the submission of one package against the remote service and turns each
 * outcome into a Reply. Both refuse a blank address or token first, then load the package record,
 * and only then create a client. A submission also holds the package's mark in SubmitState from
 * before that load until it returns, and stores its progress there under the package id. A
 * precheck result is written into the package folder whichever of the two produced it.
 */
#include "internal/localui/package_service.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/localui/packages.h"
#include "internal/localui/service_errors.h"
#include "internal/protest/layout.h"
#include "internal/uploader/keyframes.h"
#include "internal/uploader/package_submit.h"
#include "internal/uploader/precheck.h"
#include "internal/uploader/submit.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

constexpr int kPrecheckKeyframes = 6;

// Returns nothing when the request may go on. The address is tested first, so a request lacking
// both gets 400 and not 401.
std::optional<Reply> accessRefusal(const ServiceAccess& a, const char* noAddressMessage) {
  if (base::TrimSpace(a.Address).empty()) return ErrorReply(400, noAddressMessage);
  if (base::TrimSpace(a.Token).empty()) return ErrorReply(401, kVerificationRequiredMessage);
  return std::nullopt;
}

// A failed write is ignored on purpose: the caller still returns the result in its reply.
void writePrecheckFile(const fs::path& dir, const uploader::PrecheckResult& r) {
  (void)base::WriteFileAtomic(base::PathToUTF8(dir / protest::kAIPrecheckFile), base::MarshalForFile(uploader::ToJson(r)),
                              protest::kPackageFilePerm);
}

// A missing or unreadable file counts as empty text, so a package without a dossier can still be
// checked.
std::string readOptionalText(const fs::path& p) {
  auto raw = base::ReadFile(base::PathToUTF8(p));
  return raw ? *raw : std::string();
}

}  // namespace

PackageServiceBody parsePackageServiceBody(std::string_view body) {
  PackageServiceBody b;
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return b;
  // Decoded into a second object so that one bad field discards both:
  // {"worker_url":"u","run_ai":"yes"} must not leave the address set.
  PackageServiceBody tried;
  base::FieldReader f(j, "request");
  f.Str("worker_url", tried.WorkerURL).Bool("run_ai", tried.RunAI);
  if (f.Done()) b = tried;
  return b;
}

// Takes no mark in SubmitState. Nothing is written unless the service answered with a result.
Reply runPrecheck(const std::string& pkgDir, const ServiceAccess& access) {
  if (auto r = accessRefusal(access, "worker_url is required to run AI first-run check")) return *r;
  auto pkg = uploader::ReadPackageRecord(pkgDir);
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
                bool runAI, const base::CancelToken& cancel) {
  if (auto r = accessRefusal(access, "worker_url is required to submit protest package")) return *r;
  // Marked before anything of the package is read: a deletion cannot
  // start meanwhile, nor can this read hold a file open that a running
  // deletion removes (which Windows refuses).
  if (!submits.Begin(id)) {
    // Begin fails for two reasons, and Running tells them apart: a submission under way gives 409,
    // a removal gives 404.
    if (submits.Running(id)) return ErrorReply(409, "submission already in progress for this package");
    return ErrorReply(404, "package not found");  // being deleted
  }
  // Clears the mark on every return below. It keeps references, so submits and the caller's id
  // must outlive this call.
  struct Unmark {
    SubmitState& s;
    const std::string& id;
    ~Unmark() { s.End(id); }
  } unmark{submits, id};
  // An early answer for a record that cannot be submitted (one a deletion
  // removed before the mark included), before any progress is stored; the
  // submission loads it again.
  if (auto pkg = uploader::LoadUnsubmittedPackage(pkgDir); !pkg) {
    if (base::As<uploader::AlreadySubmitted>(pkg.error())) return ErrorReply(409, "package has already been submitted");
    return ErrorReply(400, pkg.error().message);
  }

  // From this point each outcome stores a closing phase, "error" or "done", so a page that polls
  // sees the run end.
  uploader::UploadProgress preparing;
  preparing.Phase = "preparing";
  preparing.Message = "Scanning package files...";
  submits.Store(id, preparing);

  serviceclient::Client client = serviceclient::NewClientWithTransport(access.Address, access.Token, access.HTTP);
  uploader::FolderSubmitOptions opts;
  opts.RunAI = runAI;
  // Captures submits and id by reference, so it is valid only while this call runs.
  opts.Progress = [&](const uploader::UploadProgress& p) { submits.Store(id, p); };
  opts.Cancel = cancel;
  opts.Clock = access.Clock;
  auto done = uploader::SubmitPackageFolder(client, pkgDir, opts);
  if (!done) {
    uploader::UploadProgress failed;
    failed.Phase = "error";
    failed.Message = done.error().message;
    submits.Store(id, failed);
    // Here the service has the protest but the local record does not say so. The reply therefore
    // names the remote id and is kept apart from an ordinary service failure.
    if (const auto* notSaved = base::As<uploader::RecordNotSaved>(done.error())) {
      return ErrorReply(500, "submitted remotely (" + notSaved->RemoteProtestID +
                                 ") but failed to update local protest.json: " + notSaved->Cause);
    }
    if (base::As<uploader::AlreadySubmitted>(done.error())) return ErrorReply(409, "package has already been submitted");
    return serviceFailureReply(done.error(), access.SessionPath);
  }
  // Present only when the submission brought back a precheck; the reply carries null otherwise.
  if (done->Precheck) writePrecheckFile(base::PathFromUTF8(pkgDir), *done->Precheck);

  uploader::UploadProgress finished;
  finished.Phase = "done";
  finished.Percent = 100;
  finished.Message = "Submitted protest " + done->RemoteProtestID;
  submits.Store(id, finished);

  base::Json b = base::Json::MakeObject();
  b.Add("package", protest::PackageToJson(done->Record));
  b.Add("remote_protest_id", base::Json::Str(done->RemoteProtestID));
  // The address may end in a slash; trimming it first leaves exactly one before "?id=".
  b.Add("steward_url", base::Json::Str(base::TrimSpaceAndSlashes(access.Address) + "/?id=" + done->RemoteProtestID));
  b.Add("precheck", done->Precheck ? uploader::ToJson(*done->Precheck) : base::Json::Null());
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui

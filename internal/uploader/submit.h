// Uploading a compiled protest package and submitting it: a remote draft
// is created (or an earlier one resumed), every file is sent with
// progress, media already on the service with the same size are skipped,
// and the protest is submitted with or without the AI check.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "internal/base/cancel.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/protest/package.h"
#include "internal/serviceclient/client.h"
#include "internal/uploader/package_files.h"
#include "internal/uploader/precheck.h"

namespace stewdesk::uploader {

struct UploadProgress {
  std::string Phase;  // "preparing", "uploading", "submitting", "done"
  std::string CurrentFile;
  int FileIndex = 0;  // 1-based
  int TotalFiles = 0;
  int64_t BytesUploaded = 0;
  int64_t TotalBytes = 0;
  int Percent = 0;
  int SkippedFiles = 0;
  std::string Message;
};
base::Json ToJson(const UploadProgress& p);

using UploadProgressFn = std::function<void(const UploadProgress&)>;

// The outcome of a submission: the remote id comes back together with an
// error where the draft exists but a later step failed, so the caller can
// resume.
struct SubmitOutcome {
  std::string RemoteProtestID;
  std::optional<PrecheckResult> Precheck;
  base::Status Status;
};

// The remote id (trimmed) of a record that was submitted already: status
// "submitted" with a remote id. "" for a record that may be submitted.
std::string SubmittedRemoteID(const protest::ProtestPackage& pkg);

// Runs the whole submission for the package folder. pkg is the package's
// record (protest.json); its RemoteProtestID is set and "protest.json"
// saved as soon as a draft exists. progress may be null. Every request is
// sent under cancel: cancelling it (Ctrl-C, a closed page) stops the
// request in flight, an upload included, and the submission ends with the
// cancellation (the draft id stays saved, so the next attempt resumes).
SubmitOutcome SubmitPackageWithProgress(const serviceclient::Client& c, const std::string& packageDir, bool runAI,
                                        const UploadProgressFn& progress, protest::ProtestPackage& pkg,
                                        const base::CancelToken& cancel = base::CancelToken());

// Writes the package's protest.json atomically.
base::Status SavePackageJSON(const std::string& packageDir, const protest::ProtestPackage& pkg);

// min(95, uploaded * 95 / total), 0 when the total is 0.
int UploadPercent(int64_t uploaded, int64_t total);

// One path segment escaped for an address ("a b#c" -> "a%20b%23c").
std::string EscapePathSegment(std::string_view s);
// A "/"-separated relative path with every segment escaped.
std::string EscapeRelPath(std::string_view rel);

}  // namespace stewdesk::uploader

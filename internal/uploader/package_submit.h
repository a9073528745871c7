// Submitting a package folder, the one way the submit command and the
// Studio both do it: the record in "protest.json" is loaded and refused
// when it was submitted already, the package is uploaded and submitted
// (submit.h), and the record is marked submitted with the time and the
// remote id and saved. The faces only map the result to their own form
// (an exit status and printed JSON, or an HTTP answer).
#pragma once

#include <optional>
#include <string>

#include "internal/base/cancel.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/protest/package.h"
#include "internal/serviceclient/client.h"
#include "internal/uploader/precheck.h"
#include "internal/uploader/submit.h"

namespace stewdesk::uploader {

// The record says the package was submitted (status "submitted" with a
// remote id): "package already submitted as <id>".
struct AlreadySubmitted : base::ErrorKind {};

// The service accepted the protest but "protest.json" could not be
// updated: "submitted remotely as <id>, but failed to persist local
// protest.json: <cause>".
struct RecordNotSaved : base::ErrorKind {
  std::string RemoteProtestID;
  std::string Cause;  // the write's own message
  RecordNotSaved(std::string id, std::string cause) : RemoteProtestID(std::move(id)), Cause(std::move(cause)) {}
};

// Reads and decodes the folder's "protest.json"; a record that does not
// decode fails with "invalid protest.json: <cause>".
base::Result<protest::ProtestPackage> ReadPackageRecord(const std::string& packageDir);

// ReadPackageRecord, refused with AlreadySubmitted for a submitted record.
base::Result<protest::ProtestPackage> LoadUnsubmittedPackage(const std::string& packageDir);

struct FolderSubmitOptions {
  bool RunAI = false;
  UploadProgressFn Progress;           // may be null
  base::CancelToken Cancel;            // stops the request in flight
  const base::Clock* Clock = nullptr;  // SubmittedAt; null: the system clock
};

struct FolderSubmitResult {
  protest::ProtestPackage Record;  // as saved
  std::string RemoteProtestID;
  std::optional<PrecheckResult> Precheck;
};

// Submits the package folder on the calling thread. A failure after the
// service made a draft leaves that draft's id in "protest.json", so the
// next attempt resumes it.
base::Result<FolderSubmitResult> SubmitPackageFolder(const serviceclient::Client& c, const std::string& packageDir,
                                                     const FolderSubmitOptions& opts);

}  // namespace stewdesk::uploader

/*
 * Takes a package folder from its stored record, through the upload, to a record marked as
 * submitted. Loading comes first and can refuse before anything is sent. The loaded record is then
 * handed to the upload, changed in memory and written back, so both the failure and the success
 * path end in the same save function.
 */
#include "internal/uploader/package_submit.h"

#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"

namespace stewdesk::uploader {

base::Result<protest::ProtestPackage> ReadPackageRecord(const std::string& packageDir) {
  auto raw = base::ReadFile(base::PathToUTF8(base::PathFromUTF8(packageDir) / protest::kProtestFile));
  if (!raw) return std::unexpected(raw.error());
  auto pkg = protest::ParseProtestPackage(*raw);
  if (!pkg) return base::FailWrap("invalid protest.json", pkg.error());
  return pkg;
}

base::Result<protest::ProtestPackage> LoadUnsubmittedPackage(const std::string& packageDir) {
  auto pkg = ReadPackageRecord(packageDir);
  if (!pkg) return pkg;
  // A stored remote id is not enough to refuse: a record still marked as a draft may carry one
  // from a broken-off attempt.
  if (!SubmittedRemoteID(*pkg).empty()) {
    return base::FailWith("package already submitted as " + pkg->RemoteProtestID, AlreadySubmitted{});
  }
  return pkg;
}

base::Result<FolderSubmitResult> SubmitPackageFolder(const serviceclient::Client& c, const std::string& packageDir,
                                                     const FolderSubmitOptions& opts) {
  auto pkg = LoadUnsubmittedPackage(packageDir);
  if (!pkg) return std::unexpected(pkg.error());
  // Read before the upload, so that the failure branch can tell an id the folder already had from
  // one made by this attempt.
  const bool hadRemoteID = !pkg->RemoteProtestID.empty();
  SubmitOutcome outcome = SubmitPackageWithProgress(c, packageDir, opts.RunAI, opts.Progress, *pkg, opts.Cancel);
  if (!outcome.Status) {
    // The draft is saved as soon as it exists; should that save have
    // failed, one more try keeps the next attempt from making another.
    if (!outcome.RemoteProtestID.empty() && !hadRemoteID) {
      // The result of this save is dropped, and the caller gets the error that stopped the upload.
      pkg->RemoteProtestID = outcome.RemoteProtestID;
      (void)SavePackageJSON(packageDir, *pkg);
    }
    return std::unexpected(outcome.Status.error());
  }

  const base::Clock& clock = opts.Clock ? *opts.Clock : base::RealClock();
  pkg->Status = std::string(protest::kStatusSubmitted);
  pkg->SubmittedAt = base::FormatRFC3339Local(clock.Now());
  pkg->RemoteProtestID = outcome.RemoteProtestID;
  // From here on the service has the protest, so the error carries the remote id in its text and
  // in its kind.
  if (auto st = SavePackageJSON(packageDir, *pkg); !st) {
    return base::FailWith("submitted remotely as " + outcome.RemoteProtestID +
                              ", but failed to persist local protest.json: " + st.error().message,
                          RecordNotSaved(outcome.RemoteProtestID, st.error().message));
  }
  return FolderSubmitResult{std::move(*pkg), std::move(outcome.RemoteProtestID), std::move(outcome.Precheck)};
}

}  // namespace stewdesk::uploader

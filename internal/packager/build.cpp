/*
 * Builds a package folder in steps that become visible all at once. BuildPackage creates a staging
 * folder, fills it from a bundle or from a recording, adds the record and plan files, and renames
 * it to the package id as the last step. Until that rename a guard owns the staging folder and
 * deletes it on each early return. Because recording happens under the staging name, the
 * manifest's paths are rewritten to the final folder before the rename. Errors keep their typed
 * causes on the way up, so callers can tell them apart.
 */
#include "internal/packager/build.h"

#include <filesystem>
#include <system_error>

#include "internal/base/files.h"
#include "internal/base/folder_rename.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/capture/display.h"
#include "internal/capture/shot_plan.h"
#include "internal/capture/sim_match.h"
#include "internal/kvsdk/started_client.h"
#include "internal/packager/bundle_import.h"
#include "internal/packager/staging.h"
#include "internal/protest/layout.h"
#include "internal/protest/plan_files.h"

namespace stewdesk::packager {

namespace fs = std::filesystem;

namespace {

// Removes the staging folder on every way out unless it became the package.
class StagingGuard {
 public:
  explicit StagingGuard(fs::path dir) : dir_(std::move(dir)) {}
  ~StagingGuard() {
    if (kept_) return;
    // Removal is best effort: a destructor has nobody to report to, and the error_code overload
    // keeps a failure from throwing here.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  // To be called only once the rename has succeeded; an earlier call would leave the staging
  // folder behind when a later step fails.
  void Kept() { kept_ = true; }

 private:
  fs::path dir_;
  bool kept_ = false;
};

// A fresh staging folder; the package's own name must still be free.
base::Status createStaging(const fs::path& outDir, const fs::path& staging, const fs::path& final) {
  if (auto st = base::MakeDirs(base::PathToUTF8(outDir), protest::kPackageDirPerm); !st) return st;
  std::error_code ec;
  // symlink_status does not follow links, so even a link whose target is gone counts as taking the
  // name.
  if (fs::exists(fs::symlink_status(final, ec))) {
    return base::Fail("mkdir " + base::PathToUTF8(final) + ": package folder already exists");
  }
  // create_directory returns false without an error when the folder is already there. That is
  // refused too, so the build does not mix its files with those of another one.
  if (!fs::create_directory(staging, ec)) {
    if (ec) return std::unexpected(base::PathError("mkdir", base::PathToUTF8(staging), ec));
    return base::Fail("mkdir " + base::PathToUTF8(staging) + ": package folder already exists");
  }
  fs::permissions(staging, static_cast<fs::perms>(protest::kPackageDirPerm), ec);
  return {};
}

// Checks the simulator first and records after, so a refusal costs no capture time. It also sets
// pkg.SubSessionID, which makes the caller's pkg an output here.
base::Result<capture::Manifest> recordShots(const protest::Plan& plan, const protest::ProtestDraft& draft,
                                            const BuildOptions& opts, const fs::path& dir,
                                            protest::ProtestPackage& pkg) {
  kvsdk::StartedClient client(opts.NewKVSDK ? opts.NewKVSDK() : kvsdk::NewClient());
  if (auto st = client.Start(); !st) return base::FailWith(st.error().message, SimUnavailable{});

  auto payload = client->Inspect();
  if (!payload) return base::FailWith(payload.error().message, SimUnavailable{});
  capture::SimReplayMatch rec =
      capture::ReconcileSimWithReplay(*payload, plan.Replay.Info.SessionID, plan.Replay.Info.TrackLayout);
  // IgnoreSimMismatch lifts this refusal and the shot list check below, but not the display mode
  // check. Any status other than "mismatch" goes on.
  if (rec.Status == "mismatch" && !draft.IgnoreSimMismatch) {
    return base::FailWith(rec.Message, capture::SimReplayMismatchError(rec));
  }
  // The same session can still be too short for the shots (a trimmed
  // replay): the check the capture command makes, unless overridden.
  if (!draft.IgnoreSimMismatch) {
    if (auto st = capture::CheckSimMatchesShotList(*payload, plan.List); !st) return std::unexpected(st.error());
  }
  // Taken only from a confirmed match: with an overridden mismatch the simulator's number would
  // belong to another session, so pkg keeps the 0 it came with.
  if (rec.Status == "matched" && payload->SubSessionID > 0) pkg.SubSessionID = payload->SubSessionID;
  // A window whose rectangle cannot be read is not a refusal; the display check is then skipped.
  if (auto rect = client->SimWindowRect()) {
    capture::DisplayAssessment a = capture::AssessDisplayMode(*rect);
    if (a.Status == "blocked") return std::unexpected(capture::MakeUnsupportedDisplayModeError(a));
  }
  if (opts.Context.IsCancelled()) return std::unexpected(base::CancelReason(opts.Context));

  capture::ShotPlanOptions so;
  so.ShotList = plan.List;
  so.FFmpegBin = opts.FFmpegBin;
  so.CaptureBackend = opts.CaptureBackend;
  so.Encoder = opts.Encoder;
  so.Runner = opts.Runner;
  so.FPS = 30;
  so.Crop = true;
  so.Context = opts.Context;
  so.SettleDelay = opts.SettleDelay;
  so.OnProgress = opts.OnProgress;
  auto m = capture::ExecuteShotPlan(*client, base::PathToUTF8(dir), so);
  // A cancellation can surface as some other capture error, such as a process that was stopped.
  // With the token cancelled, such an error is replaced by the cancel reason, so the caller sees
  // base::Cancelled. A finished manifest is kept even if the token was cancelled late.
  if (!m && !base::As<base::Cancelled>(m.error()) && opts.Context.IsCancelled()) {
    return std::unexpected(base::CancelReason(opts.Context));
  }
  return m;
}

// The capture names its files inside the folder it recorded into: after
// the rename they live in the package folder.
std::string rebased(const std::string& path, const std::string& from, const std::string& to) {
  // The separator test keeps whole names apart: with from "out/s" and to "out/p",
  // "out/s/clips/a.mp4" becomes "out/p/clips/a.mp4", while "out/s2/a.mp4" is returned unchanged.
  if (path.size() > from.size() && path.starts_with(from) && (path[from.size()] == '/' || path[from.size()] == '\\')) {
    return to + path.substr(from.size());
  }
  return path;
}

// Both folders are normalized and given the platform's separators, since rebased matches plain
// text and a differently spelled prefix would not be found. The file is written into staging
// although its paths already name the final folder, so they become valid with the rename.
base::Status rebaseManifest(capture::Manifest& m, const fs::path& staging, const fs::path& final) {
  const std::string from = base::PathToUTF8(staging.lexically_normal().make_preferred());
  const std::string to = base::PathToUTF8(final.lexically_normal().make_preferred());
  m.MashupPath = rebased(m.MashupPath, from, to);
  for (auto& c : m.Clips) {
    c.ClipPath = rebased(c.ClipPath, from, to);
    for (auto& s : c.Screenshots) s = rebased(s, from, to);
  }
  return base::WriteFileAtomic(base::PathToUTF8(staging / protest::kManifestFile), base::MarshalForFile(capture::ToJson(m)),
                               protest::kPackageFilePerm);
}

// protest.json goes last: a staging folder holds one only when complete.
base::Status writePackageFiles(const fs::path& dir, const protest::ProtestPackage& pkg, const protest::Plan& plan) {
  auto write = [&](std::string_view name, const base::Json& j) {
    return base::WriteFileAtomic(base::PathToUTF8(dir / name), base::MarshalForFile(j), protest::kPackageFilePerm);
  };
  // Without a replay path the file is left out altogether rather than written with an empty value.
  if (!pkg.ReplayPath.empty()) {
    base::Json meta = base::Json::MakeObject();
    meta.Add(std::string(protest::kLocalMetaReplayPathKey), base::Json::Str(pkg.ReplayPath));
    if (auto st = write(protest::kLocalMetaFile, meta); !st) return st;
  }
  if (auto st = protest::WritePlanFiles(base::PathToUTF8(dir), plan); !st) return st;
  return write(protest::kProtestFile, protest::PackageToJson(pkg));
}

}  // namespace

base::Result<BuiltPackage> BuildPackage(const protest::Plan& plan, const protest::ProtestDraft& draft,
                                        const BuildOptions& opts) {
  const fs::path outDir = base::PathFromUTF8(opts.OutDir);
  const fs::path final = outDir / base::PathFromUTF8(opts.ID);
  const fs::path staging = outDir / base::PathFromUTF8(StagingFolderName(opts.ID));
  if (auto st = createStaging(outDir, staging, final); !st) return std::unexpected(st.error());
  // Created only after createStaging succeeded: on a refusal the existing folder belongs to
  // someone else and must not be removed.
  StagingGuard guard(staging);

  const base::Clock& clock = opts.Clock ? *opts.Clock : base::RealClock();
  protest::ProtestPackage pkg = protest::PackageForPlan(plan, draft);
  pkg.ID = opts.ID;
  pkg.CreatedAt = base::FormatRFC3339Local(clock.Now());
  pkg.ReplayPath = opts.ReplayPath;
  // For a recording this starts at 0, and recordShots replaces it after a match.
  pkg.SubSessionID = opts.BundleDir ? draft.SubSessionID : 0;

  base::Result<capture::Manifest> manifest;
  if (opts.BundleDir) {
    // An imported manifest is not rebased, so its paths stay as the bundle gave them.
    manifest = importCaptureBundle(*opts.BundleDir, base::PathToUTF8(staging));
    if (!manifest) {
      return base::FailWith("failed to import capture bundle: " + manifest.error().message, BundleImportFailed{});
    }
  } else {
    manifest = recordShots(plan, draft, opts, staging, pkg);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto st = rebaseManifest(*manifest, staging, final); !st) return std::unexpected(st.error());
  }
  if (auto st = writePackageFiles(staging, pkg, plan); !st) return std::unexpected(st.error());
  // createStaging looked for the final name long before this point. A folder that appeared in the
  // meantime makes the rename fail instead of being replaced, and the guard then removes staging.
  if (auto st = base::RenameFolderNoReplace(base::PathToUTF8(staging), base::PathToUTF8(final)); !st) {
    return std::unexpected(st.error());
  }
  guard.Kept();
  return BuiltPackage{base::PathToUTF8(final), std::move(pkg), std::move(*manifest)};
}

}  // namespace stewdesk::packager

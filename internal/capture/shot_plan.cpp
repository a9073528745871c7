#include "internal/capture/shot_plan.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "internal/base/files.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/capture/captions.h"
#include "internal/capture/clip_args.h"
#include "internal/capture/concat_list.h"
#include "internal/capture/display.h"
#include "internal/capture/platform.h"
#include "internal/capture/sim_restore.h"
#include "internal/capture/tools.h"
#include "internal/protest/layout.h"

namespace stewdesk::capture {
namespace {

namespace fs = std::filesystem;

const std::vector<double> kDefaultStillFractions = {0.25, 0.55, 0.8};
constexpr double kDefaultShotSeconds = 6;

bool isCancellation(const base::Error& e) { return base::As<base::Cancelled>(e) != nullptr; }

std::string joinPath(const std::string& dir, std::string_view a, std::string_view b = {}) {
  fs::path p = base::PathFromUTF8(dir) / base::PathFromUTF8(a);
  if (!b.empty()) p /= base::PathFromUTF8(b);
  return base::PathToUTF8(p.lexically_normal().make_preferred());
}

// The hidden name ffmpeg writes a file under until it is complete:
// clips/clip_01_a.mp4 is recorded as clips/.clip_01_a.partial.mp4. The
// extension stays last, since ffmpeg picks the format by it; the leading
// dot keeps it out of uploads.
std::string partialPath(const std::string& path) {
  fs::path p = base::PathFromUTF8(path);
  return base::PathToUTF8(p.parent_path() / base::PathFromUTF8("." + base::PathToUTF8(p.stem()) + ".partial" + base::PathToUTF8(p.extension())));
}

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(base::PathFromUTF8(path), ec);
}

// Moves a complete file to its own name, replacing what was there.
base::Status commitFile(const std::string& partial, const std::string& path) {
  std::error_code ec;
  fs::rename(base::PathFromUTF8(partial), base::PathFromUTF8(path), ec);
  if (ec) return base::Fail("rename " + path + ": " + ec.message());
  return {};
}

// Whether the folder already holds a recorded package (a manifest, a
// mashup or a clip), which a new run must replace as a whole or not at all.
bool holdsEarlierPackage(const std::string& outDir) {
  std::error_code ec;
  const fs::path dir = base::PathFromUTF8(outDir);
  if (fs::exists(dir / protest::kManifestFile, ec) || fs::exists(dir / protest::kMashupFile, ec)) return true;
  for (fs::directory_iterator it(dir / protest::kClipsDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!protest::IsScratchEntry(base::PathToUTF8(it->path().filename()))) return true;
  }
  return false;
}

class PlanRun {
 public:
  PlanRun(kvsdk::Client& client, const std::string& outDir, const ShotPlanOptions& opts)
      : client_(client), outDir_(outDir), opts_(opts), ctx_(opts.Context),
        n_(static_cast<int>(opts.ShotList.Shots.size())),
        backend_(opts.CaptureBackend.empty() ? "ddagrab" : opts.CaptureBackend),
        run_(opts.Runner ? *opts.Runner : RealProcessRunner()) {
    if (opts.SettleDelay > std::chrono::milliseconds::zero()) settle_ = opts.SettleDelay;
    else if (opts.SettleDelay == std::chrono::milliseconds::zero()) settle_ = kDefaultSettleDelay;
    else settle_ = std::chrono::milliseconds::zero();
  }

  base::Result<Manifest> Execute();

 private:
  struct Where {
    int shot = 0;
    std::string label;
    std::string group;
    int percent = 0;
  };

  void report(Progress p) const {
    if (opts_.OnProgress) opts_.OnProgress(p);
  }
  void report(bool active, const char* phase, const Where& w, std::string message) const {
    report(Progress{active, phase, w.shot, n_, w.label, w.group, w.percent, std::move(message), false});
  }

  // Reports the "aborted" record and gives the cancellation to return,
  // saying how many clips of this run stay.
  base::Error abort(const Where& w, std::optional<base::Error> cause = std::nullopt) const {
    report(Progress{false, "aborted", w.shot, n_, w.label, w.group, w.percent, "Capture aborted by user.", true});
    base::Error err = ctx_.Err().value_or(base::CancelledError());
    if (!isCancellation(err) && cause && isCancellation(*cause)) err = *cause;
    if (!isCancellation(err)) err = base::CancelledError();
    err.message = fmt::format("capture cancelled: {} of {} clips kept", kept_, n_);
    if (holdUntilDone_) err.message += "; the earlier package in " + outDir_ + " is unchanged";
    return err;
  }

  // A wait or a check of the context; a cancellation is an abort at w.
  base::Status wait(std::chrono::nanoseconds d, const Where& w) const {
    auto st = sleepContext(ctx_, d);
    if (!st) return std::unexpected(abort(w, st.error()));
    return {};
  }

  // An ffmpeg run; a cancellation (of the run or of the context) is an
  // abort at w, any other failure is returned as it is.
  base::Status ffmpeg(const std::vector<std::string>& args, const Where& w) const {
    auto st = run_.Run(ctx_, ffmpeg_, args);
    if (st) return {};
    auto ctxErr = ctx_.Err();
    if (isCancellation(st.error()) || (ctxErr && isCancellation(*ctxErr))) {
      return std::unexpected(abort(w, st.error()));
    }
    return st;
  }

  base::Status preflight();
  base::Status prepareSim(SimRestore& restore);
  base::Result<ClipRecord> recordShot(int i);
  base::Status stills(const ClipRecord& rec, const std::string& clip, const protest::ShotSpec& shot,
                      const std::string& safeReason,
                      const Where& w, std::vector<std::string>& images);
  base::Result<std::string> mashup(const std::vector<ClipRecord>& clips);

  // A new partial name for a file of the run.
  std::string partialFor(const std::string& path) {
    partials_.push_back(partialPath(path));
    return partials_.back();
  }
  // A complete file goes to its own name now, or at the end of the run
  // when an earlier package must stay whole until then.
  base::Status keep(const std::string& partial, const std::string& path) {
    if (holdUntilDone_) {
      pending_.emplace_back(partial, path);
      return {};
    }
    return commitFile(partial, path);
  }
  base::Status commitPending() {
    for (const auto& [partial, path] : pending_) {
      if (auto st = commitFile(partial, path); !st) return st;
    }
    pending_.clear();
    return {};
  }
  // After a failure: the partial files go, and so do the folders this run
  // made when nothing was kept in them (removing a folder that is not
  // empty fails and leaves it).
  void discardPartials() const {
    for (const auto& p : partials_) removeQuietly(p);
    for (auto it = madeDirs_.rbegin(); it != madeDirs_.rend(); ++it) removeQuietly(*it);
  }
  base::Result<Manifest> run();

  kvsdk::Client& client_;
  const std::string outDir_;
  const ShotPlanOptions& opts_;
  const base::CancelToken ctx_;
  const int n_;
  const std::string backend_;  // the capture backend asked for, ddagrab when none
  std::chrono::nanoseconds settle_{};
  ProcessRunner& run_;

  // Every partial file handed to ffmpeg; those not yet moved to their own
  // names are removed when the run fails.
  std::vector<std::string> partials_;
  // Complete files waiting for the end of the run (partial, own name):
  // used when an earlier package is in the folder, so that it is replaced
  // only by a whole new one.
  std::vector<std::pair<std::string, std::string>> pending_;
  bool holdUntilDone_ = false;
  int kept_ = 0;                     // clips of this run under their own names
  std::vector<std::string> madeDirs_;  // folders this run created, outermost first

  std::string ffmpeg_;
  std::string font_;
  std::string encoder_;
  kvsdk::InspectPayload sim_;
  std::optional<kvsdk::WindowRect> cropRect_;  // held only when cropping
};

base::Status PlanRun::preflight() {
  report(true, "preflight", Where{0, "", "", 3}, "Checking ffmpeg and Korvane display mode...");
  if (!opts_.FFmpegBin.empty()) {
    ffmpeg_ = opts_.FFmpegBin;
  } else {
    auto ff = ResolveFFmpeg("");
    if (!ff) return std::unexpected(ff.error());
    ffmpeg_ = *ff;
  }
  if (opts_.NoCaptions) font_.clear();
  else if (!base::TrimSpace(opts_.CaptionFont).empty()) font_ = opts_.CaptionFont;
  else font_ = ResolveCaptionFont(ctx_, run_, ffmpeg_);
  encoder_ = (opts_.Encoder.empty() || opts_.Encoder == "auto") ? DetectEncoder(ctx_, run_, ffmpeg_) : opts_.Encoder;

  auto payload = client_.Inspect();
  if (!payload) return std::unexpected(payload.error());
  sim_ = std::move(*payload);
  if (sim_.CameraGroups.empty()) return base::Fail("no camera groups found in Korvane CameraInfo");
  auto rect = verifyDisplayForCapture(client_, opts_.SkipDisplayCheck, false);
  if (!rect) return std::unexpected(rect.error());
  return {};
}

base::Status PlanRun::prepareSim(SimRestore& restore) {
  (void)client_.BringSimToFront();
  (void)client_.SetSimTopmost(true);
  restore.TopmostSet();
  if (auto st = wait(settle_, Where{0, "", "", 5}); !st) return st;

  auto rect = verifyDisplayForCapture(client_, opts_.SkipDisplayCheck, true);
  if (!rect) return std::unexpected(rect.error());
  if (opts_.Crop && *rect && bigEnoughToCapture(**rect)) cropRect_ = *rect;

  holdUntilDone_ = holdsEarlierPackage(outDir_);
  const std::string clipsDir = joinPath(outDir_, protest::kClipsDir);
  const std::string stillsDir = joinPath(outDir_, protest::kScreenshotsDir);
  for (const std::string& dir : {outDir_, clipsDir, stillsDir}) {
    std::error_code ec;
    if (!fs::exists(base::PathFromUTF8(dir), ec)) madeDirs_.push_back(dir);
  }
  for (const std::string& dir : {clipsDir, stillsDir}) {
    if (auto st = base::MakeDirs(dir, protest::kPackageDirPerm); !st) return st;
  }

  const int saved = sim_.CamCameraState;
  (void)client_.CamSetState(saved | kCamStateHideUI);
  restore.CameraStateChanged(saved);
  return wait(settle_, Where{0, "", "", 8});
}

base::Result<ClipRecord> PlanRun::recordShot(int i) {
  const protest::ShotSpec& shot = opts_.ShotList.Shots[static_cast<size_t>(i)];
  const int index = i + 1;
  Where w{index, shot.Label.empty() ? shot.Name : shot.Label, shot.CameraGroup, std::min(100, 10 + 75 * i / n_)};
  if (auto err = ctx_.Err()) return std::unexpected(abort(w, *err));

  const std::string reason = shot.Name.empty() ? fmt::format("shot_{:02d}", index) : shot.Name;
  const std::string safeReason = sanitizeLabel(reason);
  auto group = ResolveCameraGroup(sim_.CameraGroups, shot.CameraGroup);
  if (!group) return std::unexpected(group.error());
  w.group = group->GroupName;

  ClipRecord rec;
  rec.Index = index;
  rec.Reason = reason;
  rec.Label = shot.Label;
  rec.TargetFrame = shot.TargetFrame;
  rec.StartFrame = std::max(0, shot.StartFrame);
  rec.CarIdx = shot.CarIdx;
  rec.CarNumber = shot.CarNumber;
  rec.CameraGroupNum = group->GroupNum;
  rec.CameraGroupName = group->GroupName;
  rec.PlaySpeed = std::max(1, shot.PlaySpeed);
  rec.SlowMotion = shot.SlowMotion;
  rec.ClipPath = joinPath(outDir_, protest::kClipsDir, protest::ClipFileName(index, safeReason));
  rec.DurationSec = shot.DurationSec > 0 ? shot.DurationSec : kDefaultShotSeconds;

  report(true, "recording", w,
         fmt::format("Recording angle {} of {}: {} ({})...", index, n_, w.label, w.group));

  if (auto st = client_.ReplaySetPlaySpeed(0, false); !st) return std::unexpected(st.error());
  if (auto st = client_.ReplaySetPlayPosition(0, rec.StartFrame); !st) return std::unexpected(st.error());
  if (auto st = wait(settle_, w); !st) return std::unexpected(st.error());

  if (!base::TrimSpace(shot.CarNumber).empty()) (void)client_.CamSwitchNum(shot.CarNumber, group->GroupNum, 0);
  else (void)client_.CamSwitchPos(0, group->GroupNum, 0);
  if (auto st = wait(settle_, w); !st) return std::unexpected(st.error());

  if (auto st = client_.ReplaySetPlaySpeed(rec.PlaySpeed, shot.SlowMotion); !st) return std::unexpected(st.error());
  if (auto st = wait(settle_ / 2, w); !st) return std::unexpected(st.error());

  (void)client_.SetSimTopmost(true);
  if (opts_.Crop) {
    // The window may have moved since the check; a usable new rectangle
    // wins, a failed or tiny one leaves the held one.
    if (auto r = client_.SimWindowRect(); r && bigEnoughToCapture(*r)) cropRect_ = *r;
  }
  // ffmpeg writes under a partial name: a clip it did not finish (killed
  // on an abort, failed) never takes the clip's name.
  const std::string partialClip = partialFor(rec.ClipPath);
  auto args = BuildClipArgsWithCaption(partialClip, backend_, encoder_, opts_.FPS > 0 ? opts_.FPS : 30, cropRect_,
                                       rec.DurationSec, shot.CaptionLines, font_);
  if (auto st = ffmpeg(args, w); !st) return std::unexpected(st.error());
  (void)client_.ReplaySetPlaySpeed(0, false);
  if (auto st = keep(partialClip, rec.ClipPath); !st) return std::unexpected(st.error());
  if (!holdUntilDone_) ++kept_;
  // Stills are read from the clip wherever it lies now.
  const std::string clipNow = holdUntilDone_ ? partialClip : rec.ClipPath;
  if (auto st = stills(rec, clipNow, shot, safeReason, w, rec.Screenshots); !st) return std::unexpected(st.error());
  return rec;
}

base::Status PlanRun::stills(const ClipRecord& rec, const std::string& clip, const protest::ShotSpec& shot,
                             const std::string& safeReason,
                             const Where& recording, std::vector<std::string>& images) {
  if (shot.SkipSnapshots) return {};
  const std::vector<double>& fractions = shot.ExtractFramesFrac.empty() ? kDefaultStillFractions : shot.ExtractFramesFrac;
  const int i = rec.Index - 1;
  Where w = recording;
  w.percent = std::min(100, 5 + 75 * (i + 1) / n_);
  report(true, "snapshots", w,
         fmt::format("Extracting {} snapshots for angle {} of {} ({})...", fractions.size(), rec.Index, n_, w.label));
  int k = 0;
  for (double f : fractions) {
    ++k;
    if (auto err = ctx_.Err()) return std::unexpected(abort(w, *err));
    const double t = std::max(0.1, f * rec.DurationSec);
    std::string image = joinPath(outDir_, protest::kScreenshotsDir, protest::ScreenshotFileName(rec.Index, safeReason, k));
    const std::string partial = partialFor(image);
    if (auto st = ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.2f}", t), "-i", clip,
                          "-frames:v", "1", "-vf", "scale='min(1280,iw)':-2", "-q:v", "3", partial},
                         w);
        !st) {
      return st;
    }
    if (auto st = keep(partial, image); !st) return st;
    images.push_back(std::move(image));
  }
  return {};
}

base::Result<std::string> PlanRun::mashup(const std::vector<ClipRecord>& clips) {
  const Where w{n_, "", "", 92};
  report(true, "mashup", Where{n_, "", "", 90}, "Stitching combined multi-angle mashup.mp4...");
  // The join reads the clips where they lie now; concat.txt names them
  // where they end up, and is written once they are there.
  auto listOf = [&](bool partialNames) {
    std::string list;
    for (const auto& c : clips) {
      list += concatListLine(outDir_, partialNames ? partialPath(c.ClipPath) : c.ClipPath) + "\n";
    }
    return list;
  };
  const std::string listPath = joinPath(outDir_, protest::kConcatFile);
  const std::string joinList = holdUntilDone_ ? partialFor(listPath) : listPath;
  if (auto st = base::WriteFileAtomic(joinList, listOf(holdUntilDone_), protest::kPackageFilePerm); !st) {
    return std::unexpected(st.error());
  }
  const std::string out = joinPath(outDir_, protest::kMashupFile);
  const std::string partialOut = partialFor(out);
  if (auto st = ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i", joinList, "-c",
                        "copy", "-movflags", "+faststart", partialOut},
                       w);
      !st) {
    return std::unexpected(st.error());
  }
  if (holdUntilDone_) {
    removeQuietly(joinList);
    if (auto st = commitPending(); !st) return std::unexpected(st.error());
    if (auto st = base::WriteFileAtomic(listPath, listOf(false), protest::kPackageFilePerm); !st) {
      return std::unexpected(st.error());
    }
  }
  if (auto st = commitFile(partialOut, out); !st) return std::unexpected(st.error());
  return out;
}

base::Result<Manifest> PlanRun::Execute() {
  auto m = run();
  if (!m) discardPartials();
  return m;
}

base::Result<Manifest> PlanRun::run() {
  if (n_ == 0) return base::Fail("shot list contains no shots");
  if (auto st = CheckBackendAndEncoder(opts_.CaptureBackend, opts_.Encoder); !st) return std::unexpected(st.error());
  if (auto err = ctx_.Err()) return std::unexpected(abort(Where{}, *err));
  if (auto st = preflight(); !st) return std::unexpected(st.error());

  SimRestore restore(client_);
  if (auto st = prepareSim(restore); !st) return std::unexpected(st.error());

  std::vector<ClipRecord> clips;
  for (int i = 0; i < n_; ++i) {
    auto rec = recordShot(i);
    if (!rec) return std::unexpected(rec.error());
    clips.push_back(std::move(*rec));
  }
  if (auto err = ctx_.Err()) return std::unexpected(abort(Where{n_, "", "", 88}, *err));
  auto mashupPath = mashup(clips);
  if (!mashupPath) return std::unexpected(mashupPath.error());

  Manifest m;
  m.TrackDisplayName = sim_.TrackDisplayName;
  m.TrackConfigName = sim_.TrackConfigName;
  m.SubSessionID = sim_.SubSessionID;
  m.CaptureBackend = backend_;
  m.Encoder = encoder_;
  m.MashupPath = *mashupPath;
  m.ClipCount = static_cast<int>(clips.size());
  m.Clips = std::move(clips);
  if (auto st = base::WriteFileAtomic(joinPath(outDir_, protest::kManifestFile), base::MarshalForFile(ToJson(m)),
                                      protest::kPackageFilePerm);
      !st) {
    return std::unexpected(st.error());
  }
  report(false, "done", Where{n_, "", "", 100}, fmt::format("Captured {} angle(s) + mashup.mp4.", m.ClipCount));
  return m;
}

}  // namespace

base::Status CheckBackendAndEncoder(const std::string& backend, const std::string& encoder) {
  // x11grab exists only where it is the platform's default (X11): on
  // Windows it is as unknown as any other name.
  const bool x11 = DefaultCaptureBackend() == "x11grab";
  if (!backend.empty() && backend != "ddagrab" && backend != "gdigrab" && !(x11 && backend == "x11grab")) {
    return base::Fail(
        fmt::format("unknown capture backend {} (expected {})", base::Quote(backend), CaptureBackendChoices()));
  }
  if (!encoder.empty() && encoder != "auto" && encoder != "h264_nvenc" && encoder != "libx264") {
    return base::Fail(fmt::format("unknown encoder {} (expected auto, h264_nvenc or libx264)", base::Quote(encoder)));
  }
  return {};
}

std::string CaptureBackendChoices() {
  return DefaultCaptureBackend() == "x11grab" ? "x11grab, ddagrab or gdigrab" : "ddagrab or gdigrab";
}

base::Result<Manifest> ExecuteShotPlan(kvsdk::Client& client, const std::string& outDir, const ShotPlanOptions& opts) {
  return PlanRun(client, outDir, opts).Execute();
}

}  // namespace stewdesk::capture

#include "internal/capture/shot_plan.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "internal/base/files.h"
#include "internal/base/url.h"
#include "internal/capture/captions.h"
#include "internal/capture/clip_args.h"
#include "internal/capture/concat_list.h"
#include "internal/capture/display.h"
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
  fs::path p = fs::path(dir) / fs::path(std::string(a));
  if (!b.empty()) p /= fs::path(std::string(b));
  return p.lexically_normal().make_preferred().string();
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

  // Reports the "aborted" record and gives the cancellation to return.
  base::Error abort(const Where& w, std::optional<base::Error> cause = std::nullopt) const {
    report(Progress{false, "aborted", w.shot, n_, w.label, w.group, w.percent, "Capture aborted by user.", true});
    if (auto err = ctx_.Err(); err && isCancellation(*err)) return *err;
    if (cause && isCancellation(*cause)) return *cause;
    return ctx_.Err().value_or(base::CancelledError());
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
  base::Status stills(const ClipRecord& rec, const protest::ShotSpec& shot, const std::string& safeReason,
                      const Where& w, std::vector<std::string>& images);
  base::Result<std::string> mashup(const std::vector<ClipRecord>& clips);

  kvsdk::Client& client_;
  const std::string outDir_;
  const ShotPlanOptions& opts_;
  const base::CancelToken ctx_;
  const int n_;
  const std::string backend_;  // the capture backend asked for, ddagrab when none
  std::chrono::nanoseconds settle_{};
  ProcessRunner& run_;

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
  else font_ = ResolveCaptionFont(ctx_, ffmpeg_);
  encoder_ = (opts_.Encoder.empty() || opts_.Encoder == "auto") ? DetectEncoder(ctx_, ffmpeg_) : opts_.Encoder;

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

  for (auto sub : {protest::kClipsDir, protest::kScreenshotsDir}) {
    if (auto st = base::MakeDirs(joinPath(outDir_, sub), protest::kPackageDirPerm); !st) return st;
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
  auto args = BuildClipArgsWithCaption(rec.ClipPath, backend_, encoder_, opts_.FPS > 0 ? opts_.FPS : 30, cropRect_,
                                       rec.DurationSec, shot.CaptionLines, font_);
  if (auto st = ffmpeg(args, w); !st) return std::unexpected(st.error());
  (void)client_.ReplaySetPlaySpeed(0, false);

  if (auto st = stills(rec, shot, safeReason, w, rec.Screenshots); !st) return std::unexpected(st.error());
  return rec;
}

base::Status PlanRun::stills(const ClipRecord& rec, const protest::ShotSpec& shot, const std::string& safeReason,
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
    if (auto st = ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.2f}", t), "-i",
                          rec.ClipPath, "-frames:v", "1", "-vf", "scale='min(1280,iw)':-2", "-q:v", "3", image},
                         w);
        !st) {
      return st;
    }
    images.push_back(std::move(image));
  }
  return {};
}

base::Result<std::string> PlanRun::mashup(const std::vector<ClipRecord>& clips) {
  const Where w{n_, "", "", 92};
  report(true, "mashup", Where{n_, "", "", 90}, "Stitching combined multi-angle mashup.mp4...");
  std::string list;
  for (const auto& c : clips) list += concatListLine(outDir_, c.ClipPath) + "\n";
  const std::string listPath = joinPath(outDir_, protest::kConcatFile);
  if (auto st = base::WriteFileAtomic(listPath, list, protest::kPackageFilePerm); !st) return std::unexpected(st.error());
  const std::string out = joinPath(outDir_, protest::kMashupFile);
  if (auto st = ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i", listPath, "-c",
                        "copy", "-movflags", "+faststart", out},
                       w);
      !st) {
    return std::unexpected(st.error());
  }
  return out;
}

base::Result<Manifest> PlanRun::Execute() {
  if (n_ == 0) return base::Fail("shot list contains no shots");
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

base::Result<Manifest> ExecuteShotPlan(kvsdk::Client& client, const std::string& outDir, const ShotPlanOptions& opts) {
  return PlanRun(client, outDir, opts).Execute();
}

}  // namespace stewdesk::capture

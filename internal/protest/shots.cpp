/*
 * Plans which camera shots are recorded for a protest and when. The violation type picks a fixed
 * set of shot kinds, the timing step gives the normal ones a common start and length, and
 * BuildShotList drops those that are switched off or have no car to follow. Shots stay in
 * recording order, with the slow-motion shot of a wrecking protest last. Frames are turned into
 * seconds at 60 per second throughout.
 */
#include "internal/protest/shots.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "internal/audit/numeric.h"
#include "internal/protest/captions.h"
#include "internal/protest/sanitize.h"
#include "internal/protest/violation.h"
#include "internal/protest/window.h"

namespace stewdesk::protest {
namespace {

constexpr size_t kMaxStills = 5;
// 75 frames are 1.25 seconds of replay before the peak.
constexpr int kSlowMoLeadFrames = 75;
constexpr double kSlowMoDurationSec = 8.0;
// Stored as the shot's PlaySpeed; dividing by 4 is the 0.25x in the label.
constexpr int kSlowMoSpeedDivisor = 4;

// Positions within the clip as fractions of its length, used when the draft gives no usable ones.
const std::vector<double> kStillsDefault = {0.25, 0.55, 0.80};
const std::vector<double> kStillsChopper = {0.30, 0.60, 0.85};
const std::vector<double> kStillsSlowMo = {0.30, 0.55, 0.80};

using Follows = ShotFollows;

// A fixed description of one camera angle; stills points to one of the lists above, so they must
// outlive it.
struct ShotKind {
  const char* name;
  const char* label;
  const char* cameraGroup;
  Follows follows;
  const std::vector<double>* stills;
};

const ShotKind kFocalChase{"focal_chase", "Accused Chase", "Chase", Follows::kFocal, &kStillsDefault};
const ShotKind kFocalCockpit{"focal_cockpit", "Accused Cockpit", "Cockpit", Follows::kFocal, &kStillsDefault};
// Shares the name "focal_cockpit" with the kind above and differs only in its label, so the same
// enabled angle selects either one.
const ShotKind kFocalCockpitInputs{"focal_cockpit", "Accused Cockpit (Steering/Input)", "Cockpit",
                                   Follows::kFocal, &kStillsDefault};
const ShotKind kFocalFarChase{"focal_far_chase", "Accused Far Chase", "Far Chase", Follows::kFocal,
                              &kStillsDefault};
const ShotKind kFocalRearChase{"focal_rear_chase", "Accused Rear Chase", "Rear Chase", Follows::kFocal,
                               &kStillsDefault};
const ShotKind kProtesterChase{"protester_chase", "Protester Chase", "Chase", Follows::kProtester,
                               &kStillsDefault};
const ShotKind kProtesterCockpit{"protester_cockpit", "Protester Cockpit", "Cockpit", Follows::kProtester,
                                 &kStillsDefault};
const ShotKind kOverheadChopper{"overhead_chopper", "Overhead Chopper", "Chopper", Follows::kFocalOrNone,
                                &kStillsChopper};
const ShotKind kStartBlimp{"start_blimp", "Start Blimp (Pace + Leader)", "Blimp", Follows::kPaceOrFocal,
                           &kStillsDefault};
const ShotKind kStartChopper{"start_chopper", "Start Overhead Chopper", "Chopper", Follows::kFocalOrNone,
                             &kStillsChopper};
const ShotKind kImpactSlowMo{"impact_slowmo", "Impact Slow-Mo (0.25x)", "Far Chase", Follows::kFocal,
                             &kStillsSlowMo};

// The normal shots of a violation's set, in recording order; the wrecking
// set adds the slow-motion shot after them.
std::vector<const ShotKind*> shotSet(std::string_view violation) {
  if (violation == kJumpStart) return {&kStartBlimp, &kStartChopper, &kFocalChase};
  if (violation == kUnsafeRejoin || violation == kCourseCutting) {
    return {&kFocalFarChase, &kFocalCockpit, &kProtesterCockpit, &kOverheadChopper};
  }
  if (violation == kBlocking || violation == kStoppingOnTrack) {
    return {&kProtesterCockpit, &kProtesterChase, &kFocalRearChase, &kOverheadChopper};
  }
  if (violation == kIntentionalWrecking) {
    return {&kFocalCockpitInputs, &kFocalFarChase, &kProtesterChase, &kOverheadChopper};
  }
  // An unknown or empty type ends here, so there is a set for any violation.
  return {&kFocalChase, &kFocalCockpit, &kProtesterChase, &kOverheadChopper};
}

struct Capture {
  int startFrame = 0;
  int endFrame = 0;  // the window's end, moved to the last frame for short replays
  double durationSec = 0;
};

// Capture start and clip length shared by every shot but the slow-motion one.
Capture captureTiming(const audit::ReplayAudit& audit, int last, int start, int peak, int end,
                      const ProtestDraft& draft) {
  Capture c{start, end, 0};
  // A hand-edited window that window selection ignored (nothing left of it
  // inside the replay) does not count as hand-edited either.
  if (draft.WindowUserOverride && userWindow(draft, last)) {
    // The window's own start and end are kept and only the length is limited: frames 0 to 90 are
    // 1.5 seconds and give a clip of 2.
    c.durationSec = audit::roundTo(1, std::clamp((end - start) / 60.0, 2.0, 30.0));
    return c;
  }
  // Windows of up to 600 frames (10 seconds) are recorded from their start, longer ones from 4
  // seconds before the peak. With start 1000, peak 1500 and end 2000, capture begins at 1260; the
  // remaining 12.3 seconds are cut to 12.
  c.startFrame = (end - start <= 600) ? start : std::max(0, peak - 240);
  c.durationSec = audit::roundTo(1, std::clamp((end - c.startFrame) / 60.0, 5.0, 12.0));
  // Replaces the values just computed: a short replay is recorded whole, for at least 4 seconds. A
  // hand-edited window has returned before this.
  if (isShortReplay(audit)) {
    c.startFrame = 0;
    c.endFrame = last;
    c.durationSec = audit::roundTo(1, std::max(4.0, audit.DurationSec));
  }
  return c;
}

}  // namespace

// Lists the full set without looking at cars or enabled angles, so BuildShotList may plan fewer.
// The wrecking condition appears in both and has to stay the same.
std::vector<SetShot> ShotSetFor(std::string_view violation) {
  std::vector<SetShot> out;
  for (const ShotKind* k : shotSet(violation)) out.push_back({k->name, k->label, k->cameraGroup, k->follows, false});
  if (violation == kIntentionalWrecking) {
    out.push_back({kImpactSlowMo.name, kImpactSlowMo.label, kImpactSlowMo.cameraGroup, kImpactSlowMo.follows, true});
  }
  return out;
}

std::vector<double> sanitizeSnapshotFracs(const std::vector<double>& fracs) {
  std::vector<double> kept;
  for (double v : fracs) {
    if (!std::isfinite(v)) continue;
    // Values above 1 and up to 100 are percentages, so 25 becomes 0.25. Exactly 1 counts as a
    // fraction and is limited to 0.95, as is anything over 100.
    if (v > 1 && v <= 100) v /= 100;
    v = std::round(std::clamp(v, 0.05, 0.95) * 100) / 100;
    // Compared after conversion and rounding, so 0.25 and 25 count as the same position.
    bool dup = std::any_of(kept.begin(), kept.end(), [&](double k) { return std::fabs(k - v) < 0.01; });
    if (dup) continue;
    kept.push_back(v);
    // The limit applies before sorting: the first five entered are kept, not the five smallest.
    if (kept.size() == kMaxStills) break;
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

ShotList BuildShotList(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay, int startFrame,
                       int peakFrame, int endFrame, std::optional<int64_t> accusedCarIdx,
                       const ProtestDraft& draft) {
  // The replay must have at least one frame. This is the last frame's own index, not the number of
  // frames.
  const int last = static_cast<int>(replay.Frames.back().FrameIndex);
  const Capture cap = captureTiming(audit, last, startFrame, peakFrame, endFrame, draft);

  ShotList list;
  list.ReplayFile = replay.Info.FileName;
  list.TrackLayout = replay.Info.TrackLayout;
  list.SessionID = replay.Info.SessionID;
  list.Violation = draft.ViolationType;
  // Start and peak are passed on unchanged, while the end may have moved to the last frame. The
  // rationale is left empty here.
  list.Window = ShotWindow{startFrame, peakFrame, cap.endFrame, cap.startFrame, cap.durationSec, ""};

  // The draft's choice of protester goes before the one recorded in the replay.
  const std::optional<int64_t> protester =
      draft.ProtesterCarIdx ? draft.ProtesterCarIdx : replay.ProtesterCarIdx;
  // Without an accused car the cameras for the accused follow the protester instead.
  const std::optional<int64_t> focal = accusedCarIdx ? accusedCarIdx : protester;

  std::set<std::string> enabled;
  for (const auto& a : draft.EnabledAngles) {
    std::string name(trimSpace(a));
    if (!name.empty()) enabled.insert(std::move(name));
  }
  // An empty set means no restriction. A list holding only blank names ends up empty too and so
  // enables all angles.
  auto isEnabled = [&](const char* name) { return enabled.empty() || enabled.count(name) > 0; };
  const std::vector<double> userStills = sanitizeSnapshotFracs(draft.SnapshotFracs);

  // Appends one finished shot. An empty car is allowed and means that the camera follows none.
  auto plan = [&](const ShotKind& kind, std::optional<int64_t> car, bool slowMo) {
    ShotSpec s;
    s.Name = kind.name;
    s.Label = kind.label;
    s.CameraGroup = kind.cameraGroup;
    s.TargetFrame = peakFrame;
    if (slowMo) {
      // A peak at frame 1000 starts the clip at 925, and one at frame 50 starts it at 0.
      s.StartFrame = std::max(0, peakFrame - kSlowMoLeadFrames);
      s.DurationSec = kSlowMoDurationSec;
      s.PlaySpeed = kSlowMoSpeedDivisor;
      s.SlowMotion = true;
    } else {
      s.StartFrame = cap.startFrame;
      s.DurationSec = cap.durationSec;
      s.PlaySpeed = 1;
    }
    s.CarIdx = car;
    s.CarNumber = carNumberText(replay, car);
    if (draft.SkipSnapshots) {
      s.SkipSnapshots = true;
    } else {
      // The user's positions replace the defaults of each planned shot, slow motion included.
      s.ExtractFramesFrac = userStills.empty() ? *kind.stills : userStills;
    }
    s.CaptionLines = buildShotCaptionLines(
        replay, CaptionInput{draft.ViolationType, s.Name, s.Label, s.CameraGroup, car, protester,
                             accusedCarIdx, draft.AccusedCarIdx.has_value(), slowMo});
    list.Shots.push_back(std::move(s));
  };

  for (const ShotKind* kind : shotSet(draft.ViolationType)) {
    if (!isEnabled(kind->name)) continue;
    // Shots tied to a car are skipped when that car is unknown, whereas the overhead ones are
    // planned even without one.
    switch (kind->follows) {
      case Follows::kFocal:
        if (focal) plan(*kind, focal, false);
        break;
      case Follows::kProtester:
        if (protester) plan(*kind, protester, false);
        break;
      case Follows::kFocalOrNone:
        plan(*kind, focal, false);
        break;
      case Follows::kPaceOrFocal:
        // Car 0 is followed if the replay lists a driver for it; otherwise the focal car, which
        // may be empty.
        plan(*kind, replay.DriverByIdx.count(0) ? std::optional<int64_t>(0) : focal, false);
        break;
    }
  }
  // Slow motion is on unless the draft turns it off, because an unset choice counts as true. It
  // still needs a car and an enabled angle.
  if (draft.ViolationType == kIntentionalWrecking && draft.IncludeSlowMo.value_or(true) && focal &&
      isEnabled(kImpactSlowMo.name)) {
    plan(kImpactSlowMo, focal, true);
  }
  return list;
}

}  // namespace stewdesk::protest

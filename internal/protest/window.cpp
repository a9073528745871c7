#include "internal/protest/window.h"

#include <algorithm>
#include <cmath>

#include "internal/audit/text_format.h"
#include "internal/protest/violation.h"

namespace stewdesk::protest {
namespace {

using audit::IncidentCluster;

constexpr int kLeadInFrames = 180;    // three seconds before a cluster
constexpr int kRunOutFrames = 150;    // two and a half seconds after it
constexpr int kMidHalfFrames = 180;   // around the middle frame without clusters
constexpr int kStartWindowEnd = 360;  // jump start: the opening six seconds
constexpr int kStartWindowPeak = 150;

// With a named accused, the first cluster naming it as primary or secondary
// car, preferring the first such cluster that involves the protester;
// otherwise the first protester cluster, else the best one.
const IncidentCluster* pickCluster(const audit::ReplayAudit& audit, const ProtestDraft& draft) {
  const auto& clusters = audit.TopClusters;
  if (draft.AccusedCarIdx) {
    const IncidentCluster* kept = nullptr;
    for (const auto& c : clusters) {
      bool match = c.PrimaryCarIdx == draft.AccusedCarIdx || c.SecondaryCarIdx == draft.AccusedCarIdx;
      if (!match) continue;
      if (!kept || (c.InvolvesProtester && !kept->InvolvesProtester)) kept = &c;
      if (kept->InvolvesProtester) break;
    }
    if (kept) return kept;
  }
  for (const auto& c : clusters) {
    if (c.InvolvesProtester) return &c;
  }
  return clusters.empty() ? nullptr : &clusters.front();
}

int midFrame(const audit::DecodedReplay& replay) {
  return static_cast<int>(replay.Frames[replay.Frames.size() / 2].FrameIndex);
}

// The accused of a cluster: primary, else secondary (never the protester),
// else the car nearest the centre line at the peak.
std::optional<int64_t> clusterAccused(const audit::DecodedReplay& replay, const IncidentCluster& c) {
  const auto& protester = replay.ProtesterCarIdx;
  if (c.PrimaryCarIdx && c.PrimaryCarIdx != protester) return c.PrimaryCarIdx;
  if (c.SecondaryCarIdx && c.SecondaryCarIdx != protester) return c.SecondaryCarIdx;
  return closestRemoteAtFrame(replay, c.PeakFrame, protester);
}

// The accused of the user and start windows: the named one, else the car
// the incident rules choose for this draft (so that the same draft always
// accuses the same car), else, with no cluster at all, the car nearest the
// centre line at the window's own peak: a car inside the window, as a
// cluster's accused is chosen at the cluster's peak.
std::optional<int64_t> accusedFor(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                                  const ProtestDraft& draft, int windowPeak) {
  if (draft.AccusedCarIdx) return draft.AccusedCarIdx;
  if (const IncidentCluster* c = pickCluster(audit, draft)) return clusterAccused(replay, *c);
  return closestRemoteAtFrame(replay, windowPeak, replay.ProtesterCarIdx);
}

}  // namespace

std::optional<FrameRange> userWindow(const ProtestDraft& draft, int lastFrame) {
  const auto& start = draft.WindowStartFrame;
  const auto& end = draft.WindowEndFrame;
  if (!start || !end || *start >= *end) return std::nullopt;
  FrameRange r{std::clamp(*start, 0, lastFrame), std::clamp(*end, 0, lastFrame)};
  if (r.Start >= r.End) return std::nullopt;
  return r;
}

std::optional<int64_t> closestRemoteAtFrame(const audit::DecodedReplay& replay, int64_t pos,
                                            std::optional<int64_t> protesterCarIdx) {
  if (pos < 0 || pos >= static_cast<int64_t>(replay.Frames.size())) return std::nullopt;
  std::optional<int64_t> best;
  double bestAbs = 0;
  for (const auto& car : replay.Frames[static_cast<size_t>(pos)].RemoteCars) {
    if (car.CarIdx == 0 || car.CarIdx == 63 || !car.IsValid || car.PitLimiter) continue;
    if (protesterCarIdx && car.CarIdx == *protesterCarIdx) continue;
    double a = std::fabs(car.DLat);
    if (!best || a < bestAbs) {
      best = car.CarIdx;
      bestAbs = a;
    }
  }
  return best;
}

TargetWindow SelectTargetWindow(const audit::ReplayAudit& audit, const audit::DecodedReplay& replay,
                                const ProtestDraft& draft) {
  const int last = static_cast<int>(replay.Frames.back().FrameIndex);
  const bool isShort = isShortReplay(audit);
  TargetWindow w;

  // The user's window, clamped on both ends to the replay.
  if (auto user = userWindow(draft, last)) {
    w.StartFrame = user->Start;
    w.EndFrame = user->End;
    const auto& peak = draft.WindowPeakFrame;
    w.PeakFrame =
        (peak && *peak >= user->Start && *peak <= user->End) ? *peak : (user->Start + user->End) / 2;
    w.AccusedCarIdx = accusedFor(audit, replay, draft, w.PeakFrame);
    w.Rationale = "User-selected incident window.";
    return w;
  }

  // A start: the opening seconds.
  if (draft.ViolationType == kJumpStart) {
    w.StartFrame = 0;
    w.EndFrame = std::min(last, kStartWindowEnd);
    w.PeakFrame = std::min(w.EndFrame, kStartWindowPeak);
    w.AccusedCarIdx = accusedFor(audit, replay, draft, w.PeakFrame);
    w.Rationale = "Start/restart window targeting pace car and opening 6s.";
    return w;
  }

  const IncidentCluster* cluster = pickCluster(audit, draft);

  // Nothing detected: the middle of the replay.
  if (!cluster) {
    const int mid = midFrame(replay);
    w.AccusedCarIdx =
        draft.AccusedCarIdx ? draft.AccusedCarIdx : closestRemoteAtFrame(replay, mid, replay.ProtesterCarIdx);
    w.PeakFrame = mid;
    if (isShort) {
      w.StartFrame = 0;
      w.EndFrame = last;
      w.Rationale = audit::Sprintf(
          "Short replay (%.1fs) with no v2 telemetry anomalies; capturing full clip.", audit.DurationSec);
    } else {
      w.StartFrame = std::max(0, mid - kMidHalfFrames);
      w.EndFrame = std::min(mid + kMidHalfFrames, last);
      w.Rationale = "No v2 telemetry anomalies detected; sampled replay midpoint.";
    }
    return w;
  }

  // The chosen cluster.
  w.AccusedCarIdx = draft.AccusedCarIdx ? draft.AccusedCarIdx : clusterAccused(replay, *cluster);
  w.PeakFrame = cluster->PeakFrame;
  if (isShort) {
    w.StartFrame = 0;
    w.EndFrame = last;
    w.Rationale = audit::Sprintf("Short replay (%.1fs): capturing full clip centered on %s",
                                 audit.DurationSec, cluster->Summary.c_str());
  } else {
    w.StartFrame = std::max(0, cluster->StartFrame - kLeadInFrames);
    w.EndFrame = std::min(cluster->EndFrame + kRunOutFrames, last);
    w.Rationale = cluster->Summary;
  }
  return w;
}

}  // namespace stewdesk::protest

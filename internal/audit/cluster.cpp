/*
 * Turns a flat list of findings into ranked incidents in two passes. ClusterFindings first walks
 * the findings in frame order and puts each into an open group or a new one, with accepts deciding
 * on frame distance and shared cars. buildCluster then reduces each finished group to its frame
 * range, most involved cars, score and summary. Groups hold pointers into the caller's findings,
 * which must stay unchanged during the call; the returned clusters hold copies.
 */
#include "internal/audit/cluster.h"

#include <algorithm>
#include <set>

#include "internal/audit/numeric.h"

namespace stewdesk::audit {
namespace {

struct group {
  int id = 0;
  std::vector<const Finding*> members;  // in the order they were added
  std::vector<int64_t> cars;            // every CarIdx and OtherCarIdx of the members
  int lastFrame = 0;                    // frame of the member added last

  bool hasCar(int64_t c) const { return std::find(cars.begin(), cars.end(), c) != cars.end(); }
  void addCar(int64_t c) {
    if (!hasCar(c)) cars.push_back(c);
  }
};

// cs: a car and its accumulated involvement score.
struct cs {
  int64_t car;
  double score;
};

// Expects f at or after the group's last frame, which the sorted walk ensures. With a gap of 90, a
// finding 35 frames later joins whatever its cars, one 36 to 90 frames later needs a shared car,
// and one 91 later is refused. A gap below 35 also limits the first rule, because it is tested
// first.
bool accepts(const group& g, const Finding& f, int gap) {
  int d = f.Frame - g.lastFrame;
  if (d > gap) return false;
  if (d <= kClusterAnyCarFrames) return true;
  return g.hasCar(f.CarIdx) || (f.OtherCarIdx && g.hasCar(*f.OtherCarIdx));
}

FindingSummary summarize(const Finding& f) {
  return FindingSummary{f.Detector,   f.Frame,       roundTo(2, f.SessionTime),
                        f.CarIdx,     f.OtherCarIdx, f.Severity,
                        f.Description};
}

// Needs a group with at least one member, since the first one seeds the peak and the frame range.
IncidentCluster buildCluster(const group& g, const std::vector<int>& stKeys,
                             const std::map<int, double>& stMap, std::optional<int64_t> protester) {
  IncidentCluster c;
  c.ClusterID = g.id;
  const Finding* peak = g.members.front();
  int start = peak->Frame;
  int end = peak->Frame;
  std::set<std::string> detectors;
  std::vector<cs> scores;
  auto addScore = [&](int64_t car, double s) {
    for (auto& e : scores) {
      if (e.car == car) {
        e.score += s;
        return;
      }
    }
    scores.push_back({car, s});
  };
  bool involves = false;
  for (const Finding* m : g.members) {
    // Strictly greater, so among equally severe members the earliest stays the peak and supplies
    // the summary's description.
    if (m->Severity > peak->Severity) peak = m;
    start = std::min(start, m->Frame);
    end = std::max(end, m->Frame);
    detectors.insert(m->Detector);
    // The protester gets no score and so can't be ranked as a cause of the incident.
    if (!protester || m->CarIdx != *protester) addScore(m->CarIdx, m->Severity);
    if (m->OtherCarIdx && (!protester || *m->OtherCarIdx != *protester)) {
      // The second car of a finding counts for less: severity 3 adds 3 to CarIdx and 2.1 to
      // OtherCarIdx.
      addScore(*m->OtherCarIdx, 0.7 * m->Severity);
    }
    // The leading test matters: without a protester, an absent OtherCarIdx would compare equal to
    // the absent protester.
    if (protester && (m->CarIdx == *protester || m->OtherCarIdx == protester)) involves = true;
  }
  std::stable_sort(scores.begin(), scores.end(), [](const cs& a, const cs& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.car < b.car;
  });
  c.StartFrame = start;
  c.EndFrame = end;
  c.PeakFrame = peak->Frame;
  c.StartTimeSec = roundTo(2, InterpTime(start, stKeys, stMap));
  c.EndTimeSec = roundTo(2, InterpTime(end, stKeys, stMap));
  c.PeakTimeSec = roundTo(2, InterpTime(c.PeakFrame, stKeys, stMap));
  // No scores means that the members name no car but the protester, who then becomes the primary
  // car.
  c.PrimaryCarIdx = scores.empty() ? g.members.front()->CarIdx : scores[0].car;
  if (scores.size() >= 2) c.SecondaryCarIdx = scores[1].car;
  c.InvolvesProtester = involves;
  c.Detectors.assign(detectors.begin(), detectors.end());
  c.FindingCount = static_cast<int>(g.members.size());
  // Each detector beyond the first adds 35%. Three detectors with a peak of 4 give 1.7 * 4 = 6.8,
  // or 10.2 when the protester is involved.
  double detectorFactor = 1 + 0.35 * (static_cast<double>(c.Detectors.size()) - 1);
  c.Score = roundTo(2, detectorFactor * peak->Severity * (involves ? 1.5 : 1));

  // Members of equal severity keep their order of membership.
  std::vector<const Finding*> bySeverity = g.members;
  std::stable_sort(bySeverity.begin(), bySeverity.end(),
                   [](const Finding* a, const Finding* b) { return a->Severity > b->Severity; });
  if (bySeverity.size() > kTopFindingsPerCluster) bySeverity.resize(kTopFindingsPerCluster);
  for (const Finding* m : bySeverity) c.TopFindings.push_back(summarize(*m));

  std::string names;
  for (const auto& name : c.Detectors) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  c.Summary = "frames " + std::to_string(start) + "-" + std::to_string(end) + " (" + names +
              "): " + peak->Description;
  return c;
}

}  // namespace

std::vector<IncidentCluster> ClusterFindings(const std::vector<Finding>& findings,
                                             const std::vector<int>& stKeys,
                                             const std::map<int, double>& stMap,
                                             std::optional<int64_t> protesterCarIdx,
                                             int gapFrames) {
  std::vector<const Finding*> sorted;
  sorted.reserve(findings.size());
  for (const auto& f : findings) sorted.push_back(&f);
  // The input may come in any order. Findings of the same frame keep their input order, which can
  // decide the group they join.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Finding* a, const Finding* b) { return a->Frame < b->Frame; });

  std::vector<group> groups;
  // Groups that can still accept a finding, oldest first. Findings arrive
  // in frame order, so a group whose last member lies more than the gap
  // behind the current finding can never accept again.
  std::vector<size_t> open;
  for (const Finding* f : sorted) {
    // A group exactly gapFrames behind stays open, in line with the limit in accepts.
    std::erase_if(open, [&](size_t gi) { return f->Frame - groups[gi].lastFrame > gapFrames; });
    group* target = nullptr;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (accepts(groups[*it], *f, gapFrames)) {
        target = &groups[*it];
        break;
      }
    }
    if (!target) {
      groups.push_back(group{});
      // Taken only after push_back, which may move the groups; for the same reason the open list
      // holds indices, not pointers.
      target = &groups.back();
      target->id = static_cast<int>(groups.size());
      open.push_back(groups.size() - 1);
    }
    target->members.push_back(f);
    target->addCar(f->CarIdx);
    if (f->OtherCarIdx) target->addCar(*f->OtherCarIdx);
    // The gap counts from the latest member, so a group can grow far longer than it: one car at
    // frames 100, 180 and 260 forms a single group.
    target->lastFrame = f->Frame;
  }

  std::vector<IncidentCluster> clusters;
  clusters.reserve(groups.size());
  for (const auto& g : groups) clusters.push_back(buildCluster(g, stKeys, stMap, protesterCarIdx));
  // Clusters of equal score keep their creation order.
  std::stable_sort(
      clusters.begin(), clusters.end(),
      [](const IncidentCluster& a, const IncidentCluster& b) { return a.Score > b.Score; });
  return clusters;
}

}  // namespace stewdesk::audit

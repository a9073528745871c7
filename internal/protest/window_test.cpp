/*
 * Exercises SelectTargetWindow and closestRemoteAtFrame on synthetic audits and replays made with
 * the testsupport builders. The window tests are tables: a row supplies clusters, a draft or a
 * frame count, and the loop below it compares the frames, the rationale or the accused car with
 * the row's values. SCOPED_TRACE puts the row's name into a failure message. The expected numbers
 * follow from 60 frames per second, so six seconds are 360 frames.
 */
#include "internal/protest/window.h"

#include <gtest/gtest.h>

#include "tools/testsupport/test_replay.h"

namespace stewdesk::protest {
namespace {

using namespace testsupport;  // NOLINT: the fixture builders
using ::testing::PrintToString;

// Goes the opposite way to the header's userWindow: it builds a draft holding the given window.
// The violation type is not "jump_start", so when the window is ignored the cluster or midpoint
// rule takes over, not the opening six seconds.
ProtestDraft userWindow(std::optional<int> start, std::optional<int> peak, std::optional<int> end) {
  ProtestDraft d;
  d.ViolationType = "unsafe_rejoin";
  d.WindowStartFrame = start;
  d.WindowPeakFrame = peak;
  d.WindowEndFrame = end;
  return d;
}

TEST(SelectTargetWindow, FramesAndRationale) {
  const auto longReplay = Replay(3001);  // last frame 3000
  // The 3 s of lead-in are 180 frames and the 2.5 s of run-out are 150. This cluster therefore
  // gives 100 - 180 = -80, clamped to 0, and 160 + 150 = 310.
  const auto clusterAudit = Audit(600, {Cluster(100, 140, 160, 5)});
  // 600 s is well above kShortReplaySec. Shortness depends on this audit duration and not on the
  // number of frames, so even the 100-frame rows are not short replays.
  const auto noClusters = Audit(600);
  ProtestDraft jump;
  jump.ViolationType = "jump_start";
  ProtestDraft plain;
  plain.ViolationType = "blocking";

  struct Case {
    const char* name;
    audit::ReplayAudit audit;
    int frames;
    ProtestDraft draft;
    int start, peak, end;
    std::string rationale;
  };
  const std::string user = "User-selected incident window.";
  // Taken from the built cluster, so these rows follow the builder's wording; the run-out row
  // spells such a text out in full.
  const std::string summary = clusterAudit.TopClusters[0].Summary;
  // A missing or outside user peak becomes the midpoint of the clamped window: 100..5000 is cut to
  // 100..3000, giving 1550, where the unclamped middle would be 2550. Without clusters the peak is
  // half the last frame with 180 frames on either side, so 401 frames give 400 / 2 = 200 and
  // 20..380. With 100 frames the jump start's peak of 150 is itself cut to 99.
  const Case cases[] = {
      {"user window clamped to the last frame", noClusters, 3001, userWindow(100, std::nullopt, 5000),
       100, 1550, 3000, user},
      {"user peak outside the window", noClusters, 3001, userWindow(100, 3500, 5000), 100, 1550, 3000, user},
      {"user peak inside the window", noClusters, 3001, userWindow(100, 200, 5000), 100, 200, 3000, user},
      {"negative user start becomes 0", noClusters, 3001, userWindow(-20, std::nullopt, 100), 0, 50, 100,
       user},
      {"user start >= end is ignored", clusterAudit, 3001, userWindow(500, std::nullopt, 500), 0, 140, 310,
       summary},
      {"user window beyond the replay is ignored", clusterAudit, 3001, userWindow(4000, 4100, 5000), 0,
       140, 310, summary},
      {"jump start, 200 frames", noClusters, 200, jump, 0, 150, 199,
       "Start/restart window targeting pace car and opening 6s."},
      {"jump start, 100 frames", noClusters, 100, jump, 0, 99, 99,
       "Start/restart window targeting pace car and opening 6s."},
      {"jump start, long replay", noClusters, 3001, jump, 0, 150, 360,
       "Start/restart window targeting pace car and opening 6s."},
      {"cluster with lead-in clamped at 0", clusterAudit, 3001, plain, 0, 140, 310, summary},
      {"cluster run-out clamped at the last frame", Audit(600, {Cluster(2800, 2900, 2950, 5)}), 3001, plain,
       2620, 2900, 3000, "frames 2800-2950 (spin_v2): spin"},
      {"short replay with a cluster", Audit(12, {Cluster(100, 140, 160, 5)}), 720, plain, 0, 140, 719,
       "Short replay (12.0s): capturing full clip centered on " + summary},
      {"zero duration is not short", Audit(0, {Cluster(100, 140, 160, 5)}), 720, plain, 0, 140, 310,
       summary},
      {"no clusters: the middle", noClusters, 3001, plain, 1320, 1500, 1680,
       "No v2 telemetry anomalies detected; sampled replay midpoint."},
      {"no clusters near the end", noClusters, 401, plain, 20, 200, 380,
       "No v2 telemetry anomalies detected; sampled replay midpoint."},
      {"short replay without clusters", Audit(9.64), 579, plain, 0, 289, 578,
       "Short replay (9.6s) with no v2 telemetry anomalies; capturing full clip."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = SelectTargetWindow(c.audit, c.frames == 3001 ? longReplay : Replay(c.frames), c.draft);
    EXPECT_EQ(w.StartFrame, c.start);
    EXPECT_EQ(w.PeakFrame, c.peak);
    EXPECT_EQ(w.EndFrame, c.end);
    EXPECT_EQ(w.Rationale, c.rationale);
  }
}

// The clusters have different peaks, so the peak alone shows which cluster was chosen,
// independently of which car is accused.
TEST(SelectTargetWindow, ClusterAndAccusedChoice) {
  const int64_t protester = 17;
  // At every frame car 9 runs nearest the centre line, then the protester.
  const auto replay = Replay(
      3001,
      [](int) {
        // Cars 0 and 17 lie closer to the line but may not be chosen, as pace car and protester.
        // Cars 9 and 4 tie at a distance of 1.0, and 9 wins by being listed first.
        return std::vector<replay::CarState>{Car(0, 0.0), Car(3, 4.0), Car(17, 0.5), Car(9, -1.0),
                                             Car(4, 1.0)};
      },
      {}, protester);
  // Car 6 is in both a and b, so naming it tests the preference for the protester's cluster over
  // list order. The final true in b marks the protester as involved although neither of its cars
  // is 17.
  const auto a = Cluster(1000, 1010, 1020, 5, 6);
  const auto b = Cluster(2000, 2010, 2020, 6, std::nullopt, true);
  const auto protesterOnly = Cluster(1500, 1510, 1520, protester, std::nullopt, true);
  const auto protesterFirst = Cluster(1700, 1710, 1720, protester, 8, true);

  struct Case {
    const char* name;
    std::vector<audit::IncidentCluster> clusters;
    ProtestDraft draft;
    int peak;
    std::optional<int64_t> accused;
  };
  auto named = [](int64_t car) {
    ProtestDraft d;
    d.AccusedCarIdx = car;
    return d;
  };
  // Car 4 is neither in the cluster nor the nearest to the line, so only keeping the user's choice
  // can produce it.
  auto named_user = [](int64_t car) {
    ProtestDraft d = userWindow(100, 150, 200);
    d.AccusedCarIdx = car;
    return d;
  };
  ProtestDraft jump;
  jump.ViolationType = "jump_start";
  // Car 30 is in no cluster and no frame, yet it stays accused while the window falls back to b.
  // In the user and start window rows the cluster near frame 1710 lies outside the window but
  // still supplies car 8.
  const Case cases[] = {
      {"named accused: first match involving the protester wins", {a, b}, named(6), 2010, 6},
      {"named accused: else the first match", {a, b}, named(5), 1010, 5},
      {"named accused without a match: the protester's cluster", {a, b}, named(30), 2010, 30},
      {"automatic: the protester cluster's primary car", {a, b}, {}, 2010, 6},
      {"automatic: the best cluster without a protester one", {a}, {}, 1010, 5},
      {"automatic: primary is the protester, so the secondary", {protesterFirst}, {}, 1710, 8},
      {"automatic: nothing but the protester, the car nearest the line", {protesterOnly}, {}, 1510, 9},
      {"automatic without clusters: the car nearest the line at the middle", {}, {}, 1500, 9},
      {"user window keeps the named accused", {protesterFirst}, named_user(4), 150, 4},
      // The user window and the start window choose the same car as the
      // automatic rules would, never the protester.
      {"user window, automatic accused", {protesterFirst}, userWindow(100, 150, 200), 150, 8},
      {"user window, only protester clusters", {protesterOnly}, userWindow(100, 150, 200), 150, 9},
      {"start window, automatic accused", {protesterFirst}, jump, 150, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = SelectTargetWindow(Audit(600, c.clusters), replay, c.draft);
    EXPECT_EQ(w.PeakFrame, c.peak);
    EXPECT_EQ(w.AccusedCarIdx, c.accused) << PrintToString(w.AccusedCarIdx);
  }
}

// Without any cluster the user and start windows accuse the car nearest
// the centre line at their own peak, a car inside the window; only the
// midpoint window looks at the middle frame.
TEST(SelectTargetWindow, WithoutClustersTheAccusedIsNearestAtTheWindowsPeak) {
  // Car 3 is nearest only at frame 700 and car 4 only at frame 150; at any other frame car 9 wins
  // with 1.0 against 3.0. Looking at the wrong frame therefore changes the accused.
  const auto replay = Replay(3001, [](int i) {
    const double car3 = i == 700 ? 0.1 : 3.0, car4 = i == 150 ? 0.1 : 3.0;
    return std::vector<replay::CarState>{Car(3, car3), Car(4, car4), Car(9, 1.0)};
  });
  ProtestDraft jump;
  jump.ViolationType = "jump_start";
  ProtestDraft plain;
  plain.ViolationType = "blocking";
  struct Case {
    const char* name;
    ProtestDraft draft;
    int peak;
    int64_t accused;
  };
  const Case cases[] = {
      {"start window", jump, 150, 4},
      {"user window", userWindow(600, 700, 800), 700, 3},
      {"midpoint window", plain, 1500, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = SelectTargetWindow(Audit(600), replay, c.draft);
    EXPECT_EQ(w.PeakFrame, c.peak);
    EXPECT_EQ(w.AccusedCarIdx, c.accused) << PrintToString(w.AccusedCarIdx);
  }
}

TEST(ClosestRemoteAtFrame, SkipsCarsOffTheTrack) {
  // The pit and invalid cars sit at 0.1, closer than every eligible car, so a missing filter would
  // change the result.
  auto pit = Car(4, 0.1);
  pit.PitLimiter = true;
  auto invalid = Car(5, 0.1);
  invalid.IsValid = false;
  const std::vector<replay::CarState> cars = {Car(0, 0.0),  Car(63, 0.0), pit,         invalid,
                                              Car(17, 0.2), Car(8, -0.5), Car(9, 0.5), Car(10, 2)};
  // Only position 1 has cars. Position 0 tests an empty frame, while -1 and 3 lie just outside the
  // list 0..2.
  const auto replay = Replay(3, [&](int i) { return i == 1 ? cars : std::vector<replay::CarState>{}; });

  EXPECT_EQ(closestRemoteAtFrame(replay, 1, 17), 8);  // 8 and 9 tie: the first listed
  // With no protester to exclude, car 17 at 0.2 beats the pair at 0.5.
  EXPECT_EQ(closestRemoteAtFrame(replay, 1, std::nullopt), 17);
  EXPECT_EQ(closestRemoteAtFrame(replay, 0, 17), std::nullopt);  // no cars
  EXPECT_EQ(closestRemoteAtFrame(replay, -1, 17), std::nullopt);
  EXPECT_EQ(closestRemoteAtFrame(replay, 3, 17), std::nullopt);
}

}  // namespace
}  // namespace stewdesk::protest

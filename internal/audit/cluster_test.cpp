/*
 * Checks the grouping, scoring, ranking and JSON form of clusters on small hand-made findings. F
 * builds a finding and cluster runs ClusterFindings with the audit's own gap of 90 frames.
 * Expected values follow from the frames, cars and severities written in each test, so changing
 * one of these constants or weights in the code means working them out again here.
 */
#include "internal/audit/cluster.h"

#include <gtest/gtest.h>

#include "internal/audit/numeric.h"
#include "internal/base/json.h"

namespace stewdesk::audit {
namespace {

// The description is made from the detector and frame, so a summary shows which finding was taken
// as the peak.
Finding F(const char* detector, int frame, int64_t car, double severity,
          std::optional<int64_t> other = std::nullopt) {
  Finding f;
  f.Detector = detector;
  f.Frame = frame;
  f.SessionTime = frame / 60.0;
  f.CarIdx = car;
  f.OtherCarIdx = other;
  f.Severity = severity;
  f.Description = std::string(detector) + " at " + std::to_string(frame);
  return f;
}

// Passes no time table, so tests that use this helper leave the clusters' times unchecked.
std::vector<IncidentCluster> cluster(const std::vector<Finding>& fs,
                                     std::optional<int64_t> protester = std::nullopt) {
  return ClusterFindings(fs, {}, {}, protester, kClusterGapFrames);
}

TEST(ClusterFindings, GapAndSharedCarRules) {
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    size_t clusters;
  };
  // The cases lie on either side of the two limits: 40 frames is too far for different cars, 80 is
  // near enough for a shared car and 100 is too far even then. The last two cover input out of
  // order and an empty list.
  const Case cases[] = {
      {"35 frames apart, other cars", {F("spin_v2", 100, 1, 1), F("spin_v2", 130, 2, 1)}, 1},
      {"40 frames apart, other cars", {F("spin_v2", 100, 1, 1), F("spin_v2", 140, 2, 1)}, 2},
      {"80 apart, same car", {F("spin_v2", 100, 1, 1), F("spin_v2", 180, 1, 1)}, 1},
      {"100 apart, same car", {F("spin_v2", 100, 1, 1), F("spin_v2", 200, 1, 1)}, 2},
      {"shared through the other car",
       {F("proximity_v2", 100, 1, 1, 2), F("spin_v2", 180, 2, 1)},
       1},
      {"unsorted input", {F("spin_v2", 180, 1, 1), F("spin_v2", 100, 1, 1)}, 1},
      {"no findings", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cluster(c.findings).size(), c.clusters);
  }
}

TEST(ClusterFindings, JoinsAnOlderGroupWhenTheNewestRefuses) {
  // Car 1 at 100 opens group 1; car 2 at 150 opens group 2 (50 frames, no
  // shared car). Car 1 at 190: group 2 is 40 frames behind and shares no
  // car, group 1 is 90 behind and shares car 1.
  auto cs = cluster({F("spin_v2", 100, 1, 1), F("spin_v2", 150, 2, 2), F("spin_v2", 190, 1, 3)});
  ASSERT_EQ(cs.size(), 2u);
  // Ranked by score: group 1 (peak 3) first.
  EXPECT_EQ(cs[0].ClusterID, 1);
  // The finding at 190 is exactly 90 frames after the one at 100, and the gap includes its limit.
  EXPECT_EQ(cs[0].FindingCount, 2);
  EXPECT_EQ(cs[0].StartFrame, 100);
  EXPECT_EQ(cs[0].EndFrame, 190);
  EXPECT_EQ(cs[1].ClusterID, 2);
}

TEST(ClusterFindings, ScoresCarsAndCluster) {
  // Three detectors, peak 4: 4 * 1.7 = 6.8; protester 9 involved: * 1.5.
  auto cs = cluster(
      {F("proximity_v2", 100, 5, 3, 9), F("spin_v2", 101, 7, 4), F("roll_anomaly_v2", 102, 5, 2)});
  ASSERT_EQ(cs.size(), 1u);
  const auto& c = cs[0];
  // 1 + 0.35 * 2 = 1.7 for the three detectors, times the peak severity of 4.
  EXPECT_EQ(c.Score, 6.8);
  EXPECT_FALSE(c.InvolvesProtester);
  EXPECT_EQ(c.PrimaryCarIdx, 5);    // 3 + 2 = 5
  EXPECT_EQ(c.SecondaryCarIdx, 7);  // 4; car 9 has 2.1
  EXPECT_EQ(c.PeakFrame, 101);
  EXPECT_EQ(c.Detectors, (std::vector<std::string>{"proximity_v2", "roll_anomaly_v2", "spin_v2"}));
  EXPECT_EQ(c.Summary, "frames 100-102 (proximity_v2, roll_anomaly_v2, spin_v2): spin_v2 at 101");

  auto withProtester = cluster(
      {F("proximity_v2", 100, 5, 3, 9), F("spin_v2", 101, 7, 4), F("roll_anomaly_v2", 102, 5, 2)},
      9);
  // The same findings with car 9 as the protester: 6.8 * 1.5.
  EXPECT_EQ(withProtester[0].Score, 10.2);
  EXPECT_TRUE(withProtester[0].InvolvesProtester);

  // Proximity between 5 and 9 of severity 3: car 5 scores 3, car 9 2.1;
  // a tie on score goes to the lower car index.
  auto pair = cluster({F("proximity_v2", 100, 5, 3, 9), F("spin_v2", 110, 8, 0.7 * 3)});
  EXPECT_EQ(pair[0].PrimaryCarIdx, 5);
  // Cars 8 and 9 both score 0.7 * 3, computed the same way and so exactly equal; the lower index
  // takes second place.
  EXPECT_EQ(pair[0].SecondaryCarIdx, 8);
}

TEST(ClusterFindings, ProtesterIsNeverScored) {
  auto onlyProtester =
      cluster({F("player_spin", 100, 17, 5), F("player_hard_brake", 110, 17, 4)}, 17);
  ASSERT_EQ(onlyProtester.size(), 1u);
  // No car was scored, so the first member's car is used, although it is the protester.
  EXPECT_EQ(onlyProtester[0].PrimaryCarIdx, 17);
  EXPECT_EQ(onlyProtester[0].SecondaryCarIdx, std::nullopt);
  // The product is 10.125, halfway between two results, so the expected value goes through the
  // same rounding as the code.
  EXPECT_EQ(onlyProtester[0].Score, roundTo(2, 1.35 * 5 * 1.5));

  auto mixed = cluster({F("proximity_v2", 100, 17, 6, 4), F("player_spin", 105, 17, 9)}, 17);
  // Car 4 scores only 0.7 * 6 = 4.2, but the protester's own findings don't count for the ranking
  // of cars.
  EXPECT_EQ(mixed[0].PrimaryCarIdx, 4);
  EXPECT_EQ(mixed[0].SecondaryCarIdx, std::nullopt);
}

TEST(ClusterFindings, TopFindingsAndRankingKeepTheirOrderOnTies) {
  std::vector<Finding> fs;
  // Seven findings on consecutive frames form one cluster. Only the one at frame 103 has severity
  // 5, so the cluster scores 5 and ranks above the two that score 2.
  for (int i = 0; i < 7; ++i) fs.push_back(F("proximity_v2", 100 + i, 1 + i, i == 3 ? 5 : 2, 20));
  fs.push_back(F("spin_v2", 1000, 30, 2));  // a second cluster scoring 2
  fs.push_back(F("spin_v2", 2000, 31, 2));  // a third with the same score
  auto cs = cluster(fs);
  ASSERT_EQ(cs.size(), 3u);
  const auto& big = cs[0];
  EXPECT_EQ(big.FindingCount, 7);
  ASSERT_EQ(big.TopFindings.size(), 5u);
  EXPECT_EQ(big.TopFindings[0].Frame, 103);
  // Equal severities in membership order.
  EXPECT_EQ(big.TopFindings[1].Frame, 100);
  EXPECT_EQ(big.TopFindings[2].Frame, 101);
  // After 103 come 100, 101, 102 and 104; the findings at 105 and 106 fall beyond the limit of
  // five.
  EXPECT_EQ(big.TopFindings[4].Frame, 104);
  // Equal scores in creation order.
  EXPECT_EQ(cs[1].ClusterID, 2);
  EXPECT_EQ(cs[2].ClusterID, 3);
}

TEST(ClusterFindings, Json) {
  // The start time of 5000.004 in the table must come out as 5000, rounded to two decimals.
  auto cs = ClusterFindings({F("spin_v2", 100, 3, 4.5)}, {100, 200}, {{100, 5000.004}, {200, 5002}},
                            std::nullopt, kClusterGapFrames);
  ASSERT_EQ(cs.size(), 1u);
  // Frame 100 is at 1.666... seconds; setting the value here keeps the expected text independent
  // of how that is rounded.
  cs[0].TopFindings[0].TimeSec = 1.67;
  // An absent second car is written as null in the cluster but left out of the finding's summary.
  EXPECT_EQ(base::Json(IncidentClusterJson(cs[0])).Dump(false),
            R"({"cluster_id":1,"start_frame":100,"end_frame":100,"peak_frame":100,)"
            R"("start_time_sec":5000,"end_time_sec":5000,"peak_time_sec":5000,)"
            R"("primary_car_idx":3,"secondary_car_idx":null,"involves_protester":false,)"
            R"("detectors":["spin_v2"],"finding_count":1,"score":4.5,)"
            R"("summary":"frames 100-100 (spin_v2): spin_v2 at 100",)"
            R"("top_findings":[{"detector":"spin_v2","frame":100,"time_sec":1.67,"car_idx":3,)"
            R"("severity":4.5,"description":"spin_v2 at 100"}]})");
}

}  // namespace
}  // namespace stewdesk::audit

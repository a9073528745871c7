/*
 * Builds small replays in memory, runs them through BuildReplayAudit and checks the numbers that
 * come out. Findings and clusters are passed in ready-made, so no detector runs here. Two of the
 * tests go on to turn the audit into one compact JSON line, because which keys are null and which
 * are left out is part of the result. The expected values are worked out by hand from the frames
 * each test fills in.
 */
#include "internal/audit/report.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "tools/testsupport/audit_frames.h"

namespace stewdesk::audit {
namespace {

using testing::Car;
using testing::Frame;

replay::PlayerCarState playerAt(double mps) {
  replay::PlayerCarState s;
  s.Vel = {mps, 0, 0};
  return s;
}

TEST(BuildReplayAudit, LateralPercentileByTruncatedIndex) {
  // Ten samples 1..10 (car 0 ignored): P95 is position floor(0.95 * 9) = 8.
  DecodedReplay d;
  std::vector<replay::CarState> cars;
  // Odd cars get a negative offset and even ones a positive one, so the percentiles come out right
  // only if absolute values are taken.
  for (int i = 1; i <= 10; ++i) cars.push_back(Car(i, 1000, i % 2 ? -i : i));
  // Were car 0 counted, its 99 would become the maximum checked below.
  cars.push_back(Car(0, 1000, 99));
  auto invalid = Car(11, 1000, 0.04);
  invalid.IsValid = false;  // counts: valid or not
  cars.push_back(invalid);
  d.Frames.push_back(Frame(0, cars));
  auto a = BuildReplayAudit(d, {}, {});
  EXPECT_EQ(a.RawDLatP95, 9);  // sorted 0.04, 1..10: position 9 of 11 → floor(9.5) = 9
  EXPECT_EQ(a.RawDLatMax, 10);
  // No baseline: relative statistics are 0.
  EXPECT_EQ(a.RelDLatP95, 0);
  EXPECT_EQ(a.RelDLatMax, 0);

  DecodedReplay ten;
  // Drops the invalid car and car 0, which were pushed last, leaving exactly cars 1 to 10.
  cars.pop_back();
  cars.pop_back();
  ten.Frames.push_back(Frame(0, cars));
  // With -0.5 as the baseline, car 1 at -1 is 0.5 away from it and car 10 at 10 is 10.5 away.
  ten.DLatBaseline = {{0, -0.5}};
  auto b = BuildReplayAudit(ten, {}, {});
  EXPECT_EQ(b.RawDLatP95, 9);
  EXPECT_EQ(b.RelDLatP95, 8.5);  // 0.5, 2.5, 2.5, ..., 10.5: position 8
  EXPECT_EQ(b.RelDLatMax, 10.5);
}

TEST(BuildReplayAudit, PlayerAndProtesterFields) {
  DecodedReplay d;
  d.Info.FileName = "1_x.rpy";
  d.Info.UserName = "Header Name";
  d.Info.UserID = 4242;
  d.STKeys = {0, 3};
  d.STMap = {{0, 100.0}, {3, 100.05}};
  // Frame 0 gets no player state, which is why 3 state frames are expected out of 4.
  for (int i = 0; i < 4; ++i) d.Frames.push_back(Frame(i));
  d.Frames[1].PlayerCarState = playerAt(20.0);   // 72 km/h
  d.Frames[2].PlayerCarState = playerAt(19.99);  // 71.964 km/h is stored as 72.0
  d.Frames[3].PlayerCarState = playerAt(30.0);
  d.Frames[2].PlayerCarInputs = replay::PlayerCarInputs{};
  replay::Driver drv;
  drv.CarIdx = 7;
  drv.CarNumber = 12;
  drv.CustID = 4242;
  d.DriverByIdx[7] = drv;  // known protester with an empty name
  d.ProtesterCarIdx = 7;

  auto a = BuildReplayAudit(d, {}, {});
  EXPECT_EQ(a.FrameCount, 4);
  EXPECT_EQ(a.DurationSec, 0.05);
  EXPECT_EQ(a.DriverCount, 1);
  EXPECT_EQ(a.PlayerStateFrames, 3);
  EXPECT_EQ(a.PlayerInputsFrames, 1);
  EXPECT_EQ(a.PlayerSpeedKPHMin, 72.0);
  EXPECT_EQ(a.PlayerSpeedKPHMax, 108.0);
  EXPECT_EQ(a.ProtesterCarNumber, 12);
  // The driver entry has no name, so the header's user name stands in, while the car number 12
  // still comes from the driver entry.
  EXPECT_EQ(a.ProtesterName, "Header Name");
  EXPECT_EQ(a.ProtesterCustID, 4242);

  // Pins the key order and the empty forms: no timestamp key when it is unset, {} for no detector
  // counts and null for no clusters.
  EXPECT_EQ(base::MarshalCompactLine(ReplayAuditJson(a)),
            R"({"file_name":"1_x.rpy","track_layout":"","session_id":0,"frame_count":4,)"
            R"("duration_sec":0.05,"driver_count":1,"protester_car_idx":7,)"
            R"("protester_car_number":12,"protester_name":"Header Name","protester_cust_id":4242,)"
            R"("player_inputs_frames":1,"player_state_frames":3,"player_speed_kph_min":72,)"
            R"("player_speed_kph_max":108,"raw_dlat_p95":0,"raw_dlat_max":0,"rel_dlat_p95":0,)"
            R"("rel_dlat_max":0,"v2_detector_counts":{},"v2_total_findings":0,"cluster_count":0,)"
            R"("top_clusters":null})"
            "\n");
}

TEST(BuildReplayAudit, WithoutProtesterOrPlayerData) {
  DecodedReplay d = testing::EmptyReplay(3);
  d.Info.Timestamp = "2026-01-01T00:00:00Z";
  auto a = BuildReplayAudit(d, {}, {});
  EXPECT_EQ(a.DurationSec, 0.03);
  auto j = base::MarshalCompactLine(ReplayAuditJson(a));
  EXPECT_NE(j.find(R"("timestamp":"2026-01-01T00:00:00Z")"), std::string::npos);
  // The fragment runs on into the next key, which shows that the protester's name and customer id
  // are left out, not written as null.
  EXPECT_NE(
      j.find(R"("protester_car_idx":null,"protester_car_number":null,"player_inputs_frames")"),
      std::string::npos);
  EXPECT_NE(j.find(R"("player_speed_kph_min":null,"player_speed_kph_max":null)"),
            std::string::npos);
}

TEST(BuildReplayAudit, CountsAndTopClusters) {
  DecodedReplay d = testing::EmptyReplay(1);
  std::vector<Finding> findings(3);
  findings[0].Detector = kSpinV2;
  findings[1].Detector = kProximityV2;
  findings[2].Detector = kSpinV2;
  std::vector<IncidentCluster> clusters(12);
  for (int i = 0; i < 12; ++i) clusters[i].ClusterID = i + 1;
  auto a = BuildReplayAudit(d, findings, clusters);
  EXPECT_EQ(a.V2DetectorCounts, (std::map<std::string, int>{{"proximity_v2", 1}, {"spin_v2", 2}}));
  EXPECT_EQ(a.V2TotalFindings, 3);
  EXPECT_EQ(a.ClusterCount, 12);
  // Stops the test before the index below could run past the end. The first six clusters are kept
  // in the order given, so the last one has id 6.
  ASSERT_EQ(a.TopClusters.size(), 6u);
  EXPECT_EQ(a.TopClusters[5].ClusterID, 6);
}

}  // namespace
}  // namespace stewdesk::audit

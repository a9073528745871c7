// The plan route and replay matching through the guarded handler, on a
// generated replay in the replay folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/localui/sim_status.h"
#include "tools/testsupport/test_server.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::BodyJSON;
using testing::TestStudio;

// Members are destroyed in reverse order, so the studio goes before the temporary folder it reads
// from.
struct PlanFixture {
  testsupport::TempDir tmp;
  std::unique_ptr<TestStudio> studio;

  PlanFixture() {
    rpywriter::Scenario sc;
    sc.Cars = 6;
    sc.Seconds = 30;
    sc.FileName = "4242_plan.rpy";
    sc.Events = {{rpywriter::EventKind::kUnsafeRejoin, 4, 15 * 60, 0, 0, 2}};
    EXPECT_TRUE(rpywriter::WriteReplayInto((tmp / "replays").string(), sc));
    Config cfg;
    cfg.ReplayDir = (tmp / "replays").string();
    // Each call makes a fresh fake client, so no simulator is needed.
    cfg.NewKVSDK = [] { return std::make_unique<testsupport::FakeClient>(); };
    studio = std::make_unique<TestStudio>(std::move(cfg));
  }
};

TEST(PlanRoute, PlansTheDraftAsTheWizardShowsIt) {
  PlanFixture f;
  // The bare file name is resolved against the configured replay folder.
  Response r = f.studio->Do("POST", "/api/plan", R"({"replay_path":"4242_plan.rpy","violation_type":""})");
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = BodyJSON(r);
  EXPECT_EQ(j["shot_list"]["violation_type"], "other");  // an empty violation plans as "other"
  EXPECT_EQ(j["protester_car_idx"], 1);
  EXPECT_FALSE(j["timeline"].empty());
  for (const auto& d : j["drivers"]) EXPECT_NE(d["cust_id"], -1);  // no pace car
  EXPECT_FALSE(j.contains("telemetry_csv"));

  // Naming a protester changes nothing: planning uses the replay's own.
  Response named = f.studio->Do("POST", "/api/plan",
                                R"({"replay_path":"4242_plan.rpy","violation_type":"","protester_car_idx":3})");
  // The replay's own protester is car 1 and the request names 3. Comparing whole bodies shows that
  // no part of the plan picks up the 3.
  EXPECT_EQ(named.body, r.body);

  struct Case {
    const char* body;
    int status;
    const char* error;
  };
  // The path is resolved before the violation is checked, so the first case needs a replay that
  // exists. Its violation holds one real quote character, which the message must show escaped.
  for (const Case& c : {Case{R"({"replay_path":"4242_plan.rpy","violation_type":"spe\"eding"})", 400,
                             "unsupported violation_type \"spe\\\"eding\""},
                        Case{"{not json", 400, "invalid JSON"},
                        Case{R"({"replay_path":"../4242_plan.rpy"})", 400, "replay file not found: ../4242_plan.rpy"},
                        Case{R"({"replay_path":""})", 400, "replay_path is required"}}) {
    Response bad = f.studio->Do("POST", "/api/plan", c.body);
    EXPECT_EQ(bad.status, c.status) << c.body;
    EXPECT_EQ(BodyJSON(bad)["error"], c.error) << c.body;
  }
}

// Covers the choice among several replays of one session: a file within the size limit is
// preferred over a newer one above it, and if none fits, the newest match is taken.
TEST(MatchReplay, WithinTheLimitThenExactThenNewest) {
  testsupport::TempDir tmp;
  const fs::path dir = tmp / "replays";
  // Writes a replay whose length in seconds drives its file size, then sets its age by moving the
  // write time back.
  auto write = [&](const char* name, int64_t session, double seconds, int ageSeconds) {
    rpywriter::Scenario sc;
    sc.Cars = 2;
    sc.Seconds = seconds;
    sc.SessionID = session;
    sc.FileName = name;
    auto p = rpywriter::WriteReplayInto(dir.string(), sc);
    // Inside a lambda ASSERT leaves only the lambda, not the whole test.
    ASSERT_TRUE(p);
    fs::last_write_time(*p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  };
  // The first file is the newest of session 77 but also the longest. The next two are equally long
  // and differ in age. The fourth is the newest of all but belongs to session 99, so it must never
  // be chosen.
  write("1_big_new.rpy", 77, 20, 10);
  write("2_small_old.rpy", 77, 5, 500);
  write("3_small_newer.rpy", 77, 5, 100);
  write("4_other.rpy", 99, 5, 1);
  // A directory with a replay's extension, which must not be taken for a file.
  fs::create_directories(dir / "folder.rpy");
  kvsdk::InspectPayload sim;
  sim.SessionID = 77;
  // Ten bytes above a five-second replay, so the short files fit and the twenty-second one does
  // not.
  const int64_t limit = static_cast<int64_t>(fs::file_size(dir / "2_small_old.rpy")) + 10;

  auto j = nlohmann::json::parse(matchReplay(sim, dir.string(), limit, "").Body.Dump(false));
  EXPECT_EQ(j["found"], true);
  // The first file is newer, 10 seconds old against 100, but over the limit. Of the two that fit,
  // 100 seconds beats 500.
  EXPECT_EQ(j["replay"]["name"], "3_small_newer.rpy");
  EXPECT_EQ(j["replay"]["too_large"], false);
  EXPECT_EQ(j["max_replay_bytes"], limit);

  // With a limit nothing meets, the newest match wins.
  j = nlohmann::json::parse(matchReplay(sim, dir.string(), 10, "").Body.Dump(false));
  EXPECT_EQ(j["replay"]["name"], "1_big_new.rpy");
  EXPECT_EQ(j["replay"]["too_large"], true);

  // No file carries session 5. The track name is set because the message quotes it beside the
  // session number.
  sim.SessionID = 5;
  sim.TrackDisplayName = "Nowhere";
  j = nlohmann::json::parse(matchReplay(sim, dir.string(), limit, "").Body.Dump(false));
  EXPECT_EQ(j["found"], false);
  EXPECT_EQ(j["error"], "No .rpy file in " + dir.string() + " matched Sim Session #5 (Nowhere)");
  // An unreadable folder names the folder and the system's reason.
  Reply unreadable = matchReplay(sim, (tmp / "none").string(), limit, "");
  EXPECT_EQ(unreadable.Status, 400);
  EXPECT_EQ(nlohmann::json::parse(unreadable.Body.Dump(false))["error"],
            "cannot read replay_dir: open " + (tmp / "none").string() + ": " + testsupport::FileNotFoundText());
}

// Copies of one replay, equal in every respect the choice looks at: the
// first by name wins, whatever order the folder lists them in.
TEST(MatchReplay, EqualCandidatesAreChosenByName) {
  testsupport::TempDir tmp;
  const fs::path dir = tmp / "replays";
  // Taken once for all the copies. Calling now() for each file would give them different ages, and
  // the newest would win before names were compared.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // The expected "5_b.rpy" is neither the first nor the last written, so picking by creation order
  // would fail the test.
  for (const char* name : {"5_m.rpy", "5_z.rpy", "5_q.rpy", "5_c.rpy", "5_b.rpy", "5_x.rpy", "5_k.rpy", "5_t.rpy"}) {
    rpywriter::Scenario sc;
    sc.Cars = 2;
    sc.Seconds = 5;
    sc.SessionID = 77;
    sc.FileName = name;
    auto p = rpywriter::WriteReplayInto(dir.string(), sc);
    ASSERT_TRUE(p);
    fs::last_write_time(*p, when);
  }
  kvsdk::InspectPayload sim;
  sim.SessionID = 77;
  // The limit is 1 << 30, or 1073741824 bytes, far above these short replays, so size plays no
  // part in the choice.
  auto j = nlohmann::json::parse(matchReplay(sim, dir.string(), 1 << 30, "").Body.Dump(false));
  EXPECT_EQ(j["replay"]["name"], "5_b.rpy");
}

}  // namespace
}  // namespace stewdesk::localui

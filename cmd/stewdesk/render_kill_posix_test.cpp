// A render killed with SIGKILL at any moment: the real `stewdesk serve`
// imports a pre-rendered bundle (no simulator needed, so a trial takes a
// fraction of a second) and is killed at a random point of it, as many
// times as fit in a few seconds. No kill may leave a package that is
// listed but incomplete, and the next start removes whatever half-built
// folder the kill left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/testsupport/serve_test_env.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kTrialBudget = std::chrono::seconds(4);
constexpr int kMinTrials = 5;

// Every file of a package folder with its size, by relative path.
std::map<std::string, uintmax_t> filesOf(const fs::path& dir) {
  std::map<std::string, uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = e.file_size();
  }
  return out;
}

bool isStaging(const std::string& name) { return name.starts_with(".stewdesk-partial-"); }

class RenderKill : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "replays");
    auto w = testsupport::RunProcess({std::string(STEWDESK_TOOLS_DIR) + "/rpywriter", "--out",
                                      (dir_ / "replays" / "1000001_demo.rpy").string(), "--demo"});
    ASSERT_EQ(w.status, 0) << w.err;
    // The bundle of ticket 1000001: enough video that copying it takes a
    // while, so kills land inside the build as well as before and after.
    const fs::path bundle = dir_ / "captures" / "1000001";
    testsupport::WriteTestFile(bundle / "manifest.json", R"({"clip_count":6,"capture_backend":"x11grab"})");
    for (int i = 1; i <= 6; ++i) {
      testsupport::WriteTestFile(bundle / "clips" / ("clip_0" + std::to_string(i) + "_angle.mp4"),
                                 std::string(3 << 20, static_cast<char>('a' + i)));
      testsupport::WriteTestFile(bundle / "screenshots" / ("shot_0" + std::to_string(i) + "_angle_1.jpg"),
                                 std::string(64 << 10, 'j'));
    }
    testsupport::WriteTestFile(bundle / "mashup.mp4", std::string(8 << 20, 'm'));
  }

  std::unique_ptr<ServeProcess> start() {
    return std::make_unique<ServeProcess>(
        cli_, std::vector<std::string>{"--replay-dir", (dir_ / "replays").string(), "--out", out().string(),
                                       "--captures-dir", (dir_ / "captures").string()});
  }
  fs::path out() const { return dir_ / "out"; }

  static std::string draft() {
    return json{{"replay_path", "1000001_demo.rpy"}, {"violation_type", "unsafe_rejoin"},
                {"description", "rejoined in front of me"}, {"import_existing", true}}
        .dump();
  }

  testsupport::TempDir dir_{"stewdesk-render-kill"};
  CliEnv cli_;
};

TEST_F(RenderKill, NoKillLeavesAListedPartialPackageAndARestartLeavesNoOrphan) {
  // One render to the end: what a whole package holds, and how long it takes.
  std::map<std::string, uintmax_t> whole;
  Clock::duration renderTime, buildStart;
  {
    auto studio = start();
    ASSERT_FALSE(studio->URL().empty());
    studio->Token();
    // When the staging folder appears: the build proper, after planning.
    std::atomic<bool> done = false;
    std::optional<Clock::duration> seen;
    const auto t0 = Clock::now();
    std::thread watch([&] {
      while (!done && !seen) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out(), ec)) {
          if (isStaging(e.path().filename().string())) seen = Clock::now() - t0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    auto r = studio->Call("POST", "/api/render", draft());
    renderTime = Clock::now() - t0;
    done = true;
    watch.join();
    buildStart = seen.value_or(Clock::duration::zero());
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string id = json::parse(r.body)["package"]["id"];
    whole = filesOf(out() / id);
    fs::remove_all(out() / id);
  }
  ASSERT_TRUE(whole.count("protest.json") && whole.count("dossier.md") && whole.count("telemetry.csv") &&
              whole.count("shot_list.json") && whole.count("mashup.mp4"));

  std::mt19937 rng(20270101);
  // Kill points: one in four anywhere in the render and a little past its
  // end, the others inside the build (files being copied and written, the
  // rename), which is the short end of the render.
  auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
  std::uniform_int_distribution<long> anywhere(0, us(renderTime) * 3 / 2);
  std::uniform_int_distribution<long> inBuild(std::max<long>(0, us(buildStart) - 2000), us(renderTime) + 2000);
  std::uniform_int_distribution<int> which(0, 3);
  auto killAfterUs = [&](std::mt19937& g) { return which(g) == 0 ? anywhere(g) : inBuild(g); };
  int trials = 0, orphansRemoved = 0, packagesKept = 0;
  const auto until = Clock::now() + kTrialBudget;
  while (trials < kMinTrials || Clock::now() < until) {
    SCOPED_TRACE("trial " + std::to_string(trials));
    bool leftStaging = false;
    if (fs::exists(out())) {
      for (const auto& e : fs::directory_iterator(out())) leftStaging |= isStaging(e.path().filename().string());
    }
    auto studio = start();
    ASSERT_FALSE(studio->URL().empty());

    // The restart removed what the last kill left half-built; every folder
    // the list offers is a whole package.
    std::set<std::string> onDisk;
    for (const auto& e : fs::directory_iterator(out(), fs::directory_options::none)) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(isStaging(name)) << name;
      if (fs::exists(e.path() / "protest.json")) {
        onDisk.insert(name);
        std::map<std::string, uintmax_t> got = filesOf(e.path());
        EXPECT_EQ(got.size(), whole.size()) << name;
        for (const auto& [rel, size] : whole) {
          ASSERT_TRUE(got.count(rel)) << name << " lacks " << rel;
          if (rel.ends_with(".mp4") || rel.ends_with(".jpg")) {
            EXPECT_EQ(got[rel], size) << name << "/" << rel;
          }
        }
      }
    }
    orphansRemoved += leftStaging ? 1 : 0;
    std::set<std::string> listed;
    auto list = studio->Call("GET", "/api/packages");
    ASSERT_EQ(list.status, 200) << list.body;
    const json packages = json::parse(list.body)["packages"];
    for (const auto& p : packages) listed.insert(p["id"].get<std::string>());
    EXPECT_EQ(listed, onDisk);
    packagesKept = static_cast<int>(onDisk.size());

    // A render, killed at a random point.
    studio->Token();
    std::thread render([&] { (void)studio->Call("POST", "/api/render", draft()); });
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(rng)));
    studio->Process().Signal(SIGKILL);
    EXPECT_TRUE(studio->Process().Wait(std::chrono::seconds(10)));
    render.join();
    ++trials;
  }
  // The last kill is checked by one more start.
  auto last = start();
  ASSERT_FALSE(last->URL().empty());
  for (const auto& e : fs::directory_iterator(out())) EXPECT_FALSE(isStaging(e.path().filename().string()));
  RecordProperty("trials", trials);
  RecordProperty("half_built_folders_removed", orphansRemoved);
  RecordProperty("whole_packages_kept", packagesKept);
}

}  // namespace
}  // namespace stewdesk::cmd

/*
 * Checks the start-up facts that the page reads from /api/config, and the delivery of the page
 * itself. The first test varies the simulator and the ffmpeg path and holds the complete answer
 * against fixed values. The second checks that the token replaces each placeholder, and which
 * paths and methods the page route accepts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "internal/localui/page.h"
#include "internal/localui/static_files.h"
#include "tools/testsupport/test_server.h"
#include "tools/testsupport/fake_client.h"

namespace stewdesk::localui {
namespace {

using nlohmann::json;
using testing::BodyJSON;
using testing::TestStudio;

// A simulator that starts or not, and whose snapshot succeeds or not.
kvsdk::ClientFactory simThat(bool starts, bool inspects) {
  // Returns a factory, not a client, because the handler makes a new client for each request and
  // takes ownership of it.
  return [starts, inspects]() -> std::unique_ptr<kvsdk::Client> {
    // Startup is overridden to fail on demand; the outcome of the snapshot is set through the
    // fake's inspectResult.
    struct Sim : testsupport::FakeClient {
      bool starts = true;
      base::Status Startup() override {
        if (!starts) return base::Fail("not connected to Korvane (no telemetry)");
        return {};
      }
    };
    auto sim = std::make_unique<Sim>();
    sim->starts = starts;
    if (!inspects) sim->inspectResult = base::Fail("Korvane sim disconnected");
    return sim;
  };
}

TEST(ConfigEndpoint, ExactlyTheStartUpFacts) {
  testsupport::TempDir ffmpegDir;
  // An empty file is enough: ffmpeg counts as available when it is found, without being run.
  testsupport::WriteTestFile(ffmpegDir / "ffmpeg", "");
  struct Case {
    bool starts, inspects;
    std::string ffmpeg;
    bool simConnected, ffmpegAvailable;
  };
  // The second row starts but has no snapshot, the third does not start at all; neither counts as
  // connected. The ffmpeg results differ between these rows, which shows that the two facts are
  // independent.
  const Case cases[] = {
      {true, true, (ffmpegDir / "ffmpeg").string(), true, true},
      {true, false, (ffmpegDir / "missing").string(), false, false},
      {false, true, (ffmpegDir / "ffmpeg").string(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ffmpeg);
    Config cfg;
    cfg.NewKVSDK = simThat(c.starts, c.inspects);
    cfg.FFmpegBin = c.ffmpeg;
    cfg.ReplayDir = "/r";
    cfg.CapturesDir = "caps";
    TestStudio studio(std::move(cfg));
    Response r = studio.Do("GET", "/api/config");
    ASSERT_EQ(r.status, 200);
    json j = BodyJSON(r);
    std::vector<std::string> keys;
    for (const auto& [k, _] : j.items()) keys.push_back(k);
    // nlohmann sorts the keys it reads; the order written is checked below.
    EXPECT_EQ(keys, (std::vector<std::string>{"authenticated", "captures_dir", "environments", "ffmpeg_available",
                                              "korvane_env", "max_replay_bytes", "out_dir", "replay_dir", "setups_dir",
                                              "sim_connected", "single_file_limit_bytes", "telemetry_dir", "version",
                                              "violations", "worker_url"}));
    // Looks at the raw body, since parsing loses the order in which the fields were written.
    EXPECT_TRUE(r.body.starts_with("{\"version\":\"0.1.9\",\"korvane_env\":\"members\",\"replay_dir\":\"/r\","));
    EXPECT_EQ(j["sim_connected"], c.simConnected);
    EXPECT_EQ(j["ffmpeg_available"], c.ffmpegAvailable);
    // Not set in this configuration, so this is the default, as is worker_url below.
    EXPECT_EQ(j["out_dir"], "out/packages");
    EXPECT_EQ(j["captures_dir"], "caps");
    EXPECT_EQ(j["worker_url"], "https://protests.stewdesk.app");
    EXPECT_EQ(j["authenticated"], false);
    EXPECT_EQ(j["violations"], (json{"unsafe_rejoin", "course_cutting", "blocking", "stopping_on_track",
                                     "intentional_wrecking", "jump_start", "other"}));
    EXPECT_EQ(j["environments"], (json{"members", "staging", "alpha", "beta", "gamma", "secure"}));
    // Written out as numbers, 31,457,280 and 99,614,720 bytes, so that a changed limit shows up
    // here.
    EXPECT_EQ(j["max_replay_bytes"], 30 * 1024 * 1024);
    EXPECT_EQ(j["single_file_limit_bytes"], 95 * 1024 * 1024);
  }
}

TEST(PageRoute, TokenInPlaceAndStaticFiles) {
  TestStudio studio;
  Response page = studio.Do("GET", "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  // The page carries the token, so browsers must not keep a copy.
  EXPECT_EQ(page.Header("Cache-Control"), "no-store");
  EXPECT_EQ(page.body.find("__CSRF_TOKEN__"), std::string::npos);
  auto count = [](std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Every placeholder of the page, not only the first.
  const StaticFile* embedded = findStaticFile("index.html");
  ASSERT_NE(embedded, nullptr);
  // As many tokens in the served page as placeholders in the embedded file: none was missed.
  EXPECT_EQ(count(page.body, studio.server->csrfToken), count(embedded->data, kTokenPlaceholder));
  // The last two placeholders touch, with four underscores between the words, and still become two
  // tokens.
  EXPECT_EQ(withToken("a__CSRF_TOKEN__b__CSRF_TOKEN____CSRF_TOKEN__", "T"), "aTbTT");

  Response index = studio.Do("GET", "/index.html");
  // The file name leads to "/", the route that fills in the token.
  EXPECT_EQ(index.status, 301);
  EXPECT_EQ(index.Header("Location"), "/");
  Response head = studio.Do("HEAD", "/");
  EXPECT_EQ(head.status, 200);
  Response post = studio.Do("POST", "/");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");
}

}  // namespace
}  // namespace stewdesk::localui

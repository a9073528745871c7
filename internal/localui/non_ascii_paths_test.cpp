// The Studio's replay list and inspection with the replay and captures
// folders under a folder named outside ASCII (a Windows user named
// "José"): the paths it answers with are the UTF-8 text of the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/base/confine.h"
#include "internal/base/u8path.h"
#include "tools/testsupport/test_server.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/non_ascii.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::BodyJSON;
using testing::TestStudio;

TEST(NonASCIIPaths, ReplayListAndInspectInTheFolder) {
  for (const char* name : testsupport::kNonASCIIFolderNames) {
    SCOPED_TRACE(name);
    testsupport::TempDir tmp;
    const fs::path user = tmp.path() / base::PathFromUTF8(name);
    rpywriter::Scenario sc;
    sc.Cars = 4;
    sc.Seconds = 10;
    auto written = rpywriter::WriteReplayInto(base::PathToUTF8(user / "replay"), sc);
    ASSERT_TRUE(written) << written.error().message;
    const fs::path replay = user / "replay" / base::PathFromUTF8(sc.FileName);
    ASSERT_EQ(*written, base::PathToUTF8(replay));
    const std::string ticket = sc.FileName.substr(0, sc.FileName.find('_'));
    testsupport::WriteTestFile(user / "captures" / base::PathFromUTF8(ticket) / "manifest.json", "{}");

    Config cfg;
    cfg.ReplayDir = base::PathToUTF8(user / "replay");
    cfg.CapturesDir = base::PathToUTF8(user / "captures");
    TestStudio studio(std::move(cfg));

    Response list = studio.Do("GET", "/api/replays");
    ASSERT_EQ(list.status, 200) << list.body;
    nlohmann::json items = BodyJSON(list)["replays"];
    ASSERT_EQ(items.size(), 1u) << list.body;
    EXPECT_EQ(items[0]["name"], sc.FileName);
    EXPECT_EQ(items[0]["path"], base::PathToUTF8(replay));
    EXPECT_EQ(items[0]["has_capture"], true);

    // By its name in the folder and by its full path; where names ignore
    // letter case, also by the full path in upper case.
    std::vector<std::string> asks = {sc.FileName, base::PathToUTF8(replay)};
    if (testsupport::FileNamesIgnoreCase()) {
      std::string upper = base::PathToUTF8(replay);
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      asks.push_back(upper);
    }
    for (const std::string& asked : asks) {
      SCOPED_TRACE(asked);
      Response r = studio.Do("POST", "/api/replays/inspect", nlohmann::json{{"replay_path", asked}}.dump());
      ASSERT_EQ(r.status, 200) << r.body;
      nlohmann::json j = BodyJSON(r);
      const std::string path = j["replay_path"];
      EXPECT_EQ(path, base::PathToUTF8(*base::RealPath(replay)));
      EXPECT_NE(path.find(name), std::string::npos) << path;
      EXPECT_EQ(j["audit"]["file_name"], sc.FileName);
    }
  }
}

}  // namespace
}  // namespace stewdesk::localui

/*
 * Tests the path rule, the folder listing and the inspection against real files in temporary
 * folders. ReplayFolders lays out the files and links, and a TestStudio built from a Config serves
 * them. Some tests send requests through studio.Do and check status and JSON, which covers the
 * handlers too; others call resolveReplayPath on the studio's server to see the exact path or
 * error. The files mostly hold filler bytes, so only the inspection test, which writes a generated
 * replay, gets as far as a successful audit.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "internal/localui/replay_path.h"
#include "tools/testsupport/test_server.h"
#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::BodyJSON;
using testing::TestStudio;
using testsupport::WriteTestFile;

// Built with the JSON library so that quotes or backslashes in a path are escaped.
std::string inspectBody(const std::string& path) {
  return nlohmann::json{{"replay_path", path}}.dump();
}

// A replay folder with files of every kind next to a folder outside it.
// POSIX only: Windows cannot make its FIFO, and MinGW cannot make its
// symbolic links.
struct ReplayFolders {
  // Must stay the first member: dir and outside are initialised from it, and members are
  // initialised in the order they are declared.
  testsupport::TempDir root{"stewdesk-replays"};
  fs::path dir = root / "replays";
  fs::path outside = root / "outside";

  ReplayFolders() {
    fs::create_directories(dir / "sub");
    fs::create_directories(outside);
    WriteTestFile(dir / "ok.rpy", "x");
    WriteTestFile(dir / "UPPER.RPY", "x");
    WriteTestFile(dir / "sub" / "inner.rpy", "x");
    WriteTestFile(dir / "notes.txt", "x");
    WriteTestFile(dir / "clip.rpy.bak", "x");
    // The name passes the extension check, so only the check for a regular file can turn this
    // folder away.
    fs::create_directories(dir / "folder.rpy");
    // Opening a FIFO for reading blocks until a writer appears, so code that opened this entry
    // instead of checking its type would hang the test.
    mkfifo((dir / "pipe.rpy").c_str(), 0644);
    WriteTestFile(outside / "outside.rpy", "x");
    WriteTestFile(outside / "ok.rpy", "x");
    fs::create_symlink(outside / "outside.rpy", dir / "link_out.rpy");
    fs::create_symlink(dir / "ok.rpy", outside / "link_in.rpy");
    // The link's name ends in ".rpy" but its target's does not: the listing goes by the link's
    // name and shows it, the resolver goes by the target's and refuses it.
    fs::create_symlink(dir / "notes.txt", dir / "text_link.rpy");
  }

  // A limit of 0 selects the default of 31457280 bytes, which SizeLimitAndFolderProblems relies
  // on.
  Config config(int64_t limit = 0) const {
    Config cfg;
    cfg.ReplayDir = dir.string();
    cfg.MaxReplayBytes = limit;
    return cfg;
  }
};

TEST(ReplayPath, RefusalsAnswerWithTheirStatusAndMessage) {
  ReplayFolders f;
  // One byte above the limit of 100 set below. Both numbers are far below one MiB, which is why
  // the expected message reads "0.0 MB" and "0 MB".
  WriteTestFile(f.dir / "big.rpy", std::string(101, 'x'));
  TestStudio studio(f.config(100));
  struct Case {
    std::string request;
    int status;
    std::string error;
  };
  // The messages also pin the order of the checks: location first, then extension, then file type,
  // then size. "link_out.rpy" has a valid name but fails on location, and "folder.rpy" passes the
  // first two checks and fails on type.
  const Case cases[] = {
      {"../outside/outside.rpy", 400, "replay_path must reside within replay_dir"},
      {"sub/../../outside/outside.rpy", 400, "replay_path must reside within replay_dir"},
      {(f.outside / "outside.rpy").string(), 400, "replay_path must reside within replay_dir"},
      {"link_out.rpy", 400, "replay_path must reside within replay_dir"},
      {".", 400, "replay_path is required"},
      {"   ", 400, "replay_path is required"},
      {"notes.txt", 400, "replay_path must point to a .rpy file"},
      {"clip.rpy.bak", 400, "replay_path must point to a .rpy file"},
      {"text_link.rpy", 400, "replay_path must point to a .rpy file"},
      {"folder.rpy", 400, "replay file not found: folder.rpy"},
      {"pipe.rpy", 400, "replay file not found: pipe.rpy"},
      {"missing.rpy", 400, "replay file not found: missing.rpy"},
      {"big.rpy", 413,
       "replay file is 0.0 MB, which exceeds the 0 MB limit \u2014 open it in Korvane, use the scissors (Cut) tool "
       "to trim around the incident, and save a shorter clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Response r = studio.Do("POST", "/api/replays/inspect", inspectBody(c.request));
    EXPECT_EQ(r.status, c.status);
    // Compares the whole object, so an extra key in the error body would fail as well.
    EXPECT_EQ(BodyJSON(r), (nlohmann::json{{"error", c.error}}));
  }
}

TEST(ReplayPath, AcceptedRequestsResolveInsideTheFolder) {
  ReplayFolders f;
  TestStudio studio(f.config());
  // The resolver returns link-free paths, and the temporary folder may itself lie behind a link,
  // so the expected paths start from the canonical folder.
  std::string real = fs::canonical(f.dir).string();
  // Pairs of request and resolved path. They cover trimming of spaces, "." and ".." that stay
  // inside, a trailing slash, an upper-case extension and absolute paths.
  const std::pair<std::string, std::string> cases[] = {
      {"ok.rpy", real + "/ok.rpy"},
      {"  ok.rpy  ", real + "/ok.rpy"},
      {"./sub/../ok.rpy", real + "/ok.rpy"},
      {"sub/inner.rpy", real + "/sub/inner.rpy"},
      {"sub/inner.rpy/", real + "/sub/inner.rpy"},
      {"UPPER.RPY", real + "/UPPER.RPY"},
      {(f.dir / "ok.rpy").string(), real + "/ok.rpy"},
      // A link outside that points inside is judged by where it points.
      {(f.outside / "link_in.rpy").string(), real + "/ok.rpy"},
  };
  for (const auto& [request, want] : cases) {
    SCOPED_TRACE(request);
    // Called directly rather than through the inspect endpoint, because these files hold a lone
    // "x" and would not pass as replays.
    auto got = resolveReplayPath(*studio.server, request);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, want);
  }
}

// ".." in a request climbs from the folder as it is named, not from the
// place its link leads to: the link's target holds "inner/a.rpy", the
// folder's named parent does not.
TEST(ReplayPath, DotsClimbFromTheNamedFolder) {
  testsupport::TempDir root{"stewdesk-replays"};
  fs::create_directories(root / "real" / "inner");
  WriteTestFile(root / "real" / "inner" / "a.rpy", "x");
  fs::create_symlink(root / "real" / "inner", root / "lnk");
  Config cfg;
  cfg.ReplayDir = (root / "lnk").string();
  TestStudio studio(std::move(cfg));
  // Joined as text, "<root>/lnk/../inner/a.rpy" becomes "<root>/inner/a.rpy", which does not
  // exist. Followed through the link it would reach "<root>/real/inner/a.rpy" and be accepted.
  auto climbed = resolveReplayPath(*studio.server, "../inner/a.rpy");
  ASSERT_FALSE(climbed);
  EXPECT_EQ(climbed.error().message, "replay file not found: ../inner/a.rpy");
  auto direct = resolveReplayPath(*studio.server, "a.rpy");
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(*direct, fs::canonical(root / "real" / "inner" / "a.rpy").string());
}

TEST(ReplayPath, SizeLimitAndFolderProblems) {
  ReplayFolders f;
  {
    // The default limit: 30 MiB passes, one byte more is refused (sparse files).
    for (auto [name, size] : {std::pair{"at.rpy", 31'457'280}, std::pair{"over.rpy", 31'457'281}}) {
      WriteTestFile(f.dir / name, "");
      // Growing an empty file sets its size without writing 30 MiB of data; the resolver looks at
      // the size and never reads the content.
      fs::resize_file(f.dir / name, size);
    }
    TestStudio studio(f.config());
    EXPECT_TRUE(resolveReplayPath(*studio.server, "at.rpy"));
    auto over = resolveReplayPath(*studio.server, "over.rpy");
    ASSERT_FALSE(over);
    const auto* kind = base::As<ReplayTooLarge>(over.error());
    ASSERT_NE(kind, nullptr);
    // The message rounds 31457281 bytes to "30.0 MB", the same figure as the limit; only the
    // error's kind keeps the exact size.
    EXPECT_EQ(kind->SizeBytes, 31'457'281);
    EXPECT_TRUE(over.error().message.starts_with("replay file is 30.0 MB, which exceeds the 30 MB limit \u2014 open"))
        << over.error().message;
  }
  // Both folders must give the same message: for "nowhere/deeper" the walk through the parts
  // already stops at "nowhere".
  for (const fs::path& missing : {f.root / "nowhere", f.root / "nowhere" / "deeper"}) {
    // The message names the first part of the folder that is missing.
    Config cfg;
    cfg.ReplayDir = missing.string();
    TestStudio studio(std::move(cfg));
    auto r = resolveReplayPath(*studio.server, "ok.rpy");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "replay_dir unavailable: lstat " + (f.root / "nowhere").string() + ": no such file or directory");
  }
  {
    TestStudio studio(f.config());
    // The studio starts with a valid folder and loses it through the environment endpoint, so this
    // shows that the resolver reads the active profile at the time of the request.
    ASSERT_EQ(studio.Do("POST", "/api/env", R"({"replay_dir": ""})").status, 200);
    Response r = studio.Do("POST", "/api/replays/inspect", inspectBody("ok.rpy"));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "{\"error\":\"replay_dir is not configured\"}\n");
  }
}

TEST(ReplayList, ListsRegularReplaysNewestFirstWithFlags) {
  ReplayFolders f;
  fs::path captures = f.root / "captures";
  // The capture folder carries the number that starts "1000001_demo.rpy"; that replay is expected
  // to have has_capture set, while "big.rpy" is not.
  fs::create_directories(captures / "1000001");
  WriteTestFile(captures / "1000001" / "manifest.json", "{}");
  WriteTestFile(f.dir / "1000001_demo.rpy", "abc");
  WriteTestFile(f.dir / "big.rpy", std::string(11, 'x'));
  // The target is never created, so the link has a valid name but no file behind it.
  fs::create_symlink(f.root / "gone.rpy", f.dir / "broken.rpy");
  auto now = fs::file_time_type::clock::now();
  int age = 0;
  for (const char* name : {"big.rpy", "1000001_demo.rpy", "ok.rpy", "UPPER.RPY", "link_out.rpy", "text_link.rpy"}) {
    // Gives the files distinct ages from one to six hours in the order of the list, so the
    // expected order does not depend on how fast they were written. For the two links the time of
    // the target is set, which is also the one the listing reads.
    fs::last_write_time(f.dir / name, now - std::chrono::hours(++age));
  }
  // With a limit of 10, "big.rpy" at 11 bytes is flagged and "1000001_demo.rpy" at 3 bytes is not.
  Config cfg = f.config(10);
  cfg.CapturesDir = captures.string();
  TestStudio studio(std::move(cfg));
  Response r = studio.Do("GET", "/api/replays");
  ASSERT_EQ(r.status, 200);
  nlohmann::json j = BodyJSON(r);
  EXPECT_EQ(j["max_replay_bytes"], 10);
  std::vector<std::string> names;
  for (const auto& item : j["replays"]) names.push_back(item["name"]);
  // Folders, pipes, other extensions and broken links are left out; a link
  // to a regular file is listed (reading it is judged by the path rule).
  EXPECT_EQ(names, (std::vector<std::string>{"big.rpy", "1000001_demo.rpy", "ok.rpy", "UPPER.RPY", "link_out.rpy",
                                             "text_link.rpy"}));
  const auto& big = j["replays"][0];
  EXPECT_EQ(big["too_large"], true);
  EXPECT_EQ(big["size_bytes"], 11);
  // The listing gives the folder as configured plus the file name, not the link-free path that the
  // inspect endpoint reports.
  EXPECT_EQ(big["path"], (f.dir / "big.rpy").string());
  EXPECT_EQ(big["has_capture"], false);
  EXPECT_EQ(j["replays"][1]["has_capture"], true);
  EXPECT_EQ(j["replays"][1]["too_large"], false);
  std::string modified = big["modified_at"];
  EXPECT_TRUE(std::regex_match(modified, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << modified;

  testsupport::TempDir empty;
  // The only entry is a directory with a replay's name, so the list is empty and must come out as
  // null.
  fs::create_directories(empty / "only" / "folders.rpy");
  Config onlyFolders;
  onlyFolders.ReplayDir = (empty / "only").string();
  TestStudio none(std::move(onlyFolders));
  EXPECT_EQ(none.Do("GET", "/api/replays").body, "{\"replays\":null,\"max_replay_bytes\":31457280}\n");
}

TEST(ReplayInspect, AuditRosterAndTimeline) {
  testsupport::TempDir dir;
  rpywriter::Scenario sc;
  sc.Cars = 6;
  sc.Seconds = 20;
  sc.Spectator = true;
  sc.Events.push_back({rpywriter::EventKind::kSpin, 3, 300});
  sc.Events.push_back({rpywriter::EventKind::kHardDecelBraking, 3, 330});
  auto path = rpywriter::WriteReplayInto(dir.str(), sc);
  ASSERT_TRUE(path) << path.error().message;
  Config cfg;
  cfg.ReplayDir = dir.str();
  TestStudio studio(std::move(cfg));

  Response r = studio.Do("POST", "/api/replays/inspect", inspectBody(sc.FileName));
  ASSERT_EQ(r.status, 200) << r.body;
  nlohmann::json j = BodyJSON(r);
  // The answer carries the resolved path, although the request gave only the file name.
  EXPECT_EQ(j["replay_path"], fs::canonical(*path).string());
  EXPECT_EQ(j["audit"]["file_name"], sc.FileName);
  // The pace car (index 0) and the spectator (63) are not drivers.
  std::vector<int> idx;
  for (const auto& d : j["drivers"]) idx.push_back(d["car_idx"]);
  EXPECT_EQ(idx, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  ASSERT_FALSE(j["audit"]["top_clusters"].is_null());
  ASSERT_FALSE(j["timeline"].empty());
  // Without an accused car the best cluster's car is the focal one.
  bool focal = false;
  for (const auto& p : j["timeline"]) focal = focal || p.contains("focal_kph");
  EXPECT_TRUE(focal);

  // Car 5 replaces the car taken from the best cluster, so the timeline has to differ from the
  // first answer. The unknown key must not cause a refusal.
  Response chosen =
      studio.Do("POST", "/api/replays/inspect", nlohmann::json{{"replay_path", sc.FileName}, {"accused_car_idx", 5},
                                                                {"unknown", true}}.dump());
  ASSERT_EQ(chosen.status, 200);
  EXPECT_NE(BodyJSON(chosen)["timeline"], j["timeline"]);

  // Location, extension, type and size are all in order, so this request gets through the resolver
  // and fails in the audit. Only a non-empty message is required, not its wording.
  WriteTestFile(dir / "broken.rpy", "not a replay");
  Response broken = studio.Do("POST", "/api/replays/inspect", inspectBody("broken.rpy"));
  EXPECT_EQ(broken.status, 400);
  EXPECT_FALSE(BodyJSON(broken)["error"].get<std::string>().empty());

  // The first two bodies fail in decodeJSONBody, the other two in ReadRecord because a field has
  // the wrong type; the client cannot tell them apart.
  for (const char* body : {"not json", "[]", R"({"replay_path": 5})", R"({"replay_path": "a.rpy", "accused_car_idx": "x"})"}) {
    SCOPED_TRACE(body);
    Response bad = studio.Do("POST", "/api/replays/inspect", body);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, "{\"error\":\"invalid JSON\"}\n");
  }
}

}  // namespace
}  // namespace stewdesk::localui

// submit end to end: the real binary against the service stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/testsupport/cli_test_env.h"
#include "cmd/stewdesk/commands.h"
#include "internal/base/timefmt.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/fake_terminal.h"
#include "tools/testsupport/test_env.h"

namespace stewdesk::cmd {
namespace {

using testsupport::ReadTestFile;
using testsupport::WriteTestFile;

// Each test gets its own service, which knows the token tok-cli, and a small draft package on
// disk. The package's status is what decides whether a submit may go ahead, and a successful run
// changes it.
class SubmitCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc.Start());
    {
      std::lock_guard lock(svc.Mutex());
      svc.Auth().tokens["tok-cli"] = kvservice::Grant{};
    }
    // The status has to be a draft, because RunSubmit refuses a submitted package before it makes
    // a client.
    WriteTestFile(pkg / "protest.json",
                  R"({"id":"pkg_00000000abcd","status":"draft","violation_type":"blocking","window":{}})");
    WriteTestFile(pkg / "clips" / "clip_01_focal_chase.mp4", std::string(1000, 'c'));
    WriteTestFile(pkg / "dossier.md", "# Dossier\n");
  }
  kvservice::FakeService svc;
  CliEnv cli;
  testsupport::TempDir pkgDir{"stewdesk-pkg"};
  // Members are initialized in declaration order, so pkgDir must stay above this line.
  std::filesystem::path pkg = pkgDir.path() / "pkg_00000000abcd";
};

TEST_F(SubmitCommandTest, SubmitsAndRecordsTheRemoteID) {
  auto r = cli.Run({"submit", "--package", pkg.string(), "--worker-url", svc.URL(), "--token", "tok-cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard error is captured and is not a terminal, so no progress bar is drawn.
  EXPECT_EQ(r.err, "");
  auto out = nlohmann::json::parse(r.out);
  EXPECT_EQ(out["remote_protest_id"], "prot_1");
  EXPECT_EQ(out["precheck"]["model"], "stand-in-vision-1");
  EXPECT_TRUE(r.out.ends_with("}\n"));
  // The opening brace and newline take positions 0 and 1 and the indent 2 and 3, which puts the
  // quote at 4.
  EXPECT_EQ(r.out.find("\"precheck\""), 4u);  // two-space indent, precheck first

  auto saved = nlohmann::json::parse(ReadTestFile(pkg / "protest.json"));
  EXPECT_EQ(saved["status"], "submitted");
  EXPECT_EQ(saved["remote_protest_id"], "prot_1");
  EXPECT_FALSE(saved["submitted_at"].get<std::string>().empty());
  {
    std::lock_guard lock(svc.Mutex());
    const auto& st = svc.Ext<kvservice::ProtestState>().protests.at("prot_1");
    EXPECT_TRUE(st.submitted);
    // --run-ai was not given, so this is its default of true.
    EXPECT_TRUE(st.ranAI);
    EXPECT_EQ(st.assets.count("clips/clip_01_focal_chase.mp4"), 1u);
  }

  auto again = cli.Run({"submit", "--package", pkg.string(), "--worker-url", svc.URL(), "--token", "tok-cli"});
  EXPECT_EQ(again.status, 1);
  // The refusal names the remote id saved in protest.json by the first run.
  EXPECT_EQ(again.err, "ERROR: package already submitted as prot_1\n");
}

TEST_F(SubmitCommandTest, TokenAndAddressRules) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const std::string other = "https://other.example.test";
  // This session belongs to another server. Cases that neither give a token nor name another
  // session file run into it.
  WriteTestFile(cli.SessionPath(), R"({"worker_url":")" + other + R"(","token":"tok-other"})");
  // The first case also lacks --package, which shows that the session's origin is checked before
  // missing arguments. In the last, the address flag overrides STEWDESK_WORKER_URL, and
  // STEWDESK_TOKEN is not sent to an address of another origin; with no session file there is no
  // token left.
  const std::vector<Case> cases = {
      {{"submit", "--worker-url", svc.URL()},
       {},
       "ERROR: not signed in to members at \"" + svc.URL() + "\": the saved session is for \"" + other +
           "\"; pass --worker-url " + other + ", or save it with `stewdesk env set members --worker-url " + other +
           "`\n"},
      {{"submit", "--worker-url", svc.URL(), "--token", "t"}, {}, "ERROR: --package and --worker-url (or saved session) are required\n"},
      {{"submit", "--package", pkg.string(), "--worker-url", "http://example.com", "--token", "t"},
       {},
       "ERROR: worker URL \"http://example.com\" must use https://\n"},
      {{"submit", "--package", pkg.string(), "--worker-url", svc.URL(), "--session-file", "/nonexistent/s.json"},
       {{"STEWDESK_WORKER_URL", "https://elsewhere.example.test"}, {"STEWDESK_TOKEN", "tok-cli"}},
       "ERROR: verification required: run `stewdesk login --env members --worker-url ... --code ...` first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto r = cli.Run(c.args, c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // These refusals all come before any request is sent.
  EXPECT_TRUE(svc.Requests().empty());

  // A token from the environment is used with a same-origin address.
  auto r = cli.Run({"submit", "--package", pkg.string(), "--session-file", "/nonexistent/s.json", "--run-ai=false"},
                   {{"STEWDESK_WORKER_URL", svc.URL()}, {"STEWDESK_TOKEN", "tok-cli"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // With the analysis turned off, the key is still printed, with null as its value.
  EXPECT_EQ(nlohmann::json::parse(r.out)["precheck"], nullptr);
}

// In-process, with the terminal and the clock of the test: the bar is drawn
// only on a terminal (cut to its width) and the record gets the clock's time.
TEST_F(SubmitCommandTest, ProgressBarAndTimeComeFromIO) {
  testsupport::ScopedTestEnv env;
  testsupport::FakeClock clock;
  for (bool onTerminal : {false, true}) {
    SCOPED_TRACE(onTerminal);
    // The first round marks the package as submitted, so the draft is written again or the second
    // round would be refused.
    WriteTestFile(pkg / "protest.json",
                  R"({"id":"pkg_00000000abcd","status":"draft","violation_type":"blocking","window":{}})");
    std::ostringstream out, err;
    testsupport::FakeTerminal terminal(onTerminal, 40);
    IO io{out, err, terminal, clock};
    auto st = RunSubmit({"--package", pkg.string(), "--worker-url", svc.URL(), "--token", "tok-cli"}, io);
    ASSERT_TRUE(st) << st.error().message;
    if (onTerminal) {
      // The bar starts with a carriage return so that it redraws in place; RunSubmit adds the
      // final newline once the upload is over.
      EXPECT_TRUE(err.str().starts_with("\r[")) << err.str();
      EXPECT_TRUE(err.str().ends_with("\n"));
    } else {
      EXPECT_EQ(err.str(), "");
    }
    auto saved = nlohmann::json::parse(ReadTestFile(pkg / "protest.json"));
    // An exact match with the fake clock's start shows that the time came through IO and not from
    // the system clock.
    EXPECT_EQ(saved["submitted_at"], base::FormatRFC3339Local(testsupport::FakeClock::kStart));
  }
}

}  // namespace
}  // namespace stewdesk::cmd

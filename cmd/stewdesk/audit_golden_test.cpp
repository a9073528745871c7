// The audit command end to end: the built binary on the golden replays
// (made by an independent writer, with reports of an independent
// implementation) and on bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::cmd {
namespace {

using testsupport::RunProcess;

// The replays and expected reports are read straight from the source tree, so the binary is tested
// against the checked-in data.
const std::filesystem::path kGolden =
    std::filesystem::path(STEWDESK_SOURCE_DIR) / "testdata/golden";

TEST(AuditGolden, ReportsMatchByteForByte) {
  struct Case {
    const char* dir;
    const char* replay;
  };
  const Case cases[] = {
      {"g1", "31415926_golden_one.rpy"},
      {"g2", "golden-two.rpy"},
      {"g3", "777_short.rpy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    auto dir = kGolden / c.dir;
    std::string want = testsupport::ReadTestFile(dir / "audit.json");
    // The positional form and the --replay form must give the same report, since RunAudit falls
    // back to the first positional argument when the flag is empty.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"audit", c.replay},
          std::vector<std::string>{"audit", "--replay", c.replay}}) {
      auto argv = args;
      argv.insert(argv.begin(), STEWDESK_BINARY);
      // The replay is given by its bare file name, so the child has to start in the case's folder
      // to find it.
      auto r = RunProcess(argv, {.workDir = dir.string()});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, want);
    }
  }
}

// A replay under a folder whose name is not ASCII (as under a Windows user
// named José) reads like any other.
TEST(AuditGolden, NonASCIIPathReadsTheSame) {
  testsupport::TempDir tmp;
  auto dir = kGolden / "g1";
  std::string replay = (tmp / "Jos\u00e9").string() + "/31415926_golden_one.rpy";
  // The name is held as UTF-8 and converted with u8path, because a plain std::string would be read
  // in the active code page on Windows. The accented folder is not made here, so this relies on
  // WriteTestFile to create it.
  testsupport::WriteTestFile(std::filesystem::u8path(replay),
                             testsupport::ReadTestFile(dir / "31415926_golden_one.rpy"));
  auto r = RunProcess({STEWDESK_BINARY, "audit", replay}, {.workDir = dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The report of g1 is expected unchanged although the replay now lies elsewhere, so no folder
  // name may leak into the output.
  EXPECT_EQ(r.out, testsupport::ReadTestFile(dir / "audit.json"));
}

TEST(AuditCommand, Errors) {
  testsupport::TempDir tmp;
  std::string small = (tmp / "small.rpy").string();
  // These 100 bytes have the wrong magic as well, but the size error is expected, which pins the
  // size check as the first one.
  testsupport::WriteTestFile(small, std::string(100, 'x'));
  std::string wrongMagic = (tmp / "magic.rpy").string();
  // 604 bytes get past the size check, so the magic is what fails here; the next file has the
  // right magic and fails one step later, on its sections.
  testsupport::WriteTestFile(wrongMagic, "ABCD" + std::string(600, '\0'));
  std::string noStream = (tmp / "nostream.rpy").string();
  testsupport::WriteTestFile(noStream, "YLPR" + std::string(600, '\0'));
  std::string missing = (tmp / "missing.rpy").string();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"audit"}, 1, "ERROR: --replay is required\n"},
      {{"audit", "--replay", ""}, 1, "ERROR: --replay is required\n"},
      {{"audit", small}, 1, "ERROR: file too small to be a valid replay: 100 bytes\n"},
      {{"audit", wrongMagic},
       1,
       "ERROR: not a Korvane replay file: expected magic \"YLPR\", got \"ABCD\"\n"},
      {{"audit", noStream}, 1, "ERROR: missing PTPR/SRPR sections in " + noStream + "\n"},
      {{"audit", missing}, 1, "ERROR: open " + missing + ": " + testsupport::FileNotFoundText() + "\n"},
      {{"audit", tmp.str()}, 1, "ERROR: open " + tmp.str() + ": not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto argv = c.args;
    argv.insert(argv.begin(), STEWDESK_BINARY);
    auto r = RunProcess(argv);
    EXPECT_EQ(r.status, c.status);
    // Standard output stays empty on each failure, so a reader of the JSON never gets part of a
    // report.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace stewdesk::cmd

/*
 * Checks how ffmpeg is found, probed and run, on two levels. Where the decision matters, a
 * ProbeTable answers the probes from a map and records them, so a test can compare both the result
 * and the exact list of questions asked. Where process handling matters, the real runner starts
 * small shell scripts written by fakeFFmpeg, and cancelSoon and isRunning show that cancellation
 * and time limits end them. The caption font cache is shared by the whole process, so the font
 * test empties it before each case and again at the end.
 */
#include "internal/capture/tools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "internal/capture/runner.h"
#include "tools/testsupport/fake_runner.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::capture {
namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// Writes an executable shell script standing in for ffmpeg.
std::string fakeFFmpeg(const TempDir& dir, const std::string& name, const std::string& body) {
  // The file name matters to callers: the search path test needs a script called exactly "ffmpeg",
  // and other tests use different names to keep several scripts in one folder.
  std::string path = (dir / name).string();
  testsupport::WriteTestFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Cancels ctx from another thread a moment from now.
std::jthread cancelSoon(const base::CancelToken& ctx) {
  // The lambda holds a copy of the token, so this relies on copies sharing one cancelled state.
  // The returned jthread joins when it is destroyed, so a test does not end before the cancel has
  // happened.
  return std::jthread([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
}

// Alive and not merely a zombie waiting for its new parent to reap it.
bool isRunning(pid_t pid) {
  std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
  // Polls up to 50 times with 10 ms between looks, about half a second, because a killed process
  // can stay visible for a moment before it is gone.
  for (int i = 0; i < 50; ++i) {
    std::ifstream in(stat);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stat file that cannot be opened and gives no text means the process has already been
    // reaped.
    if (!in && s.empty()) return false;
    // The state letter follows the process name, which stands in parentheses and may contain some
    // itself, hence the search from the end. In "42 (sleep) Z" the last ")" is at index 9 and the
    // state at index 11.
    auto close = s.rfind(')');
    if (close != std::string::npos && close + 2 < s.size() && (s[close + 2] == 'Z' || s[close + 2] == 'X')) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(ResolveFFmpeg, ExplicitPathIsCheckedOnlyForExistence) {
  TempDir dir;
  auto missing = ResolveFFmpeg((dir / "nope").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "explicit ffmpeg not found: " + (dir / "nope").string());
  // A folder is accepted: only existence counts.
  EXPECT_EQ(ResolveFFmpeg(dir.str()).value(), dir.str());
}

TEST(ResolveFFmpeg, SearchPathFirst) {
  TempDir dir;
  std::string ff = fakeFFmpeg(dir, "ffmpeg", "exit 0");
  // The search path is replaced by the temporary folder alone, so an ffmpeg installed on the
  // machine cannot be found instead. It is put back before the result is checked, because value()
  // can throw on a failed lookup.
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  ::setenv("PATH", dir.str().c_str(), 1);
  auto found = ResolveFFmpeg("");
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(found.value(), ff);
}

// ffmpeg's probes answered from a table: "-encoders", "-filters", or
// "encode <codec>" for a test encode. A probe it has no answer for fails
// as a missing ffmpeg would; asked lists what was probed.
struct ProbeTable {
  std::map<std::string, base::Result<std::string>> answers;
  std::vector<std::string> asked;
  testsupport::FakeProcessRunner runner;

  // The onOutput lambda keeps a pointer to this object, so a ProbeTable must stay where it was
  // built; copying or moving it would leave the runner writing to the old one.
  explicit ProbeTable(std::map<std::string, base::Result<std::string>> a) : answers(std::move(a)) {
    runner.onRun = [](const base::CancelToken&, const std::string&, const std::vector<std::string>&) {
      ADD_FAILURE() << "a probe ran ffmpeg without reading its output";
      return base::Status(base::Fail("unexpected run"));
    };
    runner.onOutput = [this](const base::CancelToken& ctx, const std::string& ff,
                             const std::vector<std::string>& args) -> base::Result<std::string> {
      EXPECT_EQ(ff, "/opt/ffmpeg");
      // The second argument names a listing probe: {"-hide_banner", "-encoders"} becomes
      // "-encoders". A "-c:v" followed by a value replaces that key, so a test encode becomes
      // "encode h264_nvenc".
      std::string what = args.size() > 1 ? args[1] : "";
      if (auto c = std::find(args.begin(), args.end(), "-c:v"); c != args.end() && c + 1 != args.end()) {
        what = "encode " + *(c + 1);
      }
      // Recorded before the token is looked at, so a probe made under a cancelled token still
      // counts as asked; the caption font test depends on this.
      asked.push_back(what);
      if (auto err = ctx.Err()) return std::unexpected(*err);
      auto it = answers.find(what);
      if (it == answers.end()) return base::Fail("ffmpeg failed (fork/exec /opt/ffmpeg: no such file or directory)");
      return it->second;
    };
  }
};

// The order in wantAsked is part of the check: the encoder list comes first, and a test encode
// follows it only when h264_nvenc was listed. In the "not listed" case the table would let the
// encode succeed, yet it must never be asked for.
TEST(DetectEncoder, NvencOnlyWhenATestEncodeWorks) {
  const base::Result<std::string> nvencListed = " V....D libx264 H.264\n V....D h264_nvenc NVIDIA NVENC\n";
  const base::Result<std::string> failed = base::Fail("ffmpeg failed (exit status 1): Cannot load libcuda.so.1");
  struct Case {
    const char* name;
    std::map<std::string, base::Result<std::string>> answers;
    const char* want;
    std::vector<std::string> wantAsked;
  };
  const Case cases[] = {
      {"listed and working", {{"-encoders", nvencListed}, {"encode h264_nvenc", ""}}, "h264_nvenc",
       {"-encoders", "encode h264_nvenc"}},
      {"listed but no GPU (the common case)", {{"-encoders", nvencListed}, {"encode h264_nvenc", failed}}, "libx264",
       {"-encoders", "encode h264_nvenc"}},
      {"not listed", {{"-encoders", " V....D libx264 H.264\n"}, {"encode h264_nvenc", ""}}, "libx264", {"-encoders"}},
      {"listing fails", {{"-encoders", failed}, {"encode h264_nvenc", ""}}, "libx264", {"-encoders"}},
      {"no ffmpeg", {}, "libx264", {"-encoders"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTable probes(c.answers);
    EXPECT_EQ(DetectEncoder(base::CancelToken(), probes.runner, "/opt/ffmpeg"), c.want);
    EXPECT_EQ(probes.asked, c.wantAsked);
  }
}

TEST(DetectEncoder, HangingFFmpegFollowsTheCallersCancellation) {
  TempDir dir;
  // exec makes the sleep take the place of the shell, so the process the runner started is the one
  // that hangs.
  std::string ff = fakeFFmpeg(dir, "ffmpeg", "exec sleep 1000");
  base::CancelToken ctx;
  std::jthread canceller = cancelSoon(ctx);
  EXPECT_EQ(DetectEncoder(ctx, RealProcessRunner(), ff), "libx264");
}

TEST(ProbeFFmpeg, TimeLimitCountsAsFailureAndKillsTheProbe) {
  TempDir dir;
  auto pidFile = dir / "pid";
  // The script puts a sleep in the background, writes that child's process id to a file and waits.
  // That makes the sleep a grandchild of the test, so ending the shell alone would not be enough
  // to pass.
  std::string ff = fakeFFmpeg(dir, "ffmpeg", "sleep 1000 & echo $! > " + pidFile.string() + "; wait");
  EXPECT_FALSE(probeFFmpeg(base::CancelToken(), RealProcessRunner(), ff, {"-hide_banner", "-encoders"}, 300ms)
                   .has_value());
  pid_t sleeper = std::stoi(testsupport::ReadTestFile(pidFile));
  // What the fake started is gone with it.
  EXPECT_FALSE(isRunning(sleeper));
  // Standard output and standard error are both expected in the one returned text, in the order
  // they were written.
  auto out = probeFFmpeg(base::CancelToken(), RealProcessRunner(), fakeFFmpeg(dir, "ok", "echo out; echo err >&2"), {},
                         10s);
  EXPECT_EQ(out.value(), "out\nerr\n");
}

// The expected DejaVu path means the font has to be installed on the machine that runs this test.
// In the "listing fails" case the error text itself contains "drawtext", which must not be taken
// for a listed filter.
TEST(ResolveCaptionFont, DecidedByTheFiltersAndCachedUnlessCancelled) {
  struct Case {
    const char* name;
    std::map<std::string, base::Result<std::string>> answers;
    std::string want;
  };
  const Case cases[] = {
      {"drawtext listed", {{"-filters", " T.C drawtext V->V Draw text\n"}},
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"drawtext missing", {{"-filters", " ... scale V->V Scale\n"}}, ""},
      {"listing fails", {{"-filters", base::Fail("ffmpeg failed (exit status 1): drawtext")}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same ffmpeg path, so without this the second case would get the first
    // one's cached answer.
    resetCaptionFontCache();
    ProbeTable probes(c.answers);
    EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), probes.runner, "/opt/ffmpeg"), c.want);
    EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), probes.runner, "/opt/ffmpeg"), c.want);
    EXPECT_EQ(probes.asked, std::vector<std::string>{"-filters"});  // the second answer came from the cache
  }

  // A probe cut short by the caller is not remembered.
  resetCaptionFontCache();
  ProbeTable probes(cases[0].answers);
  base::CancelToken cancelled;
  cancelled.Cancel();
  EXPECT_EQ(ResolveCaptionFont(cancelled, probes.runner, "/opt/ffmpeg"), "");
  EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), probes.runner, "/opt/ffmpeg"), cases[0].want);
  // Two entries show that the cancelled probe was made but its empty answer was not kept; a cached
  // one would have left a single entry.
  EXPECT_EQ(probes.asked, (std::vector<std::string>{"-filters", "-filters"}));
  resetCaptionFontCache();
}

TEST(RealProcessRunner, Outcomes) {
  TempDir dir;
  // The spaces around the message are there to show that the output is trimmed before it goes into
  // the error.
  std::string failing = fakeFFmpeg(dir, "fail", "echo '  [in] Invalid argument  ' >&2; exit 3");
  auto st = RealProcessRunner().Run(base::CancelToken(), failing, {"-y"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "ffmpeg failed (exit status 3): [in] Invalid argument");
  auto said = RealProcessRunner().Output(base::CancelToken(), failing, {"-y"});
  ASSERT_FALSE(said.has_value());
  EXPECT_EQ(said.error().message, st.error().message);

  auto missing = RealProcessRunner().Run(base::CancelToken(), (dir / "nope").string(), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "ffmpeg failed (fork/exec " + (dir / "nope").string() + ": no such file or directory)");  // no dangling ": "

  // The script prints each argument followed by "|", so spaces, quotes and the empty last argument
  // can be told apart: three arguments give "-vf|a b,'c'||".
  std::string argsSeen = (dir / "args").string();
  std::string echoing = fakeFFmpeg(dir, "echo", "printf '%s|' \"$@\" > " + argsSeen);
  EXPECT_TRUE(RealProcessRunner().Run(base::CancelToken(), echoing, {"-vf", "a b,'c'", ""}).has_value());
  EXPECT_EQ(testsupport::ReadTestFile(argsSeen), "-vf|a b,'c'||");

  // The cancellation wins even over a run that succeeded.
  base::CancelToken cancelled;
  cancelled.Cancel();
  auto afterCancel = RealProcessRunner().Run(cancelled, echoing, {});
  ASSERT_FALSE(afterCancel.has_value());
  EXPECT_NE(base::As<base::Cancelled>(afterCancel.error()), nullptr);
  EXPECT_EQ(afterCancel.error().message, "context canceled");
  auto outputAfterCancel = RealProcessRunner().Output(cancelled, echoing, {});
  ASSERT_FALSE(outputAfterCancel.has_value());
  EXPECT_NE(base::As<base::Cancelled>(outputAfterCancel.error()), nullptr);
}

TEST(RealProcessRunner, CancellationKillsARunningChild) {
  TempDir dir;
  std::string hanging = fakeFFmpeg(dir, "hang", "exec sleep 1000");
  base::CancelToken ctx;
  std::jthread canceller = cancelSoon(ctx);
  auto st = RealProcessRunner().Run(ctx, hanging, {});
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(base::As<base::Cancelled>(st.error()), nullptr);
}

}  // namespace
}  // namespace stewdesk::capture

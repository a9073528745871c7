/*
 * Checks how ffmpeg is found, probed and run, using shell scripts as the ffmpeg and real child
 * processes throughout. Each script plays one kind of ffmpeg by looking at its arguments, printing
 * a listing, failing or hanging. The tests then check the chosen encoder or font, the error text,
 * or that nothing keeps running after a time limit. Caching is measured from outside: the scripts
 * add a line to a log on every run, and lineCount reads how often they were started.
 */
#include "internal/capture/tools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/capture/runner.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::capture {
namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// Writes an executable shell script standing in for ffmpeg.
std::string fakeFFmpeg(const TempDir& dir, const std::string& name, const std::string& body) {
  // Writing the same name again replaces the script while the path stays equal; the cache test
  // uses this to change how one ffmpeg behaves.
  std::string path = (dir / name).string();
  testsupport::WriteTestFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Cancels ctx from another thread a moment from now.
std::jthread cancelSoon(const base::CancelToken& ctx) {
  // The copied token must share its state with the caller's for this to have an effect. The
  // jthread joins on destruction, so the thread does not outlive the test that holds it.
  return std::jthread([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
}

int lineCount(const std::filesystem::path& p) {
  // A log that does not exist yet means that no script has run, so it counts as zero lines.
  if (!std::filesystem::exists(p)) return 0;
  std::string s = testsupport::ReadTestFile(p);
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Alive and not merely a zombie waiting for its new parent to reap it.
bool isRunning(pid_t pid) {
  std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
  // A killed process may linger briefly, so the state is read up to 50 times, 10 ms apart, before
  // it is reported as running.
  for (int i = 0; i < 50; ++i) {
    std::ifstream in(stat);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && s.empty()) return false;
    // The process name in parentheses may itself contain ")", so the last one is taken; the state
    // letter stands two characters after it, past the space.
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
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  ::setenv("PATH", dir.str().c_str(), 1);
  // While this runs, PATH holds nothing but the temporary folder, so the script is the one ffmpeg
  // that can be found there.
  auto found = ResolveFFmpeg("");
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(found.value(), ff);
}

TEST(DetectEncoder, NvencOnlyWhenATestEncodeWorks) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string script;
    const char* want;
  };
  // "$*" joins the arguments into one text, which lets a script answer the listing and the test
  // encode differently. The working script accepts only a command line containing "-c:v h264_nvenc
  // -f null -", so other encode arguments would give libx264. The last script prints the encoder's
  // name but exits with 1, so its output must not count.
  const Case cases[] = {
      {"not listed", "echo ' V....D libx264 H.264'", "libx264"},
      {"listed but no GPU (the common case)",
       "case \"$*\" in *-encoders*) echo ' V....D h264_nvenc NVIDIA NVENC';; *) echo 'Cannot load libcuda.so.1'; exit 1;; esac",
       "libx264"},
      {"listed and working",
       "case \"$*\" in *-encoders*) echo ' V....D h264_nvenc';; *'-c:v h264_nvenc -f null -'*) exit 0;; *) exit 1;; esac",
       "h264_nvenc"},
      {"listing fails", "echo h264_nvenc; exit 1", "libx264"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case its own file, ff0 to ff3, so no case reuses an earlier script's
    // path.
    EXPECT_EQ(DetectEncoder(base::CancelToken(), fakeFFmpeg(dir, "ff" + std::to_string(n++), c.script)), c.want);
  }
  EXPECT_EQ(DetectEncoder(base::CancelToken(), (dir / "missing").string()), "libx264");
}

TEST(DetectEncoder, HangingFFmpegFollowsTheCallersCancellation) {
  TempDir dir;
  std::string ff = fakeFFmpeg(dir, "ffmpeg", "exec sleep 1000");
  base::CancelToken ctx;
  std::jthread canceller = cancelSoon(ctx);
  EXPECT_EQ(DetectEncoder(ctx, ff), "libx264");
}

TEST(ProbeFFmpeg, TimeLimitCountsAsFailureAndKillsTheProbe) {
  TempDir dir;
  auto pidFile = dir / "pid";
  // The background sleep is a child of the script, not of the test; its id goes to a file so that
  // the test can see whether the time limit reached it too.
  std::string ff = fakeFFmpeg(dir, "ffmpeg", "sleep 1000 & echo $! > " + pidFile.string() + "; wait");
  EXPECT_FALSE(probeFFmpeg(base::CancelToken(), ff, {"-hide_banner", "-encoders"}, 300ms).has_value());
  pid_t sleeper = std::stoi(testsupport::ReadTestFile(pidFile));
  // What the fake started is gone with it.
  EXPECT_FALSE(isRunning(sleeper));
  auto out = probeFFmpeg(base::CancelToken(), fakeFFmpeg(dir, "ok", "echo out; echo err >&2"), {}, 10s);
  EXPECT_EQ(out.value(), "out\nerr\n");
}

// Two scripts asked twice each must leave two log lines, not four. The one without drawtext shows
// that an empty answer is cached as well.
TEST(ResolveCaptionFont, CachedPerPathIncludingEmptyAnswers) {
  resetCaptionFontCache();
  TempDir dir;
  auto log = dir / "runs";
  std::string withText = fakeFFmpeg(dir, "with", "echo run >> " + log.string() + "; echo ' T.C drawtext V->V'");
  std::string without = fakeFFmpeg(dir, "without", "echo run >> " + log.string() + "; echo ' ... scale V->V'");

  std::string font = ResolveCaptionFont(base::CancelToken(), withText);
  EXPECT_EQ(font, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), withText), font);
  EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), without), "");
  EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), without), "");
  EXPECT_EQ(lineCount(log), 2);

  // A probe cut short by the caller is not remembered.
  std::string slow = fakeFFmpeg(dir, "slow", "echo run >> " + log.string() + "; exec sleep 1000");
  base::CancelToken cancelled;
  cancelled.Cancel();
  // The script would sleep for 1000 seconds, but the token is cancelled beforehand, so the call is
  // expected to come back with "" at once.
  EXPECT_EQ(ResolveCaptionFont(cancelled, slow), "");
  // This has the same path as slow, now with a script that lists drawtext. Had the empty answer
  // above been cached for that path, the next call would return it instead of the font.
  std::string slowNowFine = fakeFFmpeg(dir, "slow", "echo run >> " + log.string() + "; echo drawtext");
  EXPECT_EQ(ResolveCaptionFont(base::CancelToken(), slowNowFine), font);
  resetCaptionFontCache();
}

TEST(DefaultRunFFmpegContext, Outcomes) {
  TempDir dir;
  std::string failing = fakeFFmpeg(dir, "fail", "echo '  [in] Invalid argument  ' >&2; exit 3");
  auto st = defaultRunFFmpegContext(base::CancelToken(), failing, {"-y"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "ffmpeg failed (exit status 3): [in] Invalid argument");

  auto missing = defaultRunFFmpegContext(base::CancelToken(), (dir / "nope").string(), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "ffmpeg failed (fork/exec " + (dir / "nope").string() + ": no such file or directory)");  // no dangling ": "

  std::string argsSeen = (dir / "args").string();
  // Each argument is written out followed by "|", which makes the empty last one visible as "||".
  std::string echoing = fakeFFmpeg(dir, "echo", "printf '%s|' \"$@\" > " + argsSeen);
  EXPECT_TRUE(defaultRunFFmpegContext(base::CancelToken(), echoing, {"-vf", "a b,'c'", ""}).has_value());
  EXPECT_EQ(testsupport::ReadTestFile(argsSeen), "-vf|a b,'c'||");

  // The cancellation wins even over a run that succeeded.
  base::CancelToken cancelled;
  cancelled.Cancel();
  auto afterCancel = defaultRunFFmpegContext(cancelled, echoing, {});
  ASSERT_FALSE(afterCancel.has_value());
  EXPECT_NE(base::As<base::Cancelled>(afterCancel.error()), nullptr);
  EXPECT_EQ(afterCancel.error().message, "context canceled");
}

TEST(DefaultRunFFmpegContext, CancellationKillsARunningChild) {
  TempDir dir;
  std::string hanging = fakeFFmpeg(dir, "hang", "exec sleep 1000");
  base::CancelToken ctx;
  std::jthread canceller = cancelSoon(ctx);
  auto st = defaultRunFFmpegContext(ctx, hanging, {});
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(base::As<base::Cancelled>(st.error()), nullptr);
}

}  // namespace
}  // namespace stewdesk::capture

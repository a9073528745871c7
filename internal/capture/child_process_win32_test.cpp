// Child processes on Windows: output and exit status collected, and a
// cancelled run ends the child held in its job object. The child is this
// test program itself, running only the helper below.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "internal/base/os.h"
#include "internal/capture/child_process.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::capture {
namespace {

// Does something only when started as a child by the tests below.
TEST(ChildHelper, ActsAsAsked) {
  auto act = base::GetEnv("STEWDESK_TEST_CHILD");
  if (!act) GTEST_SKIP() << "only run as a child";
  std::cout << "child says hello" << std::endl;
  std::cerr << "child complains" << std::endl;
  if (*act == "fail") FAIL();
  if (*act == "wait") std::this_thread::sleep_for(std::chrono::minutes(5));
}

ChildRun runHelper(const std::string& act, const base::CancelToken& ctx = {}) {
  testsupport::SetEnv("STEWDESK_TEST_CHILD", act);
  ChildRun run = runChild(ctx, base::ExecutablePath(), {"--gtest_filter=ChildHelper.ActsAsAsked"});
  testsupport::UnsetEnv("STEWDESK_TEST_CHILD");
  return run;
}

TEST(RunChild, CollectsBothStreamsAndTheExitStatus) {
  ChildRun ok = runHelper("pass");
  EXPECT_FALSE(ok.failure) << ok.failure->message;
  EXPECT_NE(ok.output.find("child says hello"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("child complains"), std::string::npos) << ok.output;

  ChildRun bad = runHelper("fail");
  ASSERT_TRUE(bad.failure);
  EXPECT_EQ(bad.failure->message, "exit status 1");
}

TEST(RunChild, CancellingEndsTheChild) {
  base::CancelToken ctx;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ctx.Cancel();
  });
  // Without the kill this would wait for the child's five minutes.
  ChildRun run = runHelper("wait", ctx);
  canceller.join();
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->message, "exit status 1");
}

TEST(RunChild, MissingProgramIsAnError) {
  ChildRun run = runChild({}, "Z:\\no\\such\\program.exe", {});
  ASSERT_TRUE(run.failure);
  EXPECT_TRUE(run.failure->message.starts_with("exec")) << run.failure->message;
}

}  // namespace
}  // namespace stewdesk::capture

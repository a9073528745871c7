#include "internal/localui/render_state.h"

#include <gtest/gtest.h>

namespace stewdesk::localui {
namespace {

capture::Progress record(bool active, std::string phase, std::string message = "") {
  capture::Progress p;
  p.Active = active;
  p.Phase = std::move(phase);
  p.Message = std::move(message);
  return p;
}

TEST(RenderState, IdleBeforeAnyRenderAndAbortWithoutOneChangesNothing) {
  RenderState s;
  EXPECT_EQ(s.Snapshot(), record(false, "idle"));
  EXPECT_FALSE(s.Abort());
  EXPECT_EQ(s.Snapshot(), record(false, "idle"));
  // An active record from a render that is no longer running is dropped.
  s.Store(record(true, "recording"));
  EXPECT_EQ(s.Snapshot().Phase, "idle");
}

TEST(RenderState, StaysActiveUntilTheRenderRequestEnds) {
  RenderState s;
  base::CancelToken first;
  ASSERT_TRUE(s.Begin(first));
  EXPECT_EQ(s.Snapshot(), (capture::Progress{true, "preflight", 0, 0, "", "", 1,
                                             "Analyzing replay & planning camera shots...", false}));
  // The capture reports "done" before the render has written its files: the
  // poll shows it finished, yet no second render may start and take over
  // the cancel handle.
  s.Store(record(true, "done"));
  EXPECT_FALSE(s.Snapshot().Active);
  EXPECT_TRUE(s.Active());
  EXPECT_FALSE(s.Begin(base::CancelToken()));
  EXPECT_TRUE(s.Abort());
  EXPECT_TRUE(first.IsCancelled());
  s.End();
  EXPECT_FALSE(s.Active());
  EXPECT_TRUE(s.Begin(base::CancelToken()));
}

TEST(RenderState, EndSettlesARecordLeftActive) {
  struct Case {
    const char* phase;
    bool aborted;
    const char* want;
  };
  for (const Case& c : {Case{"preflight", false, "error"}, Case{"recording", true, "aborted"},
                        Case{"mashup", false, "error"}, Case{"", true, "aborted"},
                        Case{"uploading-ish", false, "uploading-ish"}}) {
    RenderState s;
    ASSERT_TRUE(s.Begin(base::CancelToken()));
    s.Store(record(true, c.phase, "m"));
    if (c.aborted) {
      ASSERT_TRUE(s.Abort());
    }
    s.End();
    capture::Progress p = s.Snapshot();
    EXPECT_FALSE(p.Active) << c.phase;
    EXPECT_EQ(p.Phase, c.want) << c.phase;
    EXPECT_EQ(p.Cancelled, c.aborted) << c.phase;
    if (c.aborted) {
      EXPECT_EQ(p.Message, kRenderAbortingMessage);
    }
  }
}

}  // namespace
}  // namespace stewdesk::localui

/*
 * Checks the replay verdict, and the refusal built on it, with two tables of cases. The first
 * fixes the status and exact message for combinations of ids and track names; the second fixes
 * which shot lists are accepted, what a refusal says and which typed cause it carries. The helpers
 * sim and planned build the two sides.
 */
#include "internal/capture/sim_match.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace stewdesk::capture {
namespace {

using testing::HasSubstr;

// frame is the frame shown and toEnd the number left after it. Both at 0 mean that no replay
// length is reported, which suits the verdict cases, where frames play no part.
kvsdk::InspectPayload sim(int session, int subsession, std::string track, int frame = 0, int toEnd = 0) {
  kvsdk::InspectPayload p;
  p.SessionID = session;
  p.SubSessionID = subsession;
  p.TrackDisplayName = std::move(track);
  p.ReplayFrameNum = frame;
  p.ReplayFrameEnd = toEnd;
  return p;
}

TEST(ReconcileSimWithReplay, SessionIdsFirstThenTrackNames) {
  struct Case {
    const char* name;
    kvsdk::InspectPayload sim;
    int64_t session;
    const char* track;
    const char* status;
    const char* message;
  };
  // Ids go before names: 9001 against 41200 and 77123 is a mismatch although both tracks are Demo
  // Ring. Where one side has no id the names decide: "lakesidepark full" becomes lakesideparkfull,
  // which the simulator's longer key contains. Different names alone stay uncertain.
  const Case cases[] = {
      {"session id", sim(500, 0, "Ring"), 500, "ring", "matched", "Sim session #500 matches selected replay"},
      {"subsession id", sim(1, 500, "Ring"), 500, "ring", "matched", "Sim session #500 matches selected replay"},
      {"other session, same track", sim(41200, 77123, "Demo Ring"), 9001, "demo ring", "mismatch",
       "Sim has Session #41200 / SubSession #77123 (Demo Ring) loaded, but selected replay is Session #9001 (demo ring)"},
      {"no sim ids, track contains", sim(0, 0, "Lakeside Park - Full Course"), 9001, "lakesidepark full", "matched",
       "Sim track (Lakeside Park - Full Course) matches selected replay (lakesidepark full)"},
      {"no replay id, other track", sim(5, 5, "Ring"), 0, "Oval", "uncertain",
       "Session ID unavailable to confirm exact match (Sim: Ring, Replay: Oval)"},
      {"nothing to compare", sim(0, 0, ""), 0, "Oval", "uncertain",
       "Sim connected; session metadata unavailable to confirm exact replay match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimReplayMatch m = ReconcileSimWithReplay(c.sim, c.session, c.track);
    EXPECT_EQ(m.Status, c.status);
    EXPECT_EQ(m.Message, c.message);
  }
}

protest::ShotList planned(int64_t session, int windowEnd, int lastTarget) {
  protest::ShotList l;
  l.ReplayFile = "1000001_demo.rpy";
  l.TrackLayout = "Demo Ring";
  l.SessionID = session;
  l.Window.StartFrame = 100;
  l.Window.PeakFrame = 400;
  l.Window.EndFrame = windowEnd;
  protest::ShotSpec s;
  s.StartFrame = 220;
  s.TargetFrame = 400;
  l.Shots = {s, s};
  // Only the second shot gets lastTarget, so a check that stopped at the first shot would miss it.
  l.Shots[1].TargetFrame = lastTarget;
  return l;
}

TEST(CheckSimMatchesShotList, RefusesOtherSessionAndFramesPastTheEnd) {
  struct Case {
    const char* name;
    kvsdk::InspectPayload sim;
    protest::ShotList list;
    const char* wantError;  // empty: accepted
  };
  // Where the two frame numbers add up to 1000, the last frame is 999: a list reaching 999 is
  // accepted, a target of 1000 is refused, and so is a window end of 1200 though its shots stay
  // within 900. The refused target comes without session ids, so an uncertain verdict does not
  // skip the frame check.
  const Case cases[] = {
      {"same session, frames inside", sim(9001, 9001, "Demo Ring", 0, 1000), planned(9001, 999, 999), ""},
      {"no replay length reported", sim(9001, 9001, "Demo Ring", 0, 0), planned(9001, 5000, 5000), ""},
      {"uncertain session, frames inside", sim(0, 0, "Other Track", 10, 990), planned(9001, 900, 900), ""},
      {"other session", sim(41200, 77123, "Demo Ring", 0, 100000), planned(9001, 900, 900),
       "the simulator shows another replay than the shot list's: Sim has Session #41200 / SubSession #77123 "
       "(Demo Ring) loaded, but selected replay is Session #9001 (Demo Ring); load 1000001_demo.rpy in the "
       "simulator, or plan from the replay it shows"},
      {"shot target past the end", sim(0, 0, "", 300, 700), planned(9001, 900, 1000),
       "the shot list reaches frame 1000 but the replay the simulator shows ends at frame 999; load "
       "1000001_demo.rpy in the simulator, or plan from the replay it shows"},
      {"window end past the end", sim(9001, 0, "", 0, 1000), planned(9001, 1200, 900),
       "the shot list reaches frame 1200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = CheckSimMatchesShotList(c.sim, c.list);
    if (std::string(c.wantError).empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().message;
      continue;
    }
    ASSERT_FALSE(st.has_value());
    // A substring is compared because the last case gives only the start of its message.
    EXPECT_THAT(st.error().message, HasSubstr(c.wantError));
    const auto* kind = base::As<SimReplayMismatchError>(st.error());
    ASSERT_NE(kind, nullptr);
    // A refusal over frames carries "mismatch" too, even when the session ids agreed.
    EXPECT_EQ(kind->Match.Status, "mismatch");
  }
}

}  // namespace
}  // namespace stewdesk::capture

/*
 * Checks the session text by reading it back with the client's own parser, and checks replay
 * loading against a small replay written to a temporary directory. Neither test needs a running
 * simulator or a stored replay file.
 */
#include "tools/kvsim/sim_session.h"

#include <gtest/gtest.h>

#include "internal/kvsdk/session_yaml.h"
#include "tools/rpywriter/rpywriter.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsim {
namespace {

TEST(SessionText, ReadsBackThroughTheClientsScanner) {
  SimSession s = DemoSession();
  // A line break, a colon and quotes are the characters most likely to upset a format with one
  // value per line.
  s.drivers[1].userName = "Line\nBreak: \"quoted\"";
  std::string text = SessionText(s);
  kvsdk::SessionSummary got = kvsdk::ParseSessionYAML(text);
  EXPECT_EQ(got.TrackDisplayName, s.trackDisplayName);
  EXPECT_EQ(got.SessionID, s.sessionID);
  EXPECT_EQ(got.SubSessionID, s.subSessionID);
  ASSERT_EQ(got.CameraGroups.size(), StandInCameraGroups().size());  // nested cameras add none
  EXPECT_EQ(got.CameraGroups[2].GroupName, "Far Chase");
  ASSERT_EQ(got.Drivers.size(), 4u);
  EXPECT_TRUE(got.Drivers[0].IsPaceCar);
  EXPECT_EQ(got.Drivers[1].CarNumber, "07");
  // The line break has become one space; the colon and quotes are unchanged.
  EXPECT_EQ(got.Drivers[1].UserName, "Line Break: \"quoted\"");  // one line, kept whole
  EXPECT_TRUE(kvsdk::ExtractCarSetupYAML(text).starts_with("CarSetup:\n"));
}

TEST(SessionFromReplay, TakesSessionTrackDriversAndLength) {
  testsupport::TempDir dir;
  rpywriter::Scenario sc;
  sc.Cars = 3;
  sc.Seconds = 5;
  sc.SessionID = 987654;
  // Adds the roster entry that SessionFromReplay must leave out.
  sc.Spectator = true;
  auto path = rpywriter::WriteReplayInto(dir.str(), sc);
  ASSERT_TRUE(path) << path.error().message;
  auto s = SessionFromReplay(*path);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->sessionID, 987654);
  EXPECT_EQ(s->trackDisplayName, sc.Track);
  // 5 seconds at 60 frames a second.
  EXPECT_EQ(s->frameCount, 300);
  ASSERT_EQ(s->drivers.size(), 4u);  // pace car and three cars, no spectator
  EXPECT_TRUE(s->drivers[0].isPaceCar);
  EXPECT_EQ(s->drivers[1].carIdx, 1);

  // A missing file must come back as an error, not as an empty session.
  EXPECT_FALSE(SessionFromReplay((dir / "missing.rpy").string()));
}

}  // namespace
}  // namespace stewdesk::kvsim

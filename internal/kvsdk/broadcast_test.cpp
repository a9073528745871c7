// The five commands as datagrams on the broadcast socket.
#include "internal/kvsdk/broadcast.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "internal/kvsdk/sim_client.h"
#include "tools/kvsim/telemetry_writer.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsdk {
namespace {

// Gives each test its own folder with a telemetry image and a broadcast socket path, both handed
// over through environment variables set before a client starts. A test that reads datagrams calls
// listen() first, then sends commands through a SimClient and compares what receive() returns with
// parameters worked out by hand. The tests without a listener cover a broadcast that nobody
// receives and commands that are refused.
class BroadcastSocket : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("STEWDESK_KVSDK_SHM", (dir_ / "telemetry").c_str(), 1);
    ::setenv("STEWDESK_KVSDK_BROADCAST", sockPath().c_str(), 1);
    testsupport::WriteTestFile(dir_ / "telemetry", kvsim::BuildImage("", {}));
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    ::unsetenv("STEWDESK_KVSDK_SHM");
    ::unsetenv("STEWDESK_KVSDK_BROADCAST");
  }
  std::string sockPath() const { return (dir_ / "bc").string(); }

  void listen() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sockPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A missing datagram makes recv fail after two seconds, so the test fails on the size instead
    // of hanging.
    timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  // The two little-endian parameters of the next datagram.
  std::pair<uint32_t, uint32_t> receive() {
    // Larger than the eight bytes expected, so an overlong datagram shows in n instead of being
    // cut to fit.
    unsigned char buf[16] = {};
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    EXPECT_EQ(n, 8);
    auto le = [&](int at) {
      return uint32_t(buf[at]) | uint32_t(buf[at + 1]) << 8 | uint32_t(buf[at + 2]) << 16 | uint32_t(buf[at + 3]) << 24;
    };
    return {le(0), le(4)};
  }

  testsupport::TempDir dir_;
  int fd_ = -1;
};

TEST_F(BroadcastSocket, CommandsArePackedIntoTheTwoParameters) {
  listen();
  SimClient c;
  ASSERT_TRUE(c.Startup());
  struct Case {
    const char* name;
    std::function<base::Status()> send;
    uint32_t wParam;
    uint32_t lParam;
  };
  // Worked numbers: speed -16 is -16 * 65536 + 3 = -1048573, which as an unsigned 32-bit value is
  // 4293918723. Frame 70000 does not fit 16 bits but passes whole because the third argument is 0.
  const Case cases[] = {
      {"seek to 70000", [&] { return c.ReplaySetPlayPosition(0, 70000); }, 4, 70000},
      {"speed -16", [&] { return c.ReplaySetPlaySpeed(-16, false); }, 4293918723u, 0},
      {"quarter speed", [&] { return c.ReplaySetPlaySpeed(4, true); }, 4 * 65536 + 3, 1},
      {"car 07, group 3", [&] { return c.CamSwitchNum("07", 3, 0); }, 2007 * 65536 + 1, 3},
      {"car 7, group 3", [&] { return c.CamSwitchNum("7", 3, 0); }, 7 * 65536 + 1, 3},
      {"car 02147483647: the low 16 bits of its code", [&] { return c.CamSwitchNum("02147483647", 0, 0); },
       0x0F9F0001u, 0},
      {"camera state 72", [&] { return c.CamSetState(72); }, 72 * 65536 + 2, 0},
      {"position 2, group 4, camera 1", [&] { return c.CamSwitchPos(2, 4, 1); }, 2 * 65536, 65536 + 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.send());
    auto [w, l] = receive();
    EXPECT_EQ(w, k.wParam);
    EXPECT_EQ(l, k.lParam);
  }
}

// listen() is not called, so no socket exists at the path; sendBroadcastMessage counts that as
// success.
TEST_F(BroadcastSocket, NobodyListeningStillSucceeds) {
  SimClient c;
  ASSERT_TRUE(c.Startup());
  EXPECT_TRUE(c.ReplaySetPlaySpeed(1, false));
}

TEST_F(BroadcastSocket, UnregisteredMessageRefusesEveryCommand) {
  SimClient notStarted;
  auto st = notStarted.CamSetState(8);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "KVSDK_BROADCASTMSG not registered");

  // An address too long for a socket cannot be registered.
  ::setenv("STEWDESK_KVSDK_BROADCAST", std::string(200, 'x').c_str(), 1);
  SimClient c;
  ASSERT_TRUE(c.Startup());
  // Id 0 marks the message as not registered. Startup succeeds all the same, so only the commands
  // fail.
  EXPECT_EQ(c.broadcastMsgID(), 0u);
  EXPECT_EQ(c.ReplaySetPlayPosition(0, 1).error().message, "KVSDK_BROADCASTMSG not registered");
}

TEST(UnpackBroadcast, GivesBackWhatPackBroadcastPacked) {
  // The upper half of the first parameter holds -16 as 65520, and reading it as a signed 16-bit
  // value gives -16 again.
  BroadcastParams p = PackBroadcast(kReplaySetPlaySpeed, -16, 1, 0);
  BroadcastCommand c = UnpackBroadcast(p.wParam, p.lParam);
  EXPECT_EQ(c.code, kReplaySetPlaySpeed);
  EXPECT_EQ(c.first, -16);
  EXPECT_EQ(c.Second16(), 1);
  p = PackBroadcast(kCamSwitchPos, 3, 5, 2);
  c = UnpackBroadcast(p.wParam, p.lParam);
  EXPECT_EQ(c.Second16(), 5);
  EXPECT_EQ(c.Third16(), 2);
}

}  // namespace
}  // namespace stewdesk::kvsdk

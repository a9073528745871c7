#include "internal/localui/connection_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "internal/localui/connection_io.h"
#include "tools/testsupport/loopback_connection.h"

namespace stewdesk::localui {
namespace {

using testsupport::LoopbackConnection;

constexpr std::string_view kNextRequest = "GET /api/render HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

void idle(LoopbackConnection&) {}
constexpr auto kIdle = &idle;

TEST(PeerClosedConnection, JudgesTheConnectionByWhatItsNextReadWouldFind) {
  struct Case {
    const char* name;
    void (*client)(LoopbackConnection&);  // what the client does to the connection
    bool closed;
  };
  const Case cases[] = {
      {"open and idle", kIdle, false},
      {"open with a next request waiting", [](LoopbackConnection& c) { testsupport::SendAll(c.client, kNextRequest); },
       false},
      {"sending side shut down", [](LoopbackConnection& c) { testsupport::ShutdownSending(c.client); }, true},
      {"closed", [](LoopbackConnection& c) { testsupport::CloseSocket(c.client); }, true},
      {"reset", [](LoopbackConnection& c) { testsupport::ResetSocket(c.client); }, true},
      {"closed after its bytes were read",
       [](LoopbackConnection& c) {
         testsupport::SendAll(c.client, "x");
         testsupport::CloseSocket(c.client);
         char byte = 0;
         ASSERT_EQ(waitReadable(c.accepted, 10000), WaitResult::ready);
         ASSERT_EQ(receiveSome(c.accepted, &byte, 1), 1);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto conn = testsupport::OpenLoopbackConnection();
    ASSERT_TRUE(conn);
    c.client(*conn);
    // Whatever the client sent (bytes, FIN, RST) has reached our end once
    // the socket is readable; an idle one never becomes readable.
    if (c.client != kIdle) {
      ASSERT_EQ(waitReadable(conn->accepted, 10000), WaitResult::ready);
    }
    EXPECT_EQ(peerClosedConnection(conn->accepted), c.closed);
    // The check takes nothing off the stream: asked again, the same answer.
    EXPECT_EQ(peerClosedConnection(conn->accepted), c.closed);
  }
}

// A client that sent a next request and then went away (the bytes wait
// unread in front of the end of the stream) is gone, not open.
TEST(PeerClosedConnection, SeesTheCloseBehindUnreadBytes) {
  auto conn = testsupport::OpenLoopbackConnection();
  ASSERT_TRUE(conn);
  ASSERT_TRUE(testsupport::SendAll(conn->client, kNextRequest));
  testsupport::CloseSocket(conn->client);
  ASSERT_EQ(waitReadable(conn->accepted, 10000), WaitResult::ready);
  // The end of the stream may reach our side a moment after the bytes.
  for (int i = 0; i < 200 && !peerClosedConnection(conn->accepted); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(peerClosedConnection(conn->accepted));
}

TEST(PeerClosedConnection, LeavesTheNextRequestToTheConnectionLoop) {
  auto conn = testsupport::OpenLoopbackConnection();
  ASSERT_TRUE(conn);
  ASSERT_TRUE(testsupport::SendAll(conn->client, kNextRequest));
  ASSERT_EQ(waitReadable(conn->accepted, 10000), WaitResult::ready);
  ASSERT_FALSE(peerClosedConnection(conn->accepted));
  std::string got(kNextRequest.size(), '\0');
  size_t have = 0;
  while (have < got.size() && waitReadable(conn->accepted, 10000) == WaitResult::ready) {
    int64_t n = receiveSome(conn->accepted, got.data() + have, got.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(got.substr(0, have), kNextRequest);
}

}  // namespace
}  // namespace stewdesk::localui

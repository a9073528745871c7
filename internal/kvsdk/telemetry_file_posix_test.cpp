// The client over a telemetry file named by STEWDESK_KVSDK_SHM, the Linux
// build's stand-in for the named mapping: missing, not a regular file,
// inactive, and bounded by the file's size even when it shrinks.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "internal/kvsdk/telemetry.h"
#include "internal/kvsdk/sim_client.h"
#include "tools/testsupport/test_image.h"
#include "tools/kvsim/telemetry_writer.h"
#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvsdk {
namespace {

using testimage::bytes;
using testimage::kSession;
using testimage::values;

class ClientFile : public testing::Test {
 protected:
  void SetUp() override { testsupport::SetEnv("STEWDESK_KVSDK_SHM", path()); }
  void TearDown() override { testsupport::UnsetEnv("STEWDESK_KVSDK_SHM"); }
  std::string path() const { return (dir_ / "telemetry").string(); }
  testsupport::TempDir dir_;
};

TEST_F(ClientFile, MissingObjectIsNotConnected) {
  SimClient c;
  auto st = c.Startup();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "not connected to Korvane (open failed: no such file or directory). Open Korvane and load a .rpy "
            "replay first");
  EXPECT_EQ(c.Inspect().error().message, "kvsdk not started");
}

TEST_F(ClientFile, SomethingOtherThanARegularFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);  // opening it for reading would wait for a writer
  SimClient c;
  auto st = c.Startup();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "mmap failed: not a regular file");
  EXPECT_EQ(c.Inspect().error().message, "kvsdk not started");
}

TEST_F(ClientFile, InactiveSimLeavesNothingOpen) {
  testsupport::WriteTestFile(path(), kvsim::BuildImage(kSession, values(1), /*connected=*/false));
  SimClient c;
  auto st = c.Startup();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Korvane shared memory exists but sim is not active/connected");
  EXPECT_EQ(c.memSize(), 0u);
  EXPECT_EQ(c.Inspect().error().message, "kvsdk not started");
  c.Shutdown();  // safe again
}

TEST_F(ClientFile, BoundIsTheFileSizeNotTheHeaderClaim) {
  std::string image = kvsim::BuildImage(kSession, values(77));
  kvsim::PutLE32(bytes(image) + kOffSessionInfoLen, 1 << 24);  // claims 16 MiB of text
  testsupport::WriteTestFile(path(), image);
  SimClient c;
  ASSERT_TRUE(c.Startup());
  EXPECT_EQ(c.memSize(), image.size());
  auto p = c.Inspect();
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->ReplayFrameNum, 77);
  EXPECT_EQ(p->SessionID, 5);
  c.Shutdown();
  EXPECT_EQ(c.Inspect().error().message, "kvsdk not started");
}

TEST_F(ClientFile, FileShrunkAfterMappingIsReadOnlyUpToItsNewEnd) {
  std::string image = kvsim::BuildImage(kSession, values(77));
  testsupport::WriteTestFile(path(), image);
  SimClient c;
  ASSERT_TRUE(c.Startup());
  ASSERT_EQ(::truncate(path().c_str(), 64), 0);
  auto p = c.Inspect();  // would fault when reading past the new end
  ASSERT_TRUE(p) << p.error().message;  // the 64 bytes left still hold the status
  EXPECT_EQ(p->ReplayFrameNum, 0);
  EXPECT_EQ(p->TrackDisplayName, "");
}

}  // namespace
}  // namespace stewdesk::kvsdk

// The audit command on inputs only POSIX systems make: special files
// (a FIFO, a device) and a process limited in address space.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

using testsupport::RunProcess;

TEST(AuditCommand, SpecialFilesAreRefused) {
  testsupport::TempDir tmp;
  std::string fifo = (tmp / "fifo.rpy").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // reading it would block for ever
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    auto r = RunProcess({STEWDESK_BINARY, "audit", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: open " + path + ": not a regular file\n");
  }
}

// A replay larger than the memory the process may use: one error line and
// status 1, never an abort. The address space is limited for the child so
// nothing is really allocated; sanitizer builds reserve far more address
// space than any limit leaves, so they skip this.
TEST(AuditCommand, OutOfMemoryIsAnErrorNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits and sanitizers do not mix";
#endif
  testsupport::TempDir tmp;
  const std::filesystem::path big = tmp / "1_big.rpy";
  testsupport::WriteTestFile(big, "YLPR");
  std::filesystem::resize_file(big, 8ull << 30);  // sparse: takes no disk
  auto r = RunProcess({"/bin/sh", "-c", "ulimit -v 1048576 && exec \"$0\" audit \"$1\"", STEWDESK_BINARY,
                       big.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: read " + big.string() + ": out of memory for a replay of 8589934592 bytes\n");
}

}  // namespace
}  // namespace stewdesk::cmd

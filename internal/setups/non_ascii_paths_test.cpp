// The setups folder under a folder named outside ASCII (a Windows user
// named "José"): install, scan and read work there, and the paths they
// return are the UTF-8 text of the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/sha256.h"
#include "internal/base/u8path.h"
#include "internal/setups/internal.h"
#include "internal/setups/setups.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/non_ascii.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::setups {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTestFile;

TEST(NonASCIIPaths, InstallScanAndReadInTheFolder) {
  const std::string first(20, 'a'), second(24, 'b');
  for (const char* name : testsupport::kNonASCIIFolderNames) {
    SCOPED_TRACE(name);
    testsupport::TempDir tmp;
    const std::string root = base::PathToUTF8(tmp.path() / base::PathFromUTF8(name) / "setups");

    auto installed = SafeInstallSetup(root, "ferrari", "Shared", "race.sto", first, base::Sha256Hex(first));
    ASSERT_TRUE(installed) << installed.error().message;
    const fs::path dest = fs::canonical(base::PathFromUTF8(root)) / "ferrari" / "Shared" / "race.sto";
    EXPECT_EQ(installed->InstalledPath, base::PathToUTF8(dest));
    EXPECT_NE(installed->InstalledPath.find(name), std::string::npos);
    EXPECT_EQ(ReadTestFile(dest), first);

    // A replacement keeps the old file beside it, named from the same text.
    testsupport::FakeClock clock;
    InstallOps ops = defaultInstallOps();
    ops.clock = &clock;
    auto replaced = safeInstallSetupWith(ops, root, "ferrari", "Shared", "race.sto", second, base::Sha256Hex(second));
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(replaced->BackupPath, installed->InstalledPath + ".bak.1767225600000000000");
    EXPECT_EQ(ReadTestFile(base::PathFromUTF8(replaced->BackupPath)), first);
    EXPECT_EQ(ReadTestFile(dest), second);

    auto list = ScanLocalSetups(root);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].RelPath, "ferrari/Shared/race.sto");
    EXPECT_EQ((*list)[0].SHA256, base::Sha256Hex(second));

    auto read = ReadLocalSetupBytes(root, "ferrari/Shared/race.sto");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->Bytes, second);

    // A missing file is named in the error with the folder as given.
    auto missing = ReadLocalSetupBytes(root, "ferrari/gone.sto");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find(name), std::string::npos) << missing.error().message;
  }
}

}  // namespace
}  // namespace stewdesk::setups

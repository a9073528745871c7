// The Documents folder is the known folder, wherever the user (or OneDrive)
// moved it; the profile's "Documents" only when the known folder cannot be
// read.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "internal/base/os.h"
#include "internal/base/wide_text.h"
#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::optional<std::wstring> readPersonal() {
  wchar_t buf[32768];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                   RRF_NOEXPAND, nullptr, buf, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buf);
}

void writePersonal(const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Personal", REG_EXPAND_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Points the user's Documents elsewhere for the test and puts it back after.
class RedirectedDocuments : public testing::Test {
 protected:
  void SetUp() override { saved_ = readPersonal(); }
  void TearDown() override {
    if (saved_) writePersonal(*saved_);
    else RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Personal");
  }
  std::optional<std::wstring> saved_;
};

// OneDrive registers the moved folder under a variable of its own; the one
// here is set in this process only, so other programs of the prefix,
// running meanwhile, keep reading their usual Documents.
TEST_F(RedirectedDocuments, DocumentsFollowTheKnownFolder) {
  testsupport::TempDir moved("stewdesk-onedrive");
  const std::string docs = (moved / "OneDrive" / "Dokumente").string();
  std::filesystem::create_directories(moved / "OneDrive" / "Dokumente");
  testsupport::SetEnv("StewdeskTestOneDrive", (moved / "OneDrive").string());
  writePersonal(L"%StewdeskTestOneDrive%\\Dokumente");
  EXPECT_EQ(UserDocumentsDir(), docs);
  EXPECT_NE(UserDocumentsDir(), UserHomeDir() + "\\Documents");
  testsupport::UnsetEnv("StewdeskTestOneDrive");
  // Where the variable is unknown the folder cannot be told: the profile's.
  EXPECT_EQ(UserDocumentsDir(), UserHomeDir() + "\\Documents");
}

}  // namespace
}  // namespace stewdesk::base

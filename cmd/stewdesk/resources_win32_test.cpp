// stewdesk.exe carries its application manifest (UTF-8 code page, long
// paths, the supported Windows versions), its version and an icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/wide_text.h"

namespace stewdesk::cmd {
namespace {

// Maps the built program as data for each test, so its resources can be read without running it.
// SetUp opens the module, resource() copies single entries out of it, and TearDown releases it.
class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(base::WidenUTF8(STEWDESK_BINARY).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // type 24 is RT_MANIFEST, 14 RT_GROUP_ICON.
  std::string resource(LPCWSTR type, LPCWSTR name) {
    // FindResourceW takes the name before the type, the reverse of this helper's order.
    HRSRC r = FindResourceW(module_, name, type);
    if (r == nullptr) return "";
    HGLOBAL g = LoadResource(module_, r);
    const char* data = static_cast<const char*>(LockResource(g));
    // The size is passed because resource bytes carry no promised terminator and may contain
    // zeros; the copy stays valid after FreeLibrary.
    return data ? std::string(data, SizeofResource(module_, r)) : "";
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, ManifestVersionAndIcon) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);

  EXPECT_FALSE(resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1)).empty());

  const std::wstring path = base::WidenUTF8(STEWDESK_BINARY);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  wchar_t* text = nullptr;
  UINT len = 0;
  // The query returns a pointer into info, so the buffer must outlive text and fixed.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&text),
                             &len));
  // For a string value len counts the terminating null, which is dropped before comparing.
  EXPECT_EQ(base::NarrowUTF16(std::wstring(text, len > 0 ? len - 1 : 0)), STEWDESK_VERSION);
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // Each DWORD packs two 16-bit parts: 1.2.3 is stored as MS 0x00010002 and LS 0x00030000. The
  // fourth part, LOWORD of LS, is not compared.
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, STEWDESK_VERSION);
}

}  // namespace
}  // namespace stewdesk::cmd

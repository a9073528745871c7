/*
 * Runs the import on small bundles in temporary folders and compares the resulting file list.
 * Links are created with an error_code that is not checked, and the expectations are chosen to
 * hold whether or not the platform made them. The cases cover a link inside a sub-folder, a
 * sub-folder that is a link, and a manifest that is a link.
 */
#include "internal/packager/bundle_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::packager {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

TEST(BundleImport, CopiesRegularFilesAndSkipsLinks) {
  testsupport::TempDir tmp;
  const fs::path b = tmp / "bundle", d = tmp / "pkg";
  WriteTestFile(b / "manifest.json", R"({"clip_count":2,"capture_backend":"x11grab"})");
  WriteTestFile(b / "clips" / "clip_01_a.mp4", "a");
  WriteTestFile(b / "screenshots" / "s1.jpg", "s");
  WriteTestFile(b / "mashup.mp4", "m");
  WriteTestFile(tmp / "private.txt", "p");
  std::error_code noLinks;  // MinGW on Windows makes no links: then the bundle simply has none
  fs::create_symlink(tmp / "private.txt", b / "clips" / "clip_02_link.mp4", noLinks);
  // A folder inside clips must be neither copied nor reported as an error.
  fs::create_directory(b / "clips" / "nested");
  fs::create_directory(d);
  auto m = importCaptureBundle(b.string(), d.string());
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->ClipCount, 2);
  EXPECT_EQ(listRelativeFiles(d.string()),
            (std::vector<std::string>{"clips/clip_01_a.mp4", "manifest.json", "mashup.mp4", "screenshots/s1.jpg"}));
  // Compares raw text, since the import promises unchanged bytes and not just an equal manifest.
  EXPECT_EQ(testsupport::ReadTestFile(d / "manifest.json"), R"({"clip_count":2,"capture_backend":"x11grab"})");

  // A clips folder that is itself a link to a folder elsewhere imports nothing of it.
  const fs::path linked = tmp / "linked", d2 = tmp / "pkg2";
  WriteTestFile(linked / "manifest.json", "{}");
  WriteTestFile(tmp / "elsewhere" / "private.mp4", "p");
  fs::create_directory_symlink(tmp / "elsewhere", linked / "clips", noLinks);
  fs::create_directory(d2);
  // Succeeds although clips is skipped and the mashup is absent: only the manifest is required,
  // and "{}" is enough to parse.
  ASSERT_TRUE(importCaptureBundle(linked.string(), d2.string()));
  EXPECT_EQ(listRelativeFiles(d2.string()), (std::vector<std::string>{"manifest.json"}));

  // A manifest that is a link is no manifest.
  testsupport::TempDir tmp2;
  WriteTestFile(tmp2 / "real.json", "{}");
  fs::create_directories(tmp2 / "b");
  fs::create_symlink(tmp2 / "real.json", tmp2 / "b" / "manifest.json", noLinks);
  // One folder can serve as source and target here because the import is refused before it writes.
  // Where the link could not be made, the manifest is simply absent and the message is the same.
  auto bad = importCaptureBundle((tmp2 / "b").string(), (tmp2 / "b").string());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "missing valid manifest.json in capture bundle");
}

}  // namespace
}  // namespace stewdesk::packager

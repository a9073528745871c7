/*
 * Runs the path helpers over a table of relative paths, and the folder walk over small files
 * written into a temporary folder. The table test checks cleaning, scratch detection,
 * uploadability, kind and content type in one loop. The folder tests then compare sums, order and
 * printed JSON with literal values, so a renamed key or a changed message shows up here. File
 * contents are mere filler: their lengths are what the sums are built from.
 */
#include "internal/uploader/package_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::uploader {
namespace {

using testsupport::TempDir;
using testsupport::WriteTestFile;

TEST(PackagePaths, CleanScratchUploadableKindAndType) {
  struct Case {
    std::string rel;
    std::string cleaned;
    bool ok, scratch, uploadable;
    std::string kind, type;
  };
  // The extension alone does not decide the kind: an .mp4 is a clip under clips/, a mashup when
  // named mashup.mp4 and metadata under extra/, while its type stays video/mp4. A refused path
  // still comes back as text beside the false, as "a/../b.json" shows.
  const Case cases[] = {
      {"clips/01.MP4", "clips/01.MP4", true, false, true, "clip", "video/mp4"},
      {" .\\clips\\a.mp4 ", "clips/a.mp4", true, false, true, "clip", "video/mp4"},
      {"mashup.mp4", "mashup.mp4", true, false, true, "mashup", "video/mp4"},
      {"extra/other.mp4", "extra/other.mp4", true, false, true, "metadata", "video/mp4"},
      {"screenshots/s.JPEG", "screenshots/s.JPEG", true, false, true, "keyframe", "image/jpeg"},
      {"dossier.md", "dossier.md", true, false, true, "dossier", "text/markdown; charset=utf-8"},
      {"telemetry.csv", "telemetry.csv", true, false, true, "telemetry", "text/csv; charset=utf-8"},
      {"protest.json", "protest.json", true, false, true, "metadata", "application/json"},
      {"concat.txt", "concat.txt", true, true, false, "metadata", "application/octet-stream"},
      {".local_meta.json", ".local_meta.json", true, true, false, "metadata", "application/json"},
      {"a/.hidden/x.png", "a/.hidden/x.png", true, true, false, "keyframe", "image/png"},
      {"notes.txt", "notes.txt", true, false, false, "metadata", "application/octet-stream"},
      {"/abs.json", "/abs.json", false, false, false, "metadata", "application/json"},
      {"a//b.json", "a//b.json", false, false, false, "metadata", "application/json"},
      {"a/../b.json", "a/../b.json", false, false, false, "metadata", "application/json"},
      {"", "", false, false, false, "metadata", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    auto [cleaned, ok] = cleanRelPath(c.rel);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(ok, c.ok);
    // Both checks get the raw path, blanks and backslashes included, so " .\clips\a.mp4 " has to
    // pass as uploadable without being cleaned first.
    EXPECT_EQ(isPackageScratchFile(c.rel), c.scratch);
    EXPECT_EQ(isUploadableAsset(c.rel), c.uploadable);
    // Kind and type get the cleaned path instead.
    EXPECT_EQ(assetKindForRel(c.cleaned), c.kind);
    EXPECT_EQ(guessContentType(c.cleaned), c.type);
  }
}

TEST(InspectPackageFiles, SumsByKindAndSortsByPath) {
  TempDir dir;
  WriteTestFile(dir / "protest.json", "{}");
  // Written before 01.mp4, so the sorted order expected below differs from the order of creation.
  WriteTestFile(dir / "clips" / "02.mp4", std::string(20, 'b'));
  WriteTestFile(dir / "clips" / "01.mp4", std::string(10, 'a'));
  WriteTestFile(dir / "mashup.mp4", std::string(30, 'm'));
  WriteTestFile(dir / "screenshots" / "s.png", std::string(5, 'p'));
  WriteTestFile(dir / "other.mp4", std::string(7, 'o'));
  WriteTestFile(dir / "concat.txt", "scratch");
  WriteTestFile(dir / ".local_meta.json", "{}");
  // The link's name ends in an allowed extension, so only its being a link can keep it out of the
  // sums.
  std::filesystem::create_symlink("/etc/passwd", dir / "link.json");

  auto sum = InspectPackageFiles(dir.str());
  ASSERT_TRUE(sum) << sum.error().message;
  // 2 + 20 + 10 + 30 + 5 + 7 = 74; the scratch files and the link add nothing.
  EXPECT_EQ(sum->TotalUploadBytes, 74);
  EXPECT_EQ(sum->ClipsBytes, 30);
  EXPECT_EQ(sum->MashupBytes, 30);
  EXPECT_EQ(sum->ScreenshotsBytes, 5);
  // protest.json (2) and the video outside clips/ (7).
  EXPECT_EQ(sum->OtherBytes, 9);
  EXPECT_EQ(sum->MaxSingleFileBytes, 30);
  std::vector<std::string> paths;
  for (const auto& f : sum->Files) paths.push_back(f.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"clips/01.mp4", "clips/02.mp4", "mashup.mp4", "other.mp4",
                                             "protest.json", "screenshots/s.png"}));
  EXPECT_EQ(ToJson(sum->Files[0]).Dump(false),
            R"({"path":"clips/01.mp4","size_bytes":10,"kind":"clip","exceeds_single_limit":false})");
}

TEST(InspectPackageFiles, EmptyUnsupportedAndMissing) {
  TempDir dir;
  WriteTestFile(dir / "concat.txt", "x");
  WriteTestFile(dir / ".local_meta.json", "{}");
  auto sum = InspectPackageFiles(dir.str());
  ASSERT_TRUE(sum);
  // With scratch files alone the walk succeeds with zero sums; the empty file list prints as null,
  // not [], and the oversize list has no key.
  EXPECT_EQ(ToJson(*sum).Dump(false),
            R"({"total_upload_bytes":0,"clips_bytes":0,"mashup_bytes":0,"screenshots_bytes":0,"other_bytes":0,)"
            R"("max_single_file_bytes":0,"files":null})");

  // The quotes in the name check that the message escapes them.
  WriteTestFile(dir / "notes \"1\".txt", "x");
  auto bad = InspectPackageFiles(dir.str());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "unsupported package file \"notes \\\"1\\\".txt\" (allowed: .mp4, .png, .jpg, .jpeg, .md, .csv, .json)");

  EXPECT_FALSE(InspectPackageFiles((dir / "missing").string()));
}

}  // namespace
}  // namespace stewdesk::uploader

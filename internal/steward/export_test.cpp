// The export archive, read back with libzip: its files, their digests in
// report.txt, and what it never holds.
#include "internal/steward/export.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <zip.h>

#include "internal/base/sha256.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/platform.h"
#include "tools/testsupport/test_package.h"

namespace stewdesk::steward {
namespace {

namespace fs = std::filesystem;

// Every file entry of the archive by name (folders left out).
std::map<std::string, std::string> readArchive(const fs::path& file) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(file.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(z, nullptr) << "zip error " << err;
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string name = st.name;
    if (name.ends_with("/")) continue;
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    out[name] = data;
  }
  zip_close(z);
  return out;
}

PackageContents readTestPackage(const fs::path& dir) {
  auto pc = ReadPackage(dir.string());
  EXPECT_TRUE(pc.has_value());
  return pc ? *pc : PackageContents{};
}

TEST(Export, ArchiveHoldsThePackageWithDigestsAndNoNames) {
  testsupport::TempDir tmp;
  const fs::path dir = testsupport::WriteTestPackage(tmp / "pkg_0000000000aa");
  const PackageContents pc = readTestPackage(dir);
  const CheckReport report = RunChecks(*FindProfile(BuiltinProfiles(), "standard"), pc.Facts, testsupport::FakeClock::kStart);
  const fs::path out = tmp / "forms" / "protest.zip";
  auto entries = WriteExport(pc, report, out.string());
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  EXPECT_EQ(testsupport::EntryCount(tmp / "forms"), 1u);  // no temporary file left

  const auto files = readArchive(out);
  std::vector<std::string> names;
  for (const auto& [name, data] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "clips/clip_01_focal_far_chase.mp4", "clips/clip_02_focal_cockpit.mp4",
                       "clips/clip_03_protester_cockpit.mp4", "clips/clip_04_overhead_chopper.mp4", "dossier.md",
                       "mashup.mp4", "report.txt", "screenshots/shot_01_focal_far_chase_1.jpg",
                       "screenshots/shot_02_focal_cockpit_1.jpg", "screenshots/shot_03_protester_cockpit_1.jpg",
                       "screenshots/shot_04_overhead_chopper_1.jpg", "telemetry.csv"}));
  // Every other file's digest as sha256sum prints it, and each matches.
  const std::string& text = files.at("report.txt");
  for (const auto& [name, data] : files) {
    if (name == "report.txt") continue;
    EXPECT_NE(text.find(base::Sha256Hex(data) + "  " + name + "\n"), std::string::npos) << name;
    EXPECT_EQ(data, testsupport::ReadTestFile(dir / name)) << name;
  }
  EXPECT_EQ(entries->back().Name, "report.txt");
  EXPECT_EQ(entries->back().Sha256, base::Sha256Hex(text));
  for (const char* want : {"Track: Harbour Point\\full circuit\n", "Session id: 51234567\n",
                           "Incident time: 1:40.00 into the replay (frame 6000)", "Cars involved: #40 (accused), #682 (protester)\n",
                           "Violation: Unsafe Rejoin\n", "- Accused Cockpit (car #40, Cockpit): 20.0 s\n",
                           "Steward check (profile standard): all checks passed\n",
                           "PASS integrity: all 4 clips and 4 stills are in the package\n"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  // The narrative as the dossier has it, with the name that slipped by
  // turned into the car's number.
  EXPECT_NE(text.find("Narrative: Car #40 rejoined across the racing line in turn 3 and Car #40 hit my left rear\n"),
            std::string::npos)
      << text;
  for (const auto& [name, data] : files) {
    EXPECT_EQ(name.find("protest.json"), std::string::npos);
    if (name.ends_with(".txt")) {
      EXPECT_EQ(data.find(testsupport::kTestAccusedName), std::string::npos);
      EXPECT_EQ(data.find(testsupport::kTestProtesterName), std::string::npos);
    }
  }
}

TEST(Export, RefusalsLeaveNothingBehind) {
  testsupport::TempDir tmp;
  const fs::path dir = testsupport::WriteTestPackage(tmp / "pkg_0000000000aa");
  const PackageContents pc = readTestPackage(dir);
  const CheckReport report = RunChecks(*FindProfile(BuiltinProfiles(), "standard"), pc.Facts, testsupport::FakeClock::kStart);

  auto inside = WriteExport(pc, report, (dir / "clips" / "x.zip").string());
  ASSERT_FALSE(inside.has_value());
  EXPECT_EQ(inside.error().message, "the archive cannot be written inside the package folder: choose another --out");
  // Named through a link to the package folder, in folders not made yet.
  if (testsupport::MakeFolderLink(dir, tmp / "alias")) {
    auto linked = WriteExport(pc, report, (tmp / "alias" / "new" / "x.zip").string());
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().message, inside.error().message);
    EXPECT_FALSE(fs::exists(dir / "new"));
    fs::remove(tmp / "alias");
  }

  // A file the manifest does not name is missing from the package: the
  // archive is not written, and an older one at that name stays.
  fs::remove(dir / "mashup.mp4");
  testsupport::WriteTestFile(tmp / "old.zip", "older archive");
  auto missing = WriteExport(readTestPackage(dir), report, (tmp / "old.zip").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "mashup.mp4 is missing or not a regular file of the package");
  EXPECT_EQ(testsupport::ReadTestFile(tmp / "old.zip"), "older archive");
  EXPECT_EQ(testsupport::EntryCount(tmp.path()), 2u);  // the package and old.zip: no partial file
}

}  // namespace
}  // namespace stewdesk::steward

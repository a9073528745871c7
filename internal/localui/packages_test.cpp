/*
 * Exercises the package operations on a real folder tree in a temporary directory, since links,
 * missing files and deletion are what they must get right. Each test builds its own
 * PackagesFixture, so a deletion in one cannot affect another. Answers are read in two ways:
 * parsed for single fields, or as raw text where key order or escaping matters. Cases that need a
 * symbolic link are skipped where the fixture could not make one. The deletion test also drives a
 * SubmitState, because a running submission blocks deletion.
 */
#include "internal/localui/packages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

// out/ with two packages, a folder without protest.json, a link to a
// package elsewhere, and a secret file beside out/.
struct PackagesFixture {
  // Members are initialised in the order they are declared: out is built from tmp and outDir from
  // out, so this order must stay.
  testsupport::TempDir tmp;
  fs::path out = tmp / "out";
  std::string outDir = out.string();
  bool haveLinks = false;  // MinGW on Windows cannot make links: the link cases are left out there

  // The creation dates are a day apart and decide the listing order. The package outside is dated
  // later than both, so it would head the list if the link to it were followed.
  PackagesFixture() {
    writePackage(out / "pkg_old", "pkg_old", "2026-12-30T10:00:00Z");
    writePackage(out / "pkg_new", "pkg_new", "2026-12-31T10:00:00Z");
    // The clip's 1000 bytes are the lower bound that the listing test expects for the package's
    // upload size.
    WriteTestFile(out / "pkg_new" / "clips" / "clip_01_a.mp4", std::string(1000, 'v'));
    WriteTestFile(out / "pkg_new" / "dossier.md", "# Dossier\n");
    WriteTestFile(out / "pkg_new" / "manifest.json", R"({"clip_count":1,"note":"<b>"})");
    WriteTestFile(out / "pkg_new" / ".local_meta.json", R"({"replay_path":"/r/1.rpy"})");
    fs::create_directories(out / "no_record");
    writePackage(tmp / "elsewhere", "pkg_elsewhere", "2027-01-01T00:00:00Z");
    // Links pointing out.
    std::error_code noLinks;
    // The error_code overload reports failure without throwing, so the fixture still gets built
    // where links are not available. This first link alone sets haveLinks; the later two reuse the
    // code without a check.
    fs::create_directory_symlink(tmp / "elsewhere", out / "pkg_link", noLinks);
    haveLinks = !noLinks;
    WriteTestFile(tmp / "secret.txt", "secret");
    fs::create_symlink(tmp / "secret.txt", out / "pkg_new" / "leak.json", noLinks);
    fs::create_directory_symlink(tmp / "elsewhere", out / "pkg_new" / "clips" / "outside", noLinks);
  }

  // Writes the record that makes a folder count as a package.
  static void writePackage(const fs::path& dir, const std::string& id, const std::string& created) {
    WriteTestFile(dir / "protest.json",
                  nlohmann::json{{"id", id}, {"status", "draft"}, {"created_at", created}}.dump());
  }
  // Goes through the serialised text, so tests see what a client would. nlohmann::json sorts
  // object keys, so the original key order is lost here.
  static nlohmann::json parse(const base::Json& j) { return nlohmann::json::parse(j.Dump(false)); }
};

TEST(Packages, IdsAreConfinedToTheOutputFolder) {
  PackagesFixture f;
  struct Case {
    const char* id;
    const char* error;  // "" when accepted
  };
  // The link passes at this stage because safePkgDir looks only at the id's form and at whether a
  // "protest.json" entry is there. "pkg..x" climbs nowhere but is still refused, as ".." may not
  // occur anywhere in an id. "no_record" exists as a folder and fails for want of the record.
  for (const Case& c : {Case{"pkg_new", ""}, Case{"pkg_link", ""}, Case{"", "invalid package id"},
                        Case{".", "invalid package id"}, Case{"..", "invalid package id"},
                        Case{"a/b", "invalid package id"}, Case{"..\\out", "invalid package id"},
                        Case{"pkg..x", "invalid package id"}, Case{"C:", "invalid package id"}, Case{"no_record", "package not found"},
                        Case{"missing", "package not found"}}) {
    // The string_view makes this a comparison of text; two const char pointers would compare
    // addresses.
    if (!f.haveLinks && std::string_view(c.id) == "pkg_link") continue;
    auto dir = safePkgDir(f.outDir, c.id);
    if (!*c.error) {
      EXPECT_TRUE(dir) << c.id;
    } else {
      ASSERT_FALSE(dir) << c.id;
      EXPECT_EQ(dir.error().message, c.error) << c.id;
    }
  }

  // What is read, prechecked or submitted must lie inside the output
  // folder: a package folder that is a link to elsewhere is refused.
  struct Inside {
    const char* id;
    int status;  // 0 when accepted
    const char* error;
  };
  // A failure of the id check gives 404 even when the id is malformed, as for "..". The 403 is
  // kept for a folder that exists but resolves elsewhere.
  for (const Inside& c : {Inside{"pkg_new", 0, ""}, Inside{"pkg_link", 403, "invalid package directory"},
                          Inside{"..", 404, "invalid package id"}, Inside{"missing", 404, "package not found"}}) {
    if (!f.haveLinks && std::string_view(c.id) == "pkg_link") continue;
    auto dir = packageDirInside(f.outDir, c.id);
    if (!c.status) {
      // The expected value is the plain joined path. On a refusal value() throws, which fails the
      // test.
      EXPECT_EQ(dir.value(), (f.out / c.id).string());
    } else {
      // ASSERT leaves the test here, because error() must not be called on an expected that holds
      // a value.
      ASSERT_FALSE(dir) << c.id;
      EXPECT_EQ(dir.error().Status, c.status) << c.id;
      EXPECT_EQ(PackagesFixture::parse(dir.error().Body)["error"], c.error) << c.id;
    }
  }
}

TEST(Packages, ListsRealFoldersNewestFirst) {
  PackagesFixture f;
  auto j = PackagesFixture::parse(listPackages(f.outDir));
  ASSERT_EQ(j["packages"].size(), 2u);  // the linked package and the folder without a record are left out
  EXPECT_EQ(j["packages"][0]["id"], "pkg_new");
  EXPECT_EQ(j["packages"][1]["id"], "pkg_old");
  EXPECT_EQ(j["package_sizes"]["pkg_new"]["has_oversize"], false);
  EXPECT_GE(j["package_sizes"]["pkg_new"]["total_upload_bytes"].get<int64_t>(), 1000);

  // No output folder: an empty list; a folder without packages: null.
  auto missing = PackagesFixture::parse(listPackages((f.tmp / "none").string()));
  // The keys stand in nlohmann's sorted order, "_" before "s", which says nothing about the order
  // listPackages writes.
  EXPECT_EQ(missing.dump(), R"({"package_sizes":{},"packages":[]})");
  fs::create_directories(f.tmp / "empty_out" / "no_record");
  auto none = PackagesFixture::parse(listPackages((f.tmp / "empty_out").string()));
  EXPECT_EQ(none.dump(), R"({"package_sizes":{},"packages":null})");
}

TEST(Packages, DetailReadsTheOptionalFiles) {
  PackagesFixture f;
  base::Json d = packageDetail((f.out / "pkg_new").string());
  auto j = PackagesFixture::parse(d);
  EXPECT_EQ(j["package"]["id"], "pkg_new");
  EXPECT_EQ(j["replay_path"], "/r/1.rpy");
  EXPECT_EQ(j["manifest"]["clip_count"], 1);
  // Looks at the raw text, since parsing would turn the escapes back into "<b>" and hide the
  // difference.
  EXPECT_THAT(d.Dump(false), testing::HasSubstr("\\u003cb\\u003e"));  // the answer's escaping holds
  EXPECT_TRUE(j["ai_precheck"].is_null());
  EXPECT_EQ(j["dossier_md"], "# Dossier\n");
  // Entries are relative to the package and use forward slashes. Contains is enough here, as the
  // folder holds other files too.
  EXPECT_THAT(j["files"].get<std::vector<std::string>>(), testing::Contains("clips/clip_01_a.mp4"));
}

TEST(Packages, FileRouteServesOnlyRegularFilesInsideThePackage) {
  PackagesFixture f;
  WriteTestFile(f.out / "pkg_new" / "screenshots" / "s.jpg", "jpg");
  struct Case {
    const char* id;
    const char* rel;
    int status;
    const char* text;
    bool throughALink = false;
  };
  for (const Case& c : {
           // The form of the path is judged before the disk is consulted: "clips/../../secret.txt"
           // leads to out/secret.txt, which does not exist, yet the answer is 400 and not 404.
           // With id ".." the file does exist beside out/, so the refusal rests on the id alone.
           Case{"pkg_new", "clips/clip_01_a.mp4", 200, ""},
           Case{"pkg_new", "screenshots/./s.jpg", 200, ""},
           Case{"pkg_new", "../pkg_old/protest.json", 400, "invalid path"},
           Case{"pkg_new", "clips/../../secret.txt", 400, "invalid path"},
           Case{"pkg_new", "/etc/passwd", 400, "invalid path"},  // on Windows: rooted, not absolute
           Case{"pkg_new", ".", 400, "invalid path"},
           Case{"pkg_new", "leak.json", 403, "forbidden path", true},               // link to a file outside
           Case{"pkg_new", "clips/outside/protest.json", 403, "forbidden path", true},  // link to a folder outside
           Case{"pkg_link", "protest.json", 403, "forbidden path", true},           // the package folder is a link
           Case{"pkg_new", "clips", 404, "404 page not found"},
           Case{"pkg_new", "nothing.mp4", 404, "404 page not found"},
           Case{"..", "secret.txt", 404, "404 page not found"},
       }) {
    if (c.throughALink && !f.haveLinks) continue;
    PackageFileTarget t = resolvePackageFile(f.outDir, c.id, c.rel);
    EXPECT_EQ(t.Status, c.status) << c.id << " " << c.rel;
    EXPECT_EQ(t.Text, c.text) << c.id << " " << c.rel;
    if (c.status == 200) {
      EXPECT_TRUE(fs::is_regular_file(t.Path)) << c.rel;
    }
  }
}

TEST(Packages, DeleteRemovesOnlyARealPackageFolder) {
  PackagesFixture f;
  SubmitState submits;
  // Begin marks the package as being submitted, and until End the deletion must answer 409 and
  // leave the folder in place.
  ASSERT_TRUE(submits.Begin("pkg_old"));
  Reply busy = deletePackage(f.outDir, "pkg_old", submits);
  EXPECT_EQ(busy.Status, 409);
  EXPECT_TRUE(fs::exists(f.out / "pkg_old"));
  submits.End("pkg_old");

  if (f.haveLinks) {
    // The refusal must also leave the link's target untouched, so the record behind it is checked
    // afterwards.
    Reply link = deletePackage(f.outDir, "pkg_link", submits);
    EXPECT_EQ(link.Status, 403);
    EXPECT_EQ(PackagesFixture::parse(link.Body)["error"], "invalid package directory");
    EXPECT_TRUE(fs::exists(f.tmp / "elsewhere" / "protest.json"));
  }

  EXPECT_EQ(deletePackage(f.outDir, "..", submits).Status, 404);
  EXPECT_EQ(deletePackage(f.outDir, "no_record", submits).Status, 404);

  // Leaves a finished submission behind: End lifts the block on deletion, while the stored "done"
  // progress remains for the deletion to clear.
  ASSERT_TRUE(submits.Begin("pkg_new"));
  submits.Store("pkg_new", uploader::UploadProgress{"done"});
  submits.End("pkg_new");
  Reply ok = deletePackage(f.outDir, "pkg_new", submits);
  ASSERT_EQ(ok.Status, 200);
  // Compared as raw text, so the order of the two keys is part of the expectation.
  EXPECT_EQ(ok.Body.Dump(false), R"({"ok":true,"deleted_id":"pkg_new"})");
  EXPECT_FALSE(fs::exists(f.out / "pkg_new"));
  EXPECT_TRUE(fs::exists(f.tmp / "secret.txt"));  // links inside were removed, not followed
  EXPECT_TRUE(fs::exists(f.tmp / "elsewhere" / "protest.json"));
  // "idle" and not "done" shows that deletion dropped the stored progress along with the folder.
  EXPECT_EQ(submits.Get("pkg_new").Phase, "idle");
}

}  // namespace
}  // namespace stewdesk::localui

/*
 * Builds a small folder tree on disk and checks path confinement against it: resolving names to
 * real paths, judging whether a target lies inside a folder, and seeing links as links. Each test
 * that needs real files makes its own Tree, then walks a table of cases joined to the temporary
 * root. Cases that depend on links are passed over when the tree could not make them, and cases in
 * another letter case are added only where file names ignore case. The last test touches no files
 * and judges path text alone.
 */
#include "internal/base/confine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::base {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteTestFile;

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char above 0x7f can be.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// One tree for every row:
//   box/a.rpy, box/sub/b.rpy, box/long folder name/c.rpy
//   box/out  -> outside      (a link that points out)
//   box/in   -> box/sub      (a link that points in)
//   outside/c.rpy, outside/back -> box/sub (from outside, pointing in)
//   alias    -> box          (the folder named through a link)
//   box2/d.rpy               (a sibling whose name starts like the folder's)
// Links are symbolic links on POSIX and junctions on Windows.
struct Tree {
  TempDir tmp;
  // Stays true only if every link was made; one failure turns off all the link cases.
  bool links = true;
  Tree() {
    WriteTestFile(tmp / "box" / "a.rpy", "a");
    WriteTestFile(tmp / "box" / "sub" / "b.rpy", "b");
    WriteTestFile(tmp / "box" / "long folder name" / "c.rpy", "c");
    WriteTestFile(tmp / "outside" / "c.rpy", "c");
    WriteTestFile(tmp / "box2" / "d.rpy", "d");
    // The files come first so that each link's target folder already exists. MakeFolderLink stands
    // left of the &&, so the remaining links are still tried after one fails.
    for (auto [target, link] : {std::pair{"outside", "box/out"}, {"box/sub", "box/in"}, {"box/sub", "outside/back"},
                                {"box", "alias"}}) {
      links = testsupport::MakeFolderLink(tmp / target, tmp / link) && links;
    }
  }
};

// One question to RealPathInside and the expected answer. The name is used for the trace and for
// the note about a row left out.
struct Row {
  std::string name;
  std::string folder, target;  // below the tree ("" for the tree itself)
  FolderItself itself;
  bool inside;
  // Last and defaulted, so rows that work without links can leave it off.
  bool needsLinks = false;
};

// The whole rule on real files: the real path of the target, resolved with
// its links, inside the real path of the folder.
TEST(Confine, RealPathInsideFolder) {
  Tree t;
  // Where letter case matters, missing links fail the test at once; elsewhere the link rows are
  // skipped with a note further down.
  if (!testsupport::FileNamesIgnoreCase()) {
    ASSERT_TRUE(t.links) << "POSIX systems make symbolic links";
  }
  // Targets are judged after resolving, not as spelled. "box/sub/.." is box itself, so with
  // FolderItself::Outside it is not inside, while "box/out/c.rpy" starts with box but resolves to
  // outside/c.rpy. In "box/out/../outside/c.rpy" the link is followed before the dot-dot, which
  // leads to the tree's root and then to outside/c.rpy; dropping "out/.." as text would give
  // box/outside/c.rpy instead.
  std::vector<Row> rows = {
      {"a file in the folder", "box", "box/a.rpy", FolderItself::Outside, true},
      {"a file in a subfolder", "box", "box/sub/b.rpy", FolderItself::Outside, true},
      {"the folder itself, counted outside", "box", "box", FolderItself::Outside, false},
      {"the folder itself, counted inside", "box", "box", FolderItself::Inside, true},
      {"the folder with a trailing dot-dot back into it", "box", "box/sub/..", FolderItself::Outside, false},
      {"dot-dot climbing out", "box", "box/sub/../../outside/c.rpy", FolderItself::Inside, false},
      {"dot-dot staying in", "box", "box/sub/../a.rpy", FolderItself::Outside, true},
      {"a sibling whose name starts the same", "box", "box2/d.rpy", FolderItself::Inside, false},
      {"the parent of the folder", "box", "", FolderItself::Inside, false},
      {"a link that points out", "box", "box/out/c.rpy", FolderItself::Inside, false, true},
      {"a link inside that points in", "box", "box/in/b.rpy", FolderItself::Outside, true, true},
      {"a link outside that points in", "box", "outside/back/b.rpy", FolderItself::Outside, true, true},
      {"the folder named through a link", "alias", "box/a.rpy", FolderItself::Outside, true, true},
      {"a file named through the folder's link", "box", "alias/sub/b.rpy", FolderItself::Outside, true, true},
      {"dot-dot after a link climbs from where it leads", "box", "box/out/../outside/c.rpy", FolderItself::Inside,
       false, true},
  };
  // Only where names ignore case do "BOX/A.RPY" and "box/a.rpy" name one file; elsewhere the
  // upper-case names would not exist.
  if (testsupport::FileNamesIgnoreCase()) {
    rows.push_back({"the file in another letter case", "box", upper("box/a.rpy"), FolderItself::Outside, true});
    rows.push_back({"the folder in another letter case", upper("box"), "box/sub/b.rpy", FolderItself::Outside, true});
    rows.push_back({"the folder itself in another letter case", "box", upper("box"), FolderItself::Outside, false});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.needsLinks && !t.links) {
      std::cout << "[  NOTE    ] " << r.name << ": left out, this system makes no folder links\n";
      continue;
    }
    // An empty name stands for the root of the tree, as in the row for the folder's parent.
    fs::path folder = r.folder.empty() ? t.tmp.path() : t.tmp / r.folder;
    fs::path target = r.target.empty() ? t.tmp.path() : t.tmp / r.target;
    auto got = RealPathInside(folder, target, r.itself);
    EXPECT_EQ(got.has_value(), r.inside) << (got ? got->string() : got.error().message);
    // Errors from resolving a path start with "realpath " and carry the system's reason, so only
    // the refusal itself has its wording checked. It quotes both paths as the caller gave them,
    // not as resolved.
    if (!got && !got.error().message.starts_with("realpath ")) {
      EXPECT_EQ(got.error().message, target.string() + " is outside " + folder.string());
    }
  }
}

// Two names of one file give one real path: links, letter case and short
// names are all settled, so a later comparison of real paths is exact.
TEST(Confine, RealPathSettlesEveryNameOfAFile) {
  Tree t;
  // The plain spelling gives the reference that the other names must match.
  auto want = RealPath(t.tmp / "box" / "sub" / "b.rpy");
  ASSERT_TRUE(want) << want.error().message;
  EXPECT_TRUE(want->is_absolute());
  std::vector<std::pair<std::string, fs::path>> names;
  if (t.links) names.emplace_back("through a link", t.tmp / "box" / "in" / "b.rpy");
  names.emplace_back("with dot-dot", t.tmp / "box" / "sub" / ".." / "sub" / "b.rpy");
  if (testsupport::FileNamesIgnoreCase()) names.emplace_back("in upper case", t.tmp / upper("box/sub/b.rpy"));
  fs::path longName = t.tmp / "box" / "long folder name" / "c.rpy";
  // An empty result means the file has no short name, which is noted but is no failure. The short
  // name belongs to another file than the reference, so it is compared with the real path of its
  // own long name.
  if (fs::path shortName = testsupport::ShortPathName(longName); !shortName.empty()) {
    auto real = RealPath(shortName);
    ASSERT_TRUE(real) << real.error().message;
    EXPECT_EQ(*real, *RealPath(longName)) << "short name " << shortName.string();
  } else if (testsupport::FileNamesIgnoreCase()) {
    std::cout << "[  NOTE    ] no short name for " << longName.string() << "\n";
  }
  for (const auto& [what, name] : names) {
    auto got = RealPath(name);
    ASSERT_TRUE(got) << what << ": " << got.error().message;
    EXPECT_EQ(*got, *want) << what;
  }
  // RealPath needs the whole path to exist; its error names the path as it was asked for.
  auto missing = RealPath(t.tmp / "box" / "gone.rpy");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("realpath " + (t.tmp / "box" / "gone.rpy").string() + ": "))
      << missing.error().message;
}

// A path about to be written resolves through the part of it that exists.
TEST(Confine, RealPathToBeResolvesWhatExists) {
  Tree t;
  // Expected paths start from resolved folders, so the cases still hold when the temporary folder
  // itself is reached through a link.
  const fs::path box = *RealPath(t.tmp / "box");
  const fs::path sub = *RealPath(t.tmp / "box" / "sub");
  struct Case {
    std::string name;
    fs::path path;
    fs::path want;
    bool needsLinks = false;
  };
  // The existing part is resolved on disk and the rest is appended: below box/in, new.zip lands in
  // box/sub. A dot-dot after a folder that does not exist cancels it, so box/x/../new.zip becomes
  // box/new.zip, and a trailing separator is dropped from the result.
  std::vector<Case> cases = {
      {"an existing file", t.tmp / "box" / "a.rpy", box / "a.rpy"},
      {"a new file in an existing folder", t.tmp / "box" / "new.zip", box / "new.zip"},
      {"a new file in new folders", t.tmp / "box" / "x" / "y" / "new.zip", box / "x" / "y" / "new.zip"},
      {"dot-dot after a new folder", t.tmp / "box" / "x" / ".." / "new.zip", box / "new.zip"},
      {"a trailing separator", t.tmp / "box" / "x" / "", box / "x"},
      {"a new file through a link", t.tmp / "box" / "in" / "new.zip", sub / "new.zip", true},
      {"a new file through the folder's link", t.tmp / "alias" / "x" / "new.zip", box / "x" / "new.zip", true},
  };
  if (testsupport::FileNamesIgnoreCase()) {
    // The existing folder gets back the letter case it has on disk; the new name keeps the case it
    // was given.
    cases.push_back({"a new file below another letter case", t.tmp / upper("box") / "new.zip", box / "new.zip"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsLinks && !t.links) continue;
    auto got = RealPathToBe(c.path);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

// The link-aware look: a link is seen as a link wherever it points.
TEST(Confine, LinkTypeSeesLinks) {
  Tree t;
  struct Case {
    const char* name;
    fs::file_type want;
    bool needsLinks;
  };
  // Only the last name is looked at as a link. "alias" is a symlink, but "alias/a.rpy" passes
  // through the link and reports the regular file behind it.
  const Case cases[] = {
      {"box", fs::file_type::directory, false},    {"box/a.rpy", fs::file_type::regular, false},
      {"box/out", fs::file_type::symlink, true},   {"alias", fs::file_type::symlink, true},
      {"alias/a.rpy", fs::file_type::regular, true},
  };
  for (const auto& [name, want, needsLinks] : cases) {
    if (needsLinks && !t.links) continue;
    std::error_code ec;
    EXPECT_EQ(LinkType(t.tmp / name, ec), want) << name;
    EXPECT_FALSE(ec) << name;
  }
  // A missing name gives not_found and also sets the error code, so a caller that tests the code
  // first would take plain absence for a failure.
  std::error_code ec;
  EXPECT_EQ(LinkType(t.tmp / "missing", ec), fs::file_type::not_found);
  EXPECT_TRUE(ec);
}

// The lexical half alone, on paths that need not exist.
TEST(Confine, IsInsideIsLexical) {
  struct Case {
    const char* folder;
    const char* target;
    FolderItself itself;
    bool inside;
  };
  // Whole names are compared, not leading characters: /a/bc is not inside /a/b, and "..c" is an
  // ordinary name rather than a step up. /a/b/../c counts as /a/c and so lies outside, and a
  // trailing separator on either side changes nothing.
  const Case cases[] = {
      {"/a/b", "/a/b", FolderItself::Inside, true},       {"/a/b", "/a/b", FolderItself::Outside, false},
      {"/a/b", "/a/b/", FolderItself::Outside, false},    {"/a/b", "/a/b/c/d", FolderItself::Outside, true},
      {"/a/b", "/a/b/..c", FolderItself::Outside, true},  {"/a/b", "/a", FolderItself::Inside, false},
      {"/a/b", "/a/bc", FolderItself::Inside, false},     {"/a/b", "/a/b/../c", FolderItself::Inside, false},
      {"/a/b", "relative/x", FolderItself::Inside, false}, {"/a/b/", "/a/b/c", FolderItself::Outside, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInside(c.folder, c.target, c.itself), c.inside)
        << c.folder << " " << c.target << " itself inside: " << (c.itself == FolderItself::Inside);
  }
}

}  // namespace
}  // namespace stewdesk::base

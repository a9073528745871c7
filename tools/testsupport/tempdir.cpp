/*
 * Gives tests a folder of their own that is deleted with the object, plus small helpers to write,
 * read and list files. Setup failures such as an unusable temp folder abort the test program,
 * while the reading and listing helpers return an empty result for something missing.
 */
#include "tools/testsupport/tempdir.h"

#include "internal/base/random.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace stewdesk::testsupport {

TempDir::TempDir(const std::string& prefix) {
  // create_directory reports whether it made the folder, so a name another
  // process took meanwhile is simply tried again.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) std::abort();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = base / (prefix + "-" + base::RandomHex(6));
    // False covers both a name already taken and a real error, so after 100 failed attempts the
    // constructor gives up and aborts.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Done before the iterator steps on, so that a folder a test locked can be entered and
    // emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void WriteTestFile(const std::filesystem::path& p, const std::string& data) {
  // Missing parent folders are made first, since opening a file for writing does not create them.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << data;
  if (!f) std::abort();
}

// A missing file reads as an empty string, so callers cannot tell it from an empty one.
std::string ReadTestFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Counts direct entries only, subfolders included as one each. A folder that cannot be opened
// gives the end iterator and so 0.
size_t EntryCount(const std::filesystem::path& dir) {
  std::error_code ec;
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator(dir, ec), std::filesystem::directory_iterator()));
}

std::vector<std::string> EntryNames(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so sorting lets tests compare against a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace stewdesk::testsupport

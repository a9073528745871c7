#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace stewdesk::testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "stewdesk-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes a whole file (test fixtures); aborts the test binary on failure.
void WriteTestFile(const std::filesystem::path& p, const std::string& data);
std::string ReadTestFile(const std::filesystem::path& p);
// How many entries a folder holds (not counting "." and "..").
size_t EntryCount(const std::filesystem::path& dir);
// The names of a folder's entries, sorted (none when it cannot be read).
std::vector<std::string> EntryNames(const std::filesystem::path& dir);

}  // namespace stewdesk::testsupport

#include "tools/testsupport/tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace stewdesk::testsupport {

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void WriteTestFile(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << data;
  if (!f) std::abort();
}

std::string ReadTestFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

unsigned FileMode(const std::filesystem::path& p) {
  std::error_code ec;
  auto st = std::filesystem::status(p, ec);
  if (ec) return 0;
  return static_cast<unsigned>(st.permissions()) & 0777;
}

size_t EntryCount(const std::filesystem::path& dir) {
  std::error_code ec;
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator(dir, ec), std::filesystem::directory_iterator()));
}

}  // namespace stewdesk::testsupport

/*
 * Builds a scenario's replay and writes it to a given path, or into a folder under the scenario's
 * own file name, passing on the first error.
 */
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/u8path.h"
#include "tools/rpywriter/rpywriter.h"

namespace stewdesk::rpywriter {

base::Status WriteReplayFile(const std::string& path, const Scenario& sc) {
  return base::WriteFileAtomic(path, WriteReplay(sc), 0644);
}

base::Result<std::string> WriteReplayInto(const std::string& dir, const Scenario& sc) {
  // Keeps just the last path component, so the file lands directly in dir: "a/b.rpy" gives
  // "b.rpy", while "a/" gives an empty name and is refused.
  const std::string name = base::PathToUTF8(base::PathFromUTF8(sc.FileName).filename());
  if (name.empty() || name == "." || name == "..") {
    return base::Fail("bad replay file name: " + sc.FileName);
  }
  if (auto st = base::MakeDirs(dir, 0755); !st) return std::unexpected(st.error());
  const std::string path = base::PathToUTF8(base::PathFromUTF8(dir) / base::PathFromUTF8(name));
  if (auto st = WriteReplayFile(path, sc); !st) return std::unexpected(st.error());
  return path;
}

}  // namespace stewdesk::rpywriter

/*
 * Builds the UTF-8 paths of the configuration files from the folders the system reports for the
 * user. Nothing here creates a folder or checks that one exists.
 */
#include "internal/envprofile/paths.h"

#include <filesystem>

#include "internal/base/os.h"
#include "internal/base/u8path.h"

namespace stewdesk::envprofile {
namespace {

std::string join(const std::string& a, std::string_view b) {
  return base::PathToUTF8(base::PathFromUTF8(a) / base::PathFromUTF8(b));
}

}  // namespace

std::string ConfigBaseDir() {
  std::string cfg = base::UserConfigDir();
  if (!cfg.empty()) return join(cfg, "stewdesk");
  std::string home = base::UserHomeDir();
  if (home.empty()) home = ".";
  return join(home, ".stewdesk");
}

std::string DefaultProfilesPath() { return join(ConfigBaseDir(), "profiles.json"); }

std::string DefaultSessionPath() { return join(ConfigBaseDir(), "session.json"); }

// env goes into the file name as given, so the caller passes a canonical name;
// defaultSessionPathOf does, with the result of NormalizeEnv.
std::string EnvSessionPath(std::string_view env) {
  return join(ConfigBaseDir(), "session-" + std::string(env) + ".json");
}

std::string DocumentsDir() {
  std::string docs = base::UserDocumentsDir();
  return docs.empty() ? join(".", "Documents") : docs;
}

}  // namespace stewdesk::envprofile

// Test helper: runs the real binary with its own home and configuration
// folders (HOME and XDG_CONFIG_HOME on Linux, USERPROFILE and APPDATA on
// Windows) and without any STEWDESK_* address or token variable of the
// caller.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {

// A text as the program prints it as a JSON string: quoted, and a Windows
// path's backslashes escaped.
inline std::string JsonText(const std::string& s) { return nlohmann::json(s).dump(); }

class CliEnv {
 public:
  // Paths in the platform's own spelling, as the program forms them.
  std::string Home() const { return (dir_ / "home").string(); }
  std::string HomePath(const std::string& rel) const {
    return (dir_ / "home" / std::filesystem::path(rel).make_preferred()).string();
  }
  std::string ConfigDir() const { return (dir_ / "config" / "stewdesk").string(); }
  std::string ProfilesPath() const { return (dir_ / "config" / "stewdesk" / "profiles.json").string(); }
  std::string SessionPath(const std::string& env = "members") const {
    return (dir_ / "config" / "stewdesk" / (env == "members" ? "session.json" : "session-" + env + ".json")).string();
  }

  // The environment a run gets: its own HOME and configuration folder,
  // none of the caller's STEWDESK_* addresses or tokens, plus extraEnv.
  testsupport::ProcessOptions Options(const std::map<std::string, std::string>& extraEnv = {},
                                      const std::string& workDir = "") const {
    testsupport::ProcessOptions opts;
    opts.setEnv = {{"HOME", Home()},
                   {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                   {"USERPROFILE", Home()},
                   {"APPDATA", (dir_ / "config").string()}};
    for (const auto& [k, v] : extraEnv) opts.setEnv[k] = v;
    for (const char* v : {"STEWDESK_WORKER_URL", "STEWDESK_TOKEN", "STEWDESK_ALPHA_WORKER_URL", "STEWDESK_BETA_WORKER_URL",
                          "STEWDESK_GAMMA_WORKER_URL", "STEWDESK_SECURE_WORKER_URL", "STEWDESK_STAGING_WORKER_URL"}) {
      if (!extraEnv.count(v)) opts.unsetEnv.push_back(v);
    }
    opts.workDir = workDir;
    opts.timeoutSeconds = 60;
    return opts;
  }

  testsupport::ProcessResult Run(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& extraEnv = {}) const {
    std::vector<std::string> argv = {STEWDESK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, Options(extraEnv));
  }

  std::string Dir() const { return dir_.str(); }

 private:
  testsupport::TempDir dir_{"stewdesk-cli"};
};

}  // namespace stewdesk::cmd

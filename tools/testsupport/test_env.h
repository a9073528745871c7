// Test fixture helper: points the home and configuration folders at a
// fresh folder (HOME and XDG_CONFIG_HOME on Linux, USERPROFILE and APPDATA
// on Windows) and clears the address variables for the life of the object,
// restoring them afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::testsupport {

class ScopedTestEnv {
 public:
  ScopedTestEnv() {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "USERPROFILE", "APPDATA", "STEWDESK_WORKER_URL", "STEWDESK_TOKEN",
                          "STEWDESK_ALPHA_WORKER_URL", "STEWDESK_BETA_WORKER_URL", "STEWDESK_GAMMA_WORKER_URL", "STEWDESK_SECURE_WORKER_URL",
                          "STEWDESK_STAGING_WORKER_URL", "STEWDESK_MEMBERS_WORKER_URL"}) {
      const char* old = std::getenv(v);
      saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
      UnsetEnv(v);
    }
    Set("HOME", (dir_ / "home").string());
    Set("XDG_CONFIG_HOME", (dir_ / "config").string());
    Set("USERPROFILE", (dir_ / "home").string());
    Set("APPDATA", (dir_ / "config").string());
  }
  ~ScopedTestEnv() {
    for (const auto& [k, v] : saved_) {
      if (v) {
        SetEnv(k, *v);
      } else {
        UnsetEnv(k);
      }
    }
  }
  void Set(const std::string& k, const std::string& v) { SetEnv(k, v); }
  void Unset(const std::string& k) { UnsetEnv(k); }
  const TempDir& Dir() const { return dir_; }
  // <config>/stewdesk
  std::string ConfigDir() const { return (dir_ / "config" / "stewdesk").string(); }

 private:
  TempDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace stewdesk::testsupport

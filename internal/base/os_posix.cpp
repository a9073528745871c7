/*
 * Answers the operating-system queries of os.h on Linux through libc calls, the environment and
 * /proc.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "internal/base/os.h"

namespace stewdesk::base {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length; -1 on
  // failure gives the empty result.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

void LocalTime(std::time_t t, std::tm& out, long& offsetSeconds) {
  localtime_r(&t, &out);
  // tm_gmtoff already includes daylight saving time.
  offsetSeconds = out.tm_gmtoff;
}

void UTCTime(std::time_t t, std::tm& out) { gmtime_r(&t, &out); }

std::optional<std::string> GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string UserConfigDir() {
  // A variable set to empty text is treated as unset and falls through to HOME.
  if (auto x = GetEnv("XDG_CONFIG_HOME"); x && !x->empty()) return *x;
  if (auto h = GetEnv("HOME"); h && !h->empty()) return *h + "/.config";
  return "";
}

std::string UserHomeDir() {
  if (auto h = GetEnv("HOME"); h && !h->empty()) return *h;
  return "";
}

std::string UserDocumentsDir() {
  std::string home = UserHomeDir();
  return home.empty() ? "" : home + "/Documents";
}

int ProcessID() { return static_cast<int>(::getpid()); }

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  // The check also covers argc 0, where argv + 1 would lie past the end of the range.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void SetBinaryStdio() {}

}  // namespace stewdesk::base

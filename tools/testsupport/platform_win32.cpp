#include <windows.h>

#include <cstdlib>

#include "internal/base/wide_text.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::testsupport {

// Both the process environment (GetEnvironmentVariableW, child processes)
// and the C runtime's copy (getenv, the time zone) are updated.
void SetEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(base::WidenUTF8(name).c_str(), base::WidenUTF8(value).c_str());
  _wputenv_s(base::WidenUTF8(name).c_str(), base::WidenUTF8(value).c_str());
}

void UnsetEnv(const std::string& name) {
  SetEnvironmentVariableW(base::WidenUTF8(name).c_str(), nullptr);
  _wputenv_s(base::WidenUTF8(name).c_str(), L"");
}

unsigned FileModeOr(const std::filesystem::path&, unsigned fallback) { return fallback; }

bool ReadOnlyFoldersRefuseWrites() { return false; }

std::string FileNotFoundText() { return "The system cannot find the file specified."; }

std::string PathNotFoundText() { return "The system cannot find the path specified."; }

}  // namespace stewdesk::testsupport

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "internal/base/wide_text.h"

#include <cstdlib>
#include <vector>

#include "internal/base/os.h"

namespace stewdesk::base {
std::string ExecutablePath() {
  std::vector<wchar_t> buf(32768);
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  return NarrowUTF16(std::wstring(buf.data(), n));
}

void LocalTime(std::time_t t, std::tm& out, long& offsetSeconds) {
  localtime_s(&out, &t);
  std::tm utc{};
  gmtime_s(&utc, &t);
  std::tm local = out;
  local.tm_isdst = 0;
  utc.tm_isdst = 0;
  offsetSeconds = static_cast<long>(std::mktime(&local) - std::mktime(&utc));
  if (out.tm_isdst > 0) offsetSeconds += 3600;
}

void UTCTime(std::time_t t, std::tm& out) { gmtime_s(&out, &t); }

std::optional<std::string> GetEnv(const std::string& name) {
  std::wstring wname = WidenUTF8(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return NarrowUTF16(buf);
}

std::string UserConfigDir() {
  auto v = GetEnv("APPDATA");
  return v ? *v : "";
}

std::string UserHomeDir() {
  auto v = GetEnv("USERPROFILE");
  return v ? *v : "";
}

int ProcessID() { return static_cast<int>(GetCurrentProcessId()); }

std::vector<std::string> CommandLineArgs(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return args;
  for (int i = 1; i < n; ++i) args.push_back(NarrowUTF16(wide[i]));
  LocalFree(wide);
  return args;
}

void SetBinaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace stewdesk::base

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "internal/base/os.h"

namespace stewdesk::base {
namespace {

std::string narrow(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<wchar_t> buf(32768);
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return "";
  return narrow(std::wstring(buf.data(), n));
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
  std::wstring wname = widen(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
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

}  // namespace stewdesk::base

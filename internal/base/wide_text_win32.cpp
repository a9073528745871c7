/*
 * Bridges UTF-8 and UTF-16 for Windows calls and builds two strings CreateProcessW takes: a
 * command line and an environment block. The two converters ask the API for the length first, then
 * fill a string of exactly that size. EnvironmentBlock uses WidenUTF8 for its names and values,
 * while AppendWindowsArgument expects text already widened and is called once per argument on the
 * same string.
 */
#include <windows.h>

#include "internal/base/wide_text.h"

namespace stewdesk::base {

std::wstring WidenUTF8(std::string_view s) {
  // A zero length makes MultiByteToWideChar fail, so empty input is answered here.
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string NarrowUTF16(std::wstring_view w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void AppendWindowsArgument(std::wstring& cmd, std::wstring_view arg) {
  if (!cmd.empty()) cmd += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    cmd += arg;
    return;
  }
  // An empty argument lands here too and becomes "", since bare it would vanish.
  cmd += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others
    // stand as they are.
    if (c == L'"') cmd.append(backslashes * 2 + 1, L'\\');
    else cmd.append(backslashes, L'\\');
    backslashes = 0;
    cmd += c;
  }
  cmd.append(backslashes * 2, L'\\');
  cmd += L'"';
}

std::wstring EnvironmentBlock(const std::map<std::string, std::string>& set, const std::vector<std::string>& unset) {
  // Names are case-blind on Windows, and the block is sorted that way.
  auto less = [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; };
  std::map<std::wstring, std::wstring, decltype(less)> vars(less);
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) {
      std::wstring_view kv(e);
      size_t eq = kv.find(L'=', 1);  // the "=C:=C:\..." entries start with '='
      if (eq == std::wstring_view::npos) continue;
      vars[std::wstring(kv.substr(0, eq))] = std::wstring(kv.substr(eq + 1));
    }
    FreeEnvironmentStringsW(env);
  }
  // Removal comes first, so a name in both lists ends up set.
  for (const auto& name : unset) vars.erase(WidenUTF8(name));
  for (const auto& [k, v] : set) vars[WidenUTF8(k)] = WidenUTF8(v);
  std::wstring block;
  for (const auto& [k, v] : vars) {
    block += k;
    block += L'=';
    block += v;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace stewdesk::base

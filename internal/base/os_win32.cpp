#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include "internal/base/wide_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <iostream>
#include <streambuf>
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

// Where the user's Documents known folder is registered ("Personal" among
// the user's shell folders, which a move of the folder or OneDrive
// rewrites), expanded with this process's environment as the shell expands
// it; SHGetKnownFolderPath when it is not registered there, and the
// profile's "Documents" when neither answers.
std::string UserDocumentsDir() {
  wchar_t raw[32768];
  DWORD size = sizeof raw;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                   L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, raw, &size) ==
      ERROR_SUCCESS) {
    wchar_t expanded[32768];
    DWORD n = ExpandEnvironmentStringsW(raw, expanded, static_cast<DWORD>(std::size(expanded)));
    if (n > 1 && n <= std::size(expanded) && std::wcschr(expanded, L'%') == nullptr) {
      return NarrowUTF16(expanded);
    }
  }
  wchar_t* known = nullptr;
  std::string docs;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &known)) && known != nullptr &&
      std::wcschr(known, L'%') == nullptr) {
    docs = NarrowUTF16(known);
  }
  CoTaskMemFree(known);
  if (!docs.empty()) return docs;
  std::string home = UserHomeDir();
  return home.empty() ? "" : home + "\\Documents";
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

namespace {

// A stream buffer writing UTF-8 text to a console as UTF-16 (WriteConsoleW),
// so that the console shows it whatever its output code page. A sequence
// cut by the end of a write waits for the rest of its bytes.
class ConsoleBuf : public std::streambuf {
 public:
  explicit ConsoleBuf(HANDLE console) : console_(console) { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    if (!flushWhole()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flushWhole() ? 0 : -1; }

 private:
  // Writes the buffered bytes up to the last whole UTF-8 sequence and keeps
  // an unfinished one at the front of the buffer.
  bool flushWhole() {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    size_t whole = n;
    // Back over at most three continuation bytes to the lead byte of the
    // last sequence; keep it when its sequence is longer than what is there.
    size_t lead = n;
    for (size_t k = 0; k < 4 && lead > 0; ++k) {
      unsigned char b = static_cast<unsigned char>(buf_[lead - 1]);
      --lead;
      if ((b & 0xC0) != 0x80) {
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (b >= 0xC0 && n - lead < len) whole = lead;
        break;
      }
    }
    bool ok = true;
    if (whole > 0) {
      std::wstring w = WidenUTF8(std::string_view(buf_, whole));
      const wchar_t* p = w.data();
      size_t left = w.size();
      while (left > 0) {
        DWORD wrote = 0;
        if (!WriteConsoleW(console_, p, static_cast<DWORD>(std::min<size_t>(left, 8192)), &wrote, nullptr) ||
            wrote == 0) {
          ok = false;
          break;
        }
        p += wrote;
        left -= wrote;
      }
    }
    const size_t rest = n - whole;
    std::memmove(buf_, buf_ + whole, rest);
    setp(buf_, buf_ + sizeof buf_);
    pbump(static_cast<int>(rest));
    return ok;
  }

  HANDLE console_;
  char buf_[4096];
};

// The console behind a standard handle, or null when it is a file or pipe.
HANDLE consoleOf(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

}  // namespace

void SetBinaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows text in its own code page (437, 850, ...), where UTF-8
  // turns into mojibake: write to it as UTF-16 instead. Files and pipes
  // keep receiving the UTF-8 bytes.
  if (HANDLE out = consoleOf(STD_OUTPUT_HANDLE)) {
    std::fflush(stdout);
    std::cout.rdbuf(new ConsoleBuf(out));  // kept to the end: the streams are flushed at exit
  }
  if (HANDLE err = consoleOf(STD_ERROR_HANDLE)) {
    std::fflush(stderr);
    std::cerr.rdbuf(new ConsoleBuf(err));
  }
}

}  // namespace stewdesk::base

/*
 * Windows answers to the platform questions. The executable search combines PATH folders with
 * PATHEXT extensions, using the small helpers for splitting, lowering and testing files. The
 * install and font lists are built from the user's home and the Windows folder but not checked
 * here; their callers test each entry in order.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "internal/base/os.h"
#include "internal/capture/platform.h"

namespace stewdesk::capture {
namespace {

bool isRegularFile(const std::string& p) {
  std::error_code ec;
  // The error_code overload turns an unreadable or missing path into false, where the other would
  // throw and end the search.
  return std::filesystem::is_regular_file(std::filesystem::u8path(p), ec);
}

// Empty pieces are kept, so "a;;b" gives "a", "" and "b", and an empty string gives one empty
// piece; lookPath skips them itself.
std::vector<std::string> splitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string DefaultCaptureBackend() { return "ddagrab"; }

std::optional<std::string> lookPath(std::string_view name) {
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  std::string pathext = base::GetEnv("PATHEXT").value_or("");
  std::vector<std::string> exts;
  for (auto& e : splitList(pathext.empty() ? ".com;.exe;.bat;.cmd" : pathext, ';')) {
    // Brings entries to one form, so "EXE" and ".EXE" both become ".exe" and the comparison below
    // can ignore case.
    if (!e.empty()) exts.push_back(lower(e[0] == '.' ? e : "." + e));
  }
  std::string given(name);
  // The strict > refuses a name that is nothing but an extension, such as ".exe".
  bool hasExt = std::any_of(exts.begin(), exts.end(), [&](const std::string& e) {
    return given.size() > e.size() && lower(given.substr(given.size() - e.size())) == e;
  });
  for (auto& dir : splitList(base::GetEnv("PATH").value_or(""), ';')) {
    if (dir.empty()) continue;
    std::string base = dir + "\\" + given;
    if (hasExt && isRegularFile(base)) return base;
    // Every extension is tried in one folder before the next folder, so folder order outranks
    // extension order.
    for (auto& e : exts) {
      if (isRegularFile(base + e)) return base + e;
    }
  }
  return std::nullopt;
}

std::vector<std::string> ffmpegInstallCandidates() {
  const std::string rel = "AppData\\Local\\Programs\\ffmpeg\\ffmpeg-9.1-essentials_build\\bin\\ffmpeg.exe";
  std::string home = base::UserHomeDir();
  return {home.empty() ? rel : home + "\\" + rel, "C:\\ffmpeg\\bin\\ffmpeg.exe",
          "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"};
}

std::vector<std::string> captionFontCandidates() {
  std::string win = base::GetEnv("WINDIR").value_or("");
  if (win.empty()) win = "C:\\Windows";
  std::vector<std::string> out;
  for (const char* f : {"segoeui.ttf", "arial.ttf", "consola.ttf", "calibri.ttf"}) {
    out.push_back(win + "\\Fonts\\" + f);
  }
  return out;
}

}  // namespace stewdesk::capture

#include "internal/capture/concat_list.h"

#include <filesystem>

namespace stewdesk::capture {

namespace fs = std::filesystem;

std::string concatListLine(const std::string& outDir, const std::string& clipPath) {
  std::error_code ec;
  std::string path = clipPath;
  fs::path rel = fs::path(clipPath).lexically_relative(fs::path(outDir).lexically_normal());
  if (!rel.empty()) {
    path = rel.string();
  } else if (fs::path abs = fs::absolute(fs::path(clipPath), ec); !ec) {
    path = abs.string();
  }
  std::string line = "file '";
  for (char c : path) {
    if (c == '\\') line += '/';
    else if (c == '\'') line += "'\\''";
    else line += c;
  }
  return line + "'";
}

}  // namespace stewdesk::capture

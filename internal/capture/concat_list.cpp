/*
 * Builds one line of the clip list by choosing how to spell the path, then quoting it character by
 * character.
 */
#include "internal/capture/concat_list.h"

#include <filesystem>
#include "internal/base/u8path.h"

namespace stewdesk::capture {

namespace fs = std::filesystem;

std::string concatListLine(const std::string& outDir, const std::string& clipPath) {
  std::error_code ec;
  // Stays as given when neither a relative nor an absolute form can be made, so a line always
  // results.
  std::string path = clipPath;
  fs::path rel = base::PathFromUTF8(clipPath).lexically_relative(base::PathFromUTF8(outDir).lexically_normal());
  if (!rel.empty()) {
    path = base::PathToUTF8(rel);
  } else if (fs::path abs = fs::absolute(base::PathFromUTF8(clipPath), ec); !ec) {
    path = base::PathToUTF8(abs);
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

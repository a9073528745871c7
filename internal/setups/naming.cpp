// Naming rules of car folders, setup subfolders and setup file names.
// They are written out by hand instead of as regular expressions; the
// character sets and lengths are those the remote service checks too.
#include <string>
#include <string_view>

#include "internal/base/hex.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/setups/internal.h"

namespace stewdesk::setups {
namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAlnum(char c) { return isLowerAlnum(c) || (c >= 'A' && c <= 'Z'); }
// Letters, digits, ".", "_", blank and "-": the body of file and subfolder names.
bool isNameChar(char c) { return isAlnum(c) || c == '.' || c == '_' || c == ' ' || c == '-'; }

// First character a letter or digit, then at most maxRest name characters.
bool matchesNamePattern(std::string_view s, size_t maxRest) {
  if (s.empty() || !isAlnum(s[0]) || s.size() - 1 > maxRest) return false;
  for (char c : s.substr(1)) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

bool hasForbiddenParts(std::string_view s) {
  return s.ends_with('.') || s.find("..") != std::string_view::npos || s.find('/') != std::string_view::npos ||
         s.find('\\') != std::string_view::npos;
}

std::string_view stemBeforeFirstDot(std::string_view s) { return s.substr(0, s.find('.')); }

bool endsWithStoAnyCase(std::string_view s) {
  return s.size() >= 4 && base::EqualFoldASCII(s.substr(s.size() - 4), ".sto");
}

}  // namespace

bool isWindowsReservedStem(std::string_view stem) {
  std::string up = base::TrimSpace(stem);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' && up[3] <= '9';
}

base::Status ValidateCarDir(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 64 && isLowerAlnum(name[0]);
  for (size_t i = 1; ok && i < name.size(); ++i) {
    char c = name[i];
    ok = isLowerAlnum(c) || c == '_' || c == '-';
  }
  if (!ok) return base::Fail("invalid car directory name " + base::Quote(name));
  if (isWindowsReservedStem(name)) return base::Fail("reserved car directory name " + base::Quote(name));
  return {};
}

base::Status ValidateStoFilename(const std::string& name) {
  std::string_view s(name);
  // The stem before ".sto" follows the name pattern with up to 79 more characters.
  bool ok = endsWithStoAnyCase(s) && matchesNamePattern(s.substr(0, s.size() - 4), 79) && !hasForbiddenParts(s);
  if (!ok) return base::Fail("invalid .sto filename " + base::Quote(name));
  if (isWindowsReservedStem(stemBeforeFirstDot(s))) return base::Fail("reserved .sto filename " + base::Quote(name));
  return {};
}

base::Status ValidateSubdir(const std::string& name) {
  if (name.empty()) return {};
  if (!matchesNamePattern(name, 47) || hasForbiddenParts(name)) {
    return base::Fail("invalid setup subdirectory " + base::Quote(name));
  }
  if (isWindowsReservedStem(stemBeforeFirstDot(name))) {
    return base::Fail("reserved setup subdirectory " + base::Quote(name));
  }
  return {};
}

std::string setupRelPath(const std::string& car, const std::string& subdir, const std::string& file) {
  return subdir.empty() ? car + "/" + file : car + "/" + subdir + "/" + file;
}

bool isSHA256Hex(std::string_view s) { return s.size() == 64 && base::IsLowerHex(s); }

}  // namespace stewdesk::setups

#include "internal/base/error.h"

#include <cctype>
#include <cstring>

namespace stewdesk::base {

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

Error PathError(std::string_view op, std::string_view path, int err) {
  return MakeError(std::string(op) + " " + std::string(path) + ": " + ErrnoText(err));
}

}  // namespace stewdesk::base

// On POSIX systems the native error codes are errno values, read in the
// usual lower-case form ("no such file or directory").
#include <cctype>
#include <cstring>

#include "internal/base/error.h"

namespace stewdesk::base {

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string SystemErrorText(unsigned long code) { return ErrnoText(static_cast<int>(code)); }

}  // namespace stewdesk::base

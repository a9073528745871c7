/*
 * Formats into a stack buffer first and goes to the heap only for text that does not fit.
 */
#include "internal/audit/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace stewdesk::audit {

std::string Sprintf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  // A formatting error gives an empty string.
  if (n < 0) {
    va_end(copy);
    return out;
  }
  // n leaves out the final NUL: 255 characters fit, 256 do not.
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  return out;
}

}  // namespace stewdesk::audit

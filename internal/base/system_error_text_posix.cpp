// On POSIX systems the native error codes are errno values.
#include "internal/base/error.h"

namespace stewdesk::base {

std::string SystemErrorText(unsigned long code) { return ErrnoText(static_cast<int>(code)); }

}  // namespace stewdesk::base

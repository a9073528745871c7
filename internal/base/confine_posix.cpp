// The link-aware look on POSIX systems, where the standard library's own
// operations see links.
#include "internal/base/confine.h"

namespace stewdesk::base {

namespace fs = std::filesystem;

fs::file_type LinkType(const fs::path& p, std::error_code& ec) { return fs::symlink_status(p, ec).type(); }

fs::path RealPath(const fs::path& p, std::error_code& ec) { return fs::canonical(p, ec); }

}  // namespace stewdesk::base

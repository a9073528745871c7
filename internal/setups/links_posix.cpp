// Link-aware file status and real paths on POSIX systems, where the
// standard library's own operations see links.
#include "internal/setups/internal.h"

namespace stewdesk::setups {

namespace fs = std::filesystem;

fs::file_type linkStatus(const fs::path& p, std::error_code& ec) { return fs::symlink_status(p, ec).type(); }

fs::path realPath(const fs::path& p, std::error_code& ec) { return fs::canonical(p, ec); }

}  // namespace stewdesk::setups

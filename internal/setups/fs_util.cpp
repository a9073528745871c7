// Small file-system helpers of the setups package, on std::filesystem so
// that the same code serves every platform.
#include <cerrno>
#include <fstream>

#include "internal/setups/internal.h"
#include "internal/base/u8path.h"

namespace stewdesk::setups {

namespace fs = std::filesystem;

// Both bounds are allowed sizes. Only a size above the maximum carries SetupTooLarge, which
// callers can look for with base::As; one that is too small gives a plain error.
base::Status checkSetupFileSize(int64_t size) {
  if (size >= MinSetupBytes && size <= MaxSetupBytes) return {};
  std::string message = "setup file size " + std::to_string(size) + " outside [" + std::to_string(MinSetupBytes) +
                        ", " + std::to_string(MaxSetupBytes) + "] bytes";
  if (size > MaxSetupBytes) return base::FailWith(std::move(message), SetupTooLarge{});
  return base::Fail(std::move(message));
}

base::Error fsError(std::string_view op, const fs::path& p, const std::error_code& ec) {
  return base::PathError(op, base::PathToUTF8(p), ec);
}

// A file longer than limit is cut without an error, so a caller that must notice can ask for one
// byte more than it accepts.
base::Result<std::string> readAtMost(const fs::path& p, size_t limit) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    // errno is taken before another call can change it. EIO stands in for 0, since an error code
    // of 0 would mean success.
    int err = errno;
    return std::unexpected(fsError("open", p, std::error_code(err != 0 ? err : EIO, std::generic_category())));
  }
  std::string out(limit, '\0');
  in.read(out.data(), static_cast<std::streamsize>(limit));
  // Reaching the end early sets the eof and fail bits but not bad, so a short file is no error;
  // gcount() then gives its real length.
  if (in.bad()) return std::unexpected(fsError("read", p, std::make_error_code(std::errc::io_error)));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

}  // namespace stewdesk::setups

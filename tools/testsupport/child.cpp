#include "tools/testsupport/child.h"

namespace stewdesk::testsupport {

// A line ends at LF; a CR before it (Windows programs write CRLF on
// their standard output) is not part of the line.
std::optional<std::string> Child::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl = out_.find('\n', lineStart_);
    if (nl != std::string::npos) {
      std::string line = out_.substr(lineStart_, nl - lineStart_);
      lineStart_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (outFd_ < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pump(50);
  }
}

}  // namespace stewdesk::testsupport

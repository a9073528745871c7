#include <fstream>
#include <sstream>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {

namespace {

constexpr int kTCPCloseWait = 0x08;

enum class Found { kOpen, kClosed, kAbsent, kUnreadable };

// Lines of /proc/net/tcp{,6}: "sl local_address rem_address st ...", the
// addresses as HEX_IP:HEX_PORT. Matching the two ports is enough on the
// loopback interface (the local port is the listening one).
Found scan(const char* table, const ConnectionID& c) {
  std::ifstream in(table);
  if (!in) return Found::kUnreadable;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    auto port = [](const std::string& addr) {
      size_t colon = addr.rfind(':');
      return colon == std::string::npos ? -1 : static_cast<int>(std::stol(addr.substr(colon + 1), nullptr, 16));
    };
    if (port(local) != c.localPort || port(remote) != c.remotePort) continue;
    return std::stoi(state, nullptr, 16) == kTCPCloseWait ? Found::kClosed : Found::kOpen;
  }
  return Found::kAbsent;
}

}  // namespace

bool peerClosedConnection(const ConnectionID& c) {
  Found v4 = scan("/proc/net/tcp", c);
  if (v4 == Found::kOpen) return false;
  if (v4 == Found::kClosed) return true;
  Found v6 = scan("/proc/net/tcp6", c);
  if (v6 == Found::kOpen) return false;
  if (v6 == Found::kClosed) return true;
  return v4 == Found::kAbsent && v6 == Found::kAbsent;
}

}  // namespace stewdesk::localui

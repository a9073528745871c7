#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {

namespace {

enum class Found { kOpen, kClosed, kAbsent, kUnreadable };

template <class Table, class Row>
Found scan(ULONG family, const ConnectionID& c) {
  DWORD size = 0;
  std::vector<unsigned char> buf;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 3 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buf.resize(size);
    rc = GetExtendedTcpTable(buf.empty() ? nullptr : buf.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
  }
  if (rc != NO_ERROR) return Found::kUnreadable;
  const auto* table = reinterpret_cast<const Table*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const Row& row = table->table[i];
    int local = ntohs(static_cast<u_short>(row.dwLocalPort));
    int remote = ntohs(static_cast<u_short>(row.dwRemotePort));
    if (local != c.localPort || remote != c.remotePort) continue;
    return row.dwState == MIB_TCP_STATE_CLOSE_WAIT ? Found::kClosed : Found::kOpen;
  }
  return Found::kAbsent;
}

}  // namespace

bool peerClosedConnection(const ConnectionID& c) {
  Found v4 = scan<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(AF_INET, c);
  if (v4 == Found::kOpen) return false;
  if (v4 == Found::kClosed) return true;
  Found v6 = scan<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(AF_INET6, c);
  if (v6 == Found::kOpen) return false;
  if (v6 == Found::kClosed) return true;
  return v4 == Found::kAbsent && v6 == Found::kAbsent;
}

}  // namespace stewdesk::localui

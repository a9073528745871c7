#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "internal/localui/connection_state.h"

namespace stewdesk::localui {

namespace {

enum class Found { kOpen, kClosed, kAbsent, kUnreadable };

// The tables without owning processes: finding the process of every
// connection is what makes the owner tables slow (about a second per call
// under Wine), and the two ports tell our connection apart on loopback.
template <class Table, class Row, class Get, class StateOf>
Found scan(Get get, StateOf stateOf, const ConnectionID& c) {
  ULONG size = 0;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 3 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buf.resize(size);
    rc = get(buf.empty() ? nullptr : reinterpret_cast<Table*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return Found::kUnreadable;
  const auto* table = reinterpret_cast<const Table*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const Row& row = table->table[i];
    int local = ntohs(static_cast<u_short>(row.dwLocalPort));
    int remote = ntohs(static_cast<u_short>(row.dwRemotePort));
    if (local != c.localPort || remote != c.remotePort) continue;
    return stateOf(row) == MIB_TCP_STATE_CLOSE_WAIT ? Found::kClosed : Found::kOpen;
  }
  return Found::kAbsent;
}

}  // namespace

bool peerClosedConnection(const ConnectionID& c) {
  Found v4 = scan<MIB_TCPTABLE, MIB_TCPROW>([](MIB_TCPTABLE* t, ULONG* n) { return GetTcpTable(t, n, FALSE); },
                                           [](const MIB_TCPROW& r) { return static_cast<DWORD>(r.dwState); }, c);
  if (v4 == Found::kOpen) return false;
  if (v4 == Found::kClosed) return true;
  Found v6 = scan<MIB_TCP6TABLE, MIB_TCP6ROW>([](MIB_TCP6TABLE* t, ULONG* n) { return GetTcp6Table(t, n, FALSE); },
                                             [](const MIB_TCP6ROW& r) { return static_cast<DWORD>(r.State); }, c);
  if (v6 == Found::kOpen) return false;
  if (v6 == Found::kClosed) return true;
  return v4 == Found::kAbsent && v6 == Found::kAbsent;
}

}  // namespace stewdesk::localui

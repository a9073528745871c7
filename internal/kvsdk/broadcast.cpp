#include "internal/kvsdk/broadcast.h"

namespace stewdesk::kvsdk {

BroadcastParams PackBroadcast(int code, int first, int second, int third) {
  // Shifts on 64-bit values, then the low 32 bits, as the message carries.
  int64_t w = (int64_t{first} << 16) | int64_t{code};
  int64_t l = (int64_t{third} << 16) | int64_t{second};
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(l)};
}

BroadcastCommand UnpackBroadcast(uint32_t wParam, uint32_t lParam) {
  BroadcastCommand c;
  c.code = static_cast<int>(wParam & 0xFFFF);
  c.first = static_cast<int16_t>(static_cast<uint16_t>(wParam >> 16));
  c.lParam = lParam;
  return c;
}

}  // namespace stewdesk::kvsdk

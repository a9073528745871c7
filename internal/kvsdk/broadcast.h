// Packing of the simulator's remote-control message. Each command is a
// code and up to three arguments carried in the message's two parameters:
//   first parameter  = (first  << 16) | code    (low 32 bits, unsigned)
//   second parameter = (third  << 16) | second  (low 32 bits, unsigned)
// Neither the code nor the second argument is cut to 16 bits, so a frame
// number of 65,536 or more passes whole while the third argument is 0.
#pragma once

#include <cstdint>

namespace stewdesk::kvsdk {

enum BroadcastCode : int {
  kCamSwitchPos = 0,
  kCamSwitchNum = 1,
  kCamSetState = 2,
  kReplaySetPlaySpeed = 3,
  kReplaySetPlayPosition = 4,
};

// Camera state bit that hides the simulator's on-screen interface.
inline constexpr int kCamStateUIHidden = 8;

struct BroadcastParams {
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};

BroadcastParams PackBroadcast(int code, int first, int second, int third);

// What the simulator side reads back from the two parameters: the code,
// the first argument as a signed 16-bit value, and the second parameter
// whole (commands split it into second and third as they need).
struct BroadcastCommand {
  int code = 0;
  int first = 0;
  uint32_t lParam = 0;
  int Second16() const { return static_cast<int>(lParam & 0xFFFF); }
  int Third16() const { return static_cast<int>(lParam >> 16); }
};
BroadcastCommand UnpackBroadcast(uint32_t wParam, uint32_t lParam);

}  // namespace stewdesk::kvsdk

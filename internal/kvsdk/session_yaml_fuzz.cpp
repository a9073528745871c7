// libFuzzer target: any text as the simulator's session text, through the
// summary reader and the car-setup extraction.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/kvsdk/session_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::kvsdk;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SessionSummary s = ParseSessionYAML(text);
  for (const auto& d : s.Drivers) (void)PadCarNum(d.CarNumber);
  std::string setup = ExtractCarSetupYAML(text);
  if (setup.size() > 65'536) __builtin_trap();  // the documented bound
  return 0;
}

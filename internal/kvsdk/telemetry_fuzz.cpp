// libFuzzer target: any byte string as the telemetry mapping. The bytes sit
// in a buffer of exactly their size, so a read beyond the mapping shows
// under ASan however the header and descriptors point.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "internal/kvsdk/telemetry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::kvsdk;
  auto copy = std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  MemoryView m{copy.get(), size};
  auto p = inspectMemory(m);
  if (p) (void)ToJson(*p).Dump(false);
  return 0;
}

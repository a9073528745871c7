#include <windows.h>

#include <bit>

#include "internal/base/parallel.h"

namespace stewdesk::base::detail {

// The process affinity mask covers its own processor group.
unsigned UsableCoresOfSystem() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace stewdesk::base::detail

#include <windows.h>

#include <bit>

namespace stewdesk::base {

// Cores in the process affinity mask (of its processor group); 0 when it
// cannot be asked.
unsigned UsableCoresOfSystem() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace stewdesk::base

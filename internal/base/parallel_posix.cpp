#include <sched.h>

namespace stewdesk::base {

// Cores in the affinity mask; 0 when it cannot be asked.
unsigned UsableCoresOfSystem() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace stewdesk::base

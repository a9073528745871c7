/*
 * Holds the table of route registration functions, built on the first call and returned by
 * reference from then on.
 */
#include "tools/kvservice/route_groups.h"

namespace stewdesk::kvservice {

const std::vector<RouteGroup>& RouteGroups() {
  static const std::vector<RouteGroup> groups = {
      RegisterAuthRoutes,
      RegisterSetupsRoutes,
      RegisterReleaseRoutes,
      RegisterProtestRoutes,
  };
  return groups;
}

}  // namespace stewdesk::kvservice

// The endpoint groups of the service stand-in. Each group registers its
// routes on a FakeService; FakeService's constructor calls them all.
#pragma once

#include <vector>

namespace stewdesk::kvservice {

class FakeService;
using RouteGroup = void (*)(FakeService&);

// "/api/version" and "/api/auth/*" (auth_routes.cpp).
void RegisterAuthRoutes(FakeService& svc);
// "/api/setups/*" (setups_routes.cpp).
void RegisterSetupsRoutes(FakeService& svc);
// "/downloads/*" and "/download" (release_routes.cpp).
void RegisterReleaseRoutes(FakeService& svc);

// "/api/protests/*" and "/api/precheck" (protest_routes.cpp).
void RegisterProtestRoutes(FakeService& svc);

// Every group, in registration order (route_groups.cpp).
const std::vector<RouteGroup>& RouteGroups();

}  // namespace stewdesk::kvservice

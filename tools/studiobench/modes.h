// The studiobench modes beyond the default inspection and polling run.
#pragma once

#include <cstdint>

namespace stewdesk::studiobench {

struct BodiesOptions {
  int authenticated = 20;     // concurrent requests with the token
  int unauthenticated = 100;  // concurrent requests without it
  int64_t bodyBytes = 50'000'000;
};
// Peak memory of concurrent large request bodies: to a JSON endpoint with
// the token, to a route that takes large bodies (accepted), and without
// the token; each against the idle figure and the bytes in flight.
int RunBodies(const BodiesOptions& o);

struct SlowClientsOptions {
  int slowConnections = 500;  // each sending its request head a byte a second
  int pollers = 200;          // keep-alive clients, each polling pauseMs apart
  int fewPollers = 90;        // the baseline load
  int pauseMs = 10;           // each poller's pause between its requests
  double seconds = 5;
};
// GET /api/config latency with slow connections open (against none), and
// keep-alive pollers' latency at the full and the baseline count.
int RunSlowClients(const SlowClientsOptions& o);

}  // namespace stewdesk::studiobench

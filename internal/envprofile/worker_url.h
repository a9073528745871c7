// The rule for service addresses stored in profiles: an origin only
// (no credentials, path, query or fragment), https, or http for the
// loopback names. Normalized to lower case without a trailing "/".
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::envprofile {

// Empty input gives "" and no error (no address given). Errors:
// "invalid worker_url: %w", "worker_url cannot contain credentials, query
// parameters, or fragments", "worker_url must be an origin without a
// path", "worker_url must include a hostname", "worker_url must use https
// (or http for localhost/127.0.0.1)". They carry InvalidWorkerURL.
base::Result<std::string> ValidateWorkerURL(std::string_view text);

// Kind of the errors above (and of LoadStore's invalid-address errors).
struct InvalidWorkerURL : base::ErrorKind {};

}  // namespace stewdesk::envprofile

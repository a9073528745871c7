// Whether a service address may carry a token or be downloaded from (sign-in,
// submit, the Studio and the updater all ask):
// https for any host, plain http only for the machine's own loopback
// names. Looser than the profile rule: a path, query or user information
// does not fail it.
#pragma once

#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::serviceclient {

// Errors: "worker URL is required", "invalid worker URL",
// "worker URL %q must use https://".
base::Status ValidateUpdateBaseURL(std::string_view address);

}  // namespace stewdesk::serviceclient

// How the Studio answers a failed call to the protest service.
#pragma once

#include <string>

#include "internal/base/error.h"
#include "internal/localui/replies.h"
#include "internal/serviceclient/api_error.h"

namespace stewdesk::localui {

inline constexpr const char* kSessionExpiredMessage =
    "Verification session expired or revoked \u2014 enter a new verification code";

// The service's own status (502 when it is not an error status) with
// {"error"} plus "code", "download_url" and "min_client_version" when not
// empty.
Reply apiErrorReply(const serviceclient::APIError& e);

// A service refusal of the token (401, through any wrapping) deletes the
// session file and asks for a new code; another service error is passed
// on; anything else (network, local) is 502 with its text.
Reply serviceFailureReply(const base::Error& e, const std::string& sessionPath);

}  // namespace stewdesk::localui

// The command line's side of the address and token choice
// (serviceclient/credentials.h): the sources as a command sees them, and
// its refusal of a saved session issued by another origin.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/envprofile/profile.h"
#include "internal/serviceclient/credentials.h"

namespace stewdesk::cmd {

// The sources of a command: the profile's effective address, the
// --worker-url and --token flags, the environment variables read at start
// and the session file at sessionPath (missing or unreadable = none).
serviceclient::CredentialSources commandSources(const envprofile::Profile& profile, std::string_view workerURLFlag,
                                                std::string_view tokenFlag, const std::string& sessionPath,
                                                const envprofile::EnvVars& env);

// For a saved session of another origin (NoToken::kSessionElsewhere):
// "not signed in to ENV at %q: the saved session is for %q; pass
// --worker-url URL, or save it with `stewdesk env set ENV --worker-url
// URL`" (signing out would not help: the way out is the session's address).
base::Error sessionElsewhereError(const serviceclient::Credentials& c, std::string_view env);

}  // namespace stewdesk::cmd

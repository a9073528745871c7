// Publishing a release from a folder, for `kvservice --release-dir DIR`:
// DIR holds "manifest.json" (a signed manifest document, as
// `stewdesk-release sign` writes it) and the executables it lists.
#pragma once

#include <string>

#include "internal/base/error.h"

namespace stewdesk::kvservice {

class FakeService;

// Serves DIR's manifest.json as "/downloads/manifest.json" (its bytes
// unchanged, the signature covers them), every other regular file of DIR
// as "/downloads/<file name>", and the manifest's version as the latest.
// The signature is not checked here: the client checks it.
// REQUIRES: the service has been started.
base::Status PublishReleaseDir(FakeService& svc, const std::string& dir);

}  // namespace stewdesk::kvservice

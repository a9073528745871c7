// The release tool's commands, callable in-process (tests) and from main:
//
//   stewdesk-release keygen -out KEY.pem
//       writes a new private key (owner-only, never over an existing file)
//       and prints its public key in hex
//   stewdesk-release pubkey -key KEY.pem
//       prints the public key of a private key in hex
//   stewdesk-release sign -key KEY.pem -version V [-published-at T] [-out FILE] EXE...
//       writes the signed manifest listing each executable by its file
//       name with its SHA-256 digest and size
//   stewdesk-release verify -public-key HEX[,HEX...] MANIFEST [EXE...]
//       checks the signature and, for each executable given, its digest
//       and size against the manifest
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::release {

base::Status RunReleaseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace stewdesk::release

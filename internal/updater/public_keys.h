// The release public keys: the only trust anchor of the self-update. A
// manifest is accepted only when one of these keys verifies its signature.
#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"

namespace stewdesk::updater {

// A raw 32-byte Ed25519 public key.
using PublicKey = std::string;

inline constexpr size_t kPublicKeySize = 32;

// The built-in keys as 64 hex digits each, fixed when the program is built
// (the build setting STEWDESK_RELEASE_PUBLIC_KEYS, comma-separated).
const std::vector<std::string>& ReleasePublicKeysHex();

// Decodes hex keys; every entry must be exactly 32 bytes, else
// "invalid baked-in ReleasePublicKeysHex entry".
base::Result<std::vector<PublicKey>> ParsePublicKeysHex(const std::vector<std::string>& hexKeys);

// The decoded built-in keys. A malformed built-in entry is a build defect:
// the program stops with "invalid baked-in ReleasePublicKeysHex entry".
std::vector<PublicKey> DefaultPublicKeys();

}  // namespace stewdesk::updater

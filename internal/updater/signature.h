// Plain Ed25519 signature checks (no pre-hash, no context).
#pragma once

#include <string_view>

namespace stewdesk::updater {

inline constexpr size_t kSignatureSize = 64;

// Whether signature (64 raw bytes) is a valid signature of message by
// publicKey (32 raw bytes). Wrong sizes simply do not verify.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace stewdesk::updater

/*
 * Turns hex key text into raw key bytes, all entries or none: the first bad entry fails the whole
 * list, and for the built-in keys that failure aborts the process instead of leaving a shorter
 * list.
 */
#include "internal/updater/public_keys.h"

#include <cstdio>
#include <cstdlib>

#include "internal/base/hex.h"

namespace stewdesk::updater {

base::Result<std::vector<PublicKey>> ParsePublicKeysHex(const std::vector<std::string>& hexKeys) {
  std::vector<PublicKey> keys;
  for (const auto& h : hexKeys) {
    auto raw = base::HexDecode(h);
    if (!raw || raw->size() != kPublicKeySize) return base::Fail("invalid baked-in ReleasePublicKeysHex entry");
    keys.push_back(std::move(*raw));
  }
  return keys;
}

std::vector<PublicKey> DefaultPublicKeys() {
  auto keys = ParsePublicKeysHex(ReleasePublicKeysHex());
  if (!keys) {
    std::fprintf(stderr, "%s\n", keys.error().message.c_str());
    std::abort();
  }
  return *keys;
}

}  // namespace stewdesk::updater

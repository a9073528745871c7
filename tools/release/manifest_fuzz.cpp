// libFuzzer target: the signed release manifest. The first byte chooses
// what the rest is: a whole published document checked against a test key
// (even), or a payload that the fuzzer signs with that key first (odd), so
// that the payload reader behind the signature check is reached too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/updater/manifest.h"
#include "tools/release/signer.h"

using namespace stewdesk;

namespace {

const release::SigningKey& testKey() {
  static const release::SigningKey key = [] {
    auto k = release::SigningKey::Generate();
    if (!k) __builtin_trap();
    return std::move(*k);
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const release::SigningKey& key = testKey();
  if ((data[0] & 1) == 0) {
    (void)updater::VerifyManifest(rest, {key.PublicKey()});
    return 0;
  }
  auto doc = release::SignedManifestDocument(rest, key);
  if (!doc) return 0;
  auto m = updater::VerifyManifest(*doc, {key.PublicKey()});
  // A payload that decodes under a valid signature has what update needs.
  if (m && (m->Version.empty() || m->Files.empty())) __builtin_trap();
  return 0;
}

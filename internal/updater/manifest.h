// The signed release manifest: what the service publishes at
// "/downloads/manifest.json" and how the program decides to trust it.
//
// The published document is {"manifest": <payload>, "signature": <hex>}.
// The signature (plain Ed25519, 128 hex digits) covers the exact bytes of
// the "manifest" member as they stand in the document, so re-indenting or
// re-encoding the payload after signing breaks it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/updater/public_keys.h"

namespace stewdesk::updater {

struct FileEntry {
  std::string SHA256;  // "sha256": hex digest of the file (either case)
  int64_t Size = 0;    // "size": bytes; 0 or absent = not checked
};

// The signed payload.
struct Manifest {
  std::string Version;                     // "version"
  std::string PublishedAt;                 // "published_at"
  std::map<std::string, FileEntry> Files;  // "files": executable name -> entry
};

// Checks the document's signature against the keys (tried in order; keys
// that are not 32 bytes are skipped) and decodes the verified payload.
// Errors: "decode signed manifest: %w", "signed manifest missing manifest
// or signature", "invalid Ed25519 signature encoding", "manifest Ed25519
// signature verification failed", "decode manifest payload: %w",
// "manifest missing version or files".
base::Result<Manifest> VerifyManifest(std::string_view document, const std::vector<PublicKey>& keys);

// The manifest's JSON form (the signed payload): "version",
// "published_at", "files" in name order.
base::Json ManifestJson(const Manifest& m);

}  // namespace stewdesk::updater

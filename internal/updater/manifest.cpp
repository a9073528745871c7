/*
 * Verifies a signed release manifest and decodes it, and writes a manifest back as JSON.
 * VerifyManifest cuts the payload's raw text out of the document, tries the keys on it, and
 * decodes it only after one has matched. The record tables tie struct fields to JSON keys and
 * serve both reading and writing.
 */
#include "internal/updater/manifest.h"

#include <optional>

#include "internal/base/hex.h"
#include "internal/base/json_fields.h"
#include "internal/base/json_raw.h"
#include "internal/base/json_record.h"
#include "internal/base/text.h"
#include "internal/updater/signature.h"

namespace stewdesk::updater {
namespace {

constexpr auto kFileEntry = base::Record<FileEntry>("FileEntry", base::Field<&FileEntry::SHA256>("sha256"),
                                                    base::Field<&FileEntry::Size>("size"));

constexpr auto kManifest = base::Record<Manifest>("Manifest", base::Field<&Manifest::Version>("version"),
                                                  base::Field<&Manifest::PublishedAt>("published_at"),
                                                  base::Map<&Manifest::Files, kFileEntry>("files"));

}  // namespace

base::Result<Manifest> VerifyManifest(std::string_view document, const std::vector<PublicKey>& keys) {
  auto parsed = base::ParseJSON(document);
  if (!parsed) return base::FailWrap("decode signed manifest", parsed.error());
  std::string signature;
  if (auto st = base::FieldReader(*parsed, "SignedManifest").Str("signature", signature).Done(); !st) {
    return base::FailWrap("decode signed manifest", st.error());
  }
  // A null document decodes to an empty record: nothing to look up.
  std::optional<std::string_view> raw;
  if (!parsed->is_null()) {
    // Taken from the document's own text, because writing the parsed value out again could change
    // spacing and the signature would no longer match.
    auto member = base::RawJSONMember(document, "manifest");
    if (!member) return base::FailWrap("decode signed manifest", member.error());
    raw = *member;
  }
  std::string trimmedSig = base::TrimSpace(signature);
  // Must come before the dereference below, as raw is still unset for a null document.
  if (!raw || raw->empty() || trimmedSig.empty()) {
    return base::Fail("signed manifest missing manifest or signature");
  }
  const std::string_view payload = *raw;

  auto sig = base::HexDecode(trimmedSig);
  if (!sig || sig->size() != kSignatureSize) return base::Fail("invalid Ed25519 signature encoding");

  bool verified = false;
  for (const auto& key : keys) {
    // A key of the wrong size does not block the others. With no usable key, verified stays false
    // and the document is refused.
    if (key.size() != kPublicKeySize) continue;
    if (VerifyEd25519(key, payload, *sig)) {
      verified = true;
      break;
    }
  }
  if (!verified) return base::Fail("manifest Ed25519 signature verification failed");

  Manifest m;
  // Parses the same bytes the signature was checked against, so nothing outside them reaches the
  // result.
  auto payloadJSON = base::ParseJSON(payload);
  if (!payloadJSON) return base::FailWrap("decode manifest payload", payloadJSON.error());
  if (auto st = base::ReadRecord(kManifest, *payloadJSON, m); !st)
    return base::FailWrap("decode manifest payload", st.error());
  // Needed even after a good signature, since an empty version or file list can be signed too.
  if (m.Version.empty() || m.Files.empty()) return base::Fail("manifest missing version or files");
  return m;
}

base::Json ManifestJson(const Manifest& m) { return base::WriteRecord(kManifest, m); }

}  // namespace stewdesk::updater

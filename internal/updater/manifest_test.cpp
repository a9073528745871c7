/*
 * Checks which signed manifests VerifyManifest accepts and which error it gives for the rest, and
 * that malformed key entries are refused. Signed makes a fresh key pair and builds whole documents
 * or bare signatures with it, so a test can pass the matching key, a foreign one or a damaged
 * signature. Refusals covers failures of the outer document and its signature, while
 * SignedButIncompletePayloads signs its payloads properly so that the failure comes from their
 * content. Both compare errors by prefix, since a decode error goes on with details after the
 * colon.
 */
#include "internal/updater/manifest.h"

#include <gtest/gtest.h>

#include "internal/base/hex.h"
#include "internal/updater/public_keys.h"
#include "tools/release/signer.h"

namespace stewdesk::updater {
namespace {

// The first digest is in upper case and the second entry has no size, so decoding has to keep the
// case and fill in 0.
const char kPayload[] =
    R"({"version":"1.4.0","published_at":"2026-12-01T10:00:00Z","files":{)"
    R"("stewdesk-windows-amd64.exe":{"sha256":"AB12","size":42},"stewdesk-linux-amd64":{"sha256":"cd34"}}})";

struct Signed {
  // Generated per instance, so two Signed objects hold unrelated keys; the "unknown key" case
  // relies on that.
  release::SigningKey key = *release::SigningKey::Generate();
  std::string doc(std::string_view payload) { return *release::SignedManifestDocument(payload, key); }
  std::string sigHex(std::string_view payload) { return base::HexEncode(*key.Sign(payload)); }
};

TEST(VerifyManifest, AcceptsSignedPayloadAndDecodesIt) {
  Signed s;
  auto other = *release::SigningKey::Generate();
  // Keys of the wrong size are skipped; any listed key may have signed.
  auto m = VerifyManifest(s.doc(kPayload), {"short", other.PublicKey(), s.key.PublicKey()});
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->Version, "1.4.0");
  EXPECT_EQ(m->PublishedAt, "2026-12-01T10:00:00Z");
  ASSERT_EQ(m->Files.size(), 2u);
  EXPECT_EQ(m->Files["stewdesk-windows-amd64.exe"].SHA256, "AB12");
  EXPECT_EQ(m->Files["stewdesk-windows-amd64.exe"].Size, 42);
  EXPECT_EQ(m->Files["stewdesk-linux-amd64"].Size, 0);

  // Signature with surrounding white space, members in another order.
  std::string doc = R"({"signature": "  )" + s.sigHex(kPayload) + "\\n\", \"manifest\":" + kPayload + "}";
  // The escape in the signature text decodes to a newline, so the value has two leading spaces and
  // a line end that must be trimmed before the hex is decoded.
  EXPECT_TRUE(VerifyManifest(doc, {s.key.PublicKey()}));
}

TEST(VerifyManifest, Refusals) {
  Signed s;
  const std::string sig = s.sigHex(kPayload);
  // The same values, re-indented after signing.
  std::string reindented = R"({"manifest": {"version": "1.4.0", "published_at": "2026-12-01T10:00:00Z", "files": {)"
                           R"("stewdesk-windows-amd64.exe": {"sha256": "AB12", "size": 42}, )"
                           R"("stewdesk-linux-amd64": {"sha256": "cd34"}}}, "signature": ")" +
                           sig + "\"}";
  auto wrap = [](std::string manifest, std::string signature) {
    return R"({"manifest":)" + manifest + R"(,"signature":")" + signature + "\"}";
  };
  struct Case {
    std::string name, doc, want;
  };
  // A full signature is 128 hex digits for 64 bytes: dropping one digit leaves an odd 127,
  // dropping two leaves 126 (63 bytes), and "zz" keeps the length but is not hex. Position 13 of
  // the payload is the first dot of the version, so the changed payload reads 154.0 under the old
  // signature.
  const std::vector<Case> cases = {
      {"re-indented", reindented, "manifest Ed25519 signature verification failed"},
      {"unknown key", Signed().doc(kPayload), "manifest Ed25519 signature verification failed"},
      {"payload changed", wrap(std::string(kPayload).replace(13, 1, "5"), sig),
       "manifest Ed25519 signature verification failed"},
      {"odd hex", wrap(kPayload, sig.substr(1)), "invalid Ed25519 signature encoding"},
      {"short signature", wrap(kPayload, sig.substr(2)), "invalid Ed25519 signature encoding"},
      {"not hex", wrap(kPayload, "zz" + sig.substr(2)), "invalid Ed25519 signature encoding"},
      {"no manifest", R"({"signature":")" + sig + "\"}", "signed manifest missing manifest or signature"},
      {"no signature", R"({"manifest":)" + std::string(kPayload) + "}", "signed manifest missing manifest or signature"},
      {"blank signature", wrap(kPayload, "  "), "signed manifest missing manifest or signature"},
      {"null document", "null", "signed manifest missing manifest or signature"},
      {"not JSON", "{\"manifest\":", "decode signed manifest: "},
      {"signature not text", R"({"manifest":{},"signature":5})", "decode signed manifest: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = VerifyManifest(c.doc, {s.key.PublicKey()});
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().message.starts_with(c.want)) << m.error().message;
  }
}

TEST(VerifyManifest, SignedButIncompletePayloads) {
  Signed s;
  struct Case {
    std::string payload, want;
  };
  // An empty version or files object counts as missing, whereas a value of the wrong JSON type,
  // such as an array for files, is a decode error.
  const Case cases[] = {
      {R"({"version":"1.0.0","files":{}})", "manifest missing version or files"},
      {R"({"version":"","files":{"a":{"sha256":"00"}}})", "manifest missing version or files"},
      {R"({"files":{"a":{"sha256":"00"}}})", "manifest missing version or files"},
      {"null", "manifest missing version or files"},
      {R"({"version":1,"files":{"a":{}}})", "decode manifest payload: "},
      {R"({"version":"1.0.0","files":{"a":{"size":"big"}}})", "decode manifest payload: "},
      {R"({"version":"1.0.0","files":[]})", "decode manifest payload: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto m = VerifyManifest(s.doc(c.payload), {s.key.PublicKey()});
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().message.starts_with(c.want)) << m.error().message;
  }
}

TEST(PublicKeys, BuiltInKeysDecodeAndMalformedEntriesAreRefused) {
  auto keys = DefaultPublicKeys();
  ASSERT_FALSE(keys.empty());
  for (const auto& k : keys) EXPECT_EQ(k.size(), kPublicKeySize);

  const std::string good(64, 'a');
  EXPECT_TRUE(ParsePublicKeysHex({good, std::string(64, 'F')}));
  // In order: no digits, 62 digits (31 bytes), 66 digits (33 bytes), and 64 characters that are
  // not all hex. The good entry in front must not rescue the list.
  for (const auto& bad : std::vector<std::string>{"", good.substr(2), good + "00", "zz" + good.substr(2)}) {
    SCOPED_TRACE(bad);
    auto r = ParsePublicKeysHex({good, bad});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid baked-in ReleasePublicKeysHex entry");
  }
}

}  // namespace
}  // namespace stewdesk::updater

/*
 * Wraps an OpenSSL Ed25519 private key and uses it to produce signed manifest documents. A key
 * comes from Generate or FromPEM, which hand a filled Impl to the private constructor, so a
 * SigningKey starts out with a usable key. For a release, ManifestPayload fixes the bytes to sign
 * and SignedManifestDocument signs them and wraps payload and signature together.
 */
#include "tools/release/signer.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "internal/base/hex.h"
#include "internal/base/json.h"

namespace stewdesk::release {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

}  // namespace

struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
  // EVP_PKEY_free accepts null, so an Impl dropped before its key was set is released correctly
  // too.
  ~Impl() { EVP_PKEY_free(key); }
};

SigningKey::SigningKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Impl to
// delete it. A moved-from key has a null impl_ and can then only be assigned to or destroyed.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

base::Result<SigningKey> SigningKey::Generate() {
  auto impl = std::make_unique<Impl>();
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &impl->key) != 1) {
    return base::Fail("generate Ed25519 key failed");
  }
  return SigningKey(std::move(impl));
}

base::Result<SigningKey> SigningKey::FromPEM(std::string_view pem) {
  // The BIO reads pem in place without copying, so the text must stay alive until parsing ends.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  auto impl = std::make_unique<Impl>();
  if (!bio || !(impl->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr))) {
    return base::Fail("read signing key: not a PEM private key");
  }
  // PEM can hold other key types, such as RSA. The key already belongs to impl, so this early
  // return frees it.
  if (EVP_PKEY_id(impl->key) != EVP_PKEY_ED25519) return base::Fail("read signing key: not an Ed25519 key");
  return SigningKey(std::move(impl));
}

base::Result<std::string> SigningKey::PEM() const {
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  // With no cipher given, the PEM text is written unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), impl_->key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return base::Fail("encode signing key failed");
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so it is copied into a string before bio is freed.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string SigningKey::PublicKey() const {
  unsigned char raw[32];
  size_t len = sizeof raw;
  // There is no Result here: a failure shows as an empty string.
  if (EVP_PKEY_get_raw_public_key(impl_->key, raw, &len) != 1) return {};
  return std::string(reinterpret_cast<const char*>(raw), len);
}

std::string SigningKey::PublicKeyHex() const { return base::HexEncode(PublicKey()); }

base::Result<std::string> SigningKey::Sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  size_t len = sizeof sig;
  // The digest argument is null because Ed25519 does its own hashing; the message must be signed
  // in one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, impl_->key) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) !=
          1) {
    return base::Fail("Ed25519 signing failed");
  }
  return std::string(reinterpret_cast<const char*>(sig), len);
}

std::string ManifestPayload(const updater::Manifest& m) { return updater::ManifestJson(m).Dump(false); }

base::Result<std::string> SignedManifestDocument(std::string_view payload, const SigningKey& key) {
  auto sig = key.Sign(payload);
  if (!sig) return std::unexpected(sig.error());
  base::Json doc = base::Json::MakeObject();
  // The signature covers these exact bytes, so the payload goes in raw; formatting it again could
  // change them and break verification.
  doc.Add("manifest", base::Json::Raw(std::string(payload))).Add("signature", base::Json::Str(base::HexEncode(*sig)));
  return base::MarshalForFile(doc);
}

}  // namespace stewdesk::release

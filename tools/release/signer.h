// Signing releases: an Ed25519 signing key read from (or written as) a
// PKCS#8 PEM file, and the signed manifest document the program verifies.
// Only the release tool and tests sign; the program itself only verifies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/updater/manifest.h"

namespace stewdesk::release {

class SigningKey {
 public:
  // A fresh random key (tests and first-time set-up).
  static base::Result<SigningKey> Generate();
  // Reads a PEM private key; it must be an Ed25519 key.
  static base::Result<SigningKey> FromPEM(std::string_view pem);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  // The private key as PKCS#8 PEM (keep it secret).
  base::Result<std::string> PEM() const;
  // The raw 32-byte public key and its 64-digit hex form.
  std::string PublicKey() const;
  std::string PublicKeyHex() const;
  // The 64-byte signature of message.
  base::Result<std::string> Sign(std::string_view message) const;

 private:
  struct Impl;
  explicit SigningKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The compact JSON payload {"version", "published_at", "files"} with the
// file names in ascending order.
std::string ManifestPayload(const updater::Manifest& m);

// The published document: {"manifest": payload, "signature": hex}, indented
// by two spaces; the payload stays byte for byte as signed.
base::Result<std::string> SignedManifestDocument(std::string_view payload, const SigningKey& key);

}  // namespace stewdesk::release

/*
 * Draws random bytes from OpenSSL and spells them as hex; the two entry points differ only in what
 * they do when RAND_bytes fails.
 */
#include "internal/base/random.h"

#include <openssl/rand.h>

#include <random>
#include <vector>

namespace stewdesk::base {

namespace {

std::string hexOf(const std::vector<unsigned char>& buf) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(buf.size() * 2);
  for (unsigned char b : buf) {
    // High half first, so byte 0x3F gives "3f".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

}  // namespace

std::string RandomHex(size_t nbytes) {
  std::vector<unsigned char> buf(nbytes);
  if (RAND_bytes(buf.data(), static_cast<int>(nbytes)) != 1) {
    // The whole buffer is drawn anew here, keeping the low 8 bits of each value.
    std::random_device rd;
    for (auto& b : buf) b = static_cast<unsigned char>(rd());
  }
  return hexOf(buf);
}

Result<std::string> CryptoRandomHex(size_t nbytes) {
  std::vector<unsigned char> buf(nbytes);
  if (RAND_bytes(buf.data(), static_cast<int>(nbytes)) != 1) {
    return Fail("cryptographic random source unavailable");
  }
  return hexOf(buf);
}

}  // namespace stewdesk::base

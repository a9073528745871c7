// SHA-256 digests, whole or fed piece by piece (downloads that are written
// and hashed at the same time).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace stewdesk::base {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view data);
  // The digest of everything fed so far as 64 lower-case hex digits; the
  // hasher must not be fed afterwards.
  std::string FinalHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The digest of data as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

}  // namespace stewdesk::base

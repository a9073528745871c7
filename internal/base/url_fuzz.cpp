// libFuzzer target: any text as an address, through the URL reader and the
// helpers that compare and trim addresses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/base/text.h"
#include "internal/base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stewdesk::base;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto u = ParseURL(text);
  if (u) {
    (void)URLHostname(*u);
    (void)URLPort(*u);
  }
  std::string trimmed = TrimSpaceAndSlashes(text);
  if (trimmed.size() > text.size()) __builtin_trap();
  (void)ParseURL(trimmed);
  (void)EqualFoldASCII(text, ToLowerASCII(text));
  return 0;
}

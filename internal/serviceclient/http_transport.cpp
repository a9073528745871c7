/*
 * Finds, replaces and removes headers by name, ignoring ASCII case.
 */
#include "internal/serviceclient/http_transport.h"

#include "internal/base/text.h"

namespace stewdesk::serviceclient {

std::string HeaderValue(const Headers& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    if (base::EqualFoldASCII(k, name)) return v;
  }
  // A missing header and one with an empty value look the same to the caller.
  return "";
}

void DelHeader(Headers& h, std::string_view name) {
  std::erase_if(h, [&](const auto& kv) { return base::EqualFoldASCII(kv.first, name); });
}

// The new header goes last, wherever the old one stood.
void SetHeader(Headers& h, std::string_view name, std::string value) {
  DelHeader(h, name);
  h.emplace_back(std::string(name), std::move(value));
}

}  // namespace stewdesk::serviceclient

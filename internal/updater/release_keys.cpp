// The one definition of the built-in release keys. It sits alone in this
// file so that a test executable can compile it again with a test key in
// place of the release key (the shipped program never trusts another key).
#include "internal/updater/public_keys.h"

#ifndef STEWDESK_RELEASE_PUBLIC_KEYS
#error "STEWDESK_RELEASE_PUBLIC_KEYS must be set by the build (comma-separated hex keys)"
#endif

namespace stewdesk::updater {

const std::vector<std::string>& ReleasePublicKeysHex() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = STEWDESK_RELEASE_PUBLIC_KEYS;; ++p) {
      if (*p == ',' || *p == '\0') {
        out.push_back(cur);
        cur.clear();
        if (*p == '\0') break;
      } else if (*p != ' ') {
        cur.push_back(*p);
      }
    }
    return out;
  }();
  return keys;
}

}  // namespace stewdesk::updater

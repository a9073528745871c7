// The contents of a setup file before and after a replacement, for the tests
// that install and import setups: both inside the sizes a setup file may
// have, the new one longer than the old one, so that a replacement that kept
// a part of the old file would show.
#pragma once

#include <string>

namespace stewdesk::testsupport {

inline const std::string kOldSetup = "old setup content, 32 bytes long";
inline const std::string kNewSetup = "new setup content that is longer than the old one";

}  // namespace stewdesk::testsupport

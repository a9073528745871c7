// Sets and clears environment variables of the test process itself, as
// base::GetEnv (and so the code under test) reads them.
#pragma once

#include <string>

namespace stewdesk::testsupport {

void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

}  // namespace stewdesk::testsupport

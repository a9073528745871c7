// Where the program keeps its configuration: <per-user configuration
// folder>/stewdesk, else <home>/.stewdesk, else ./.stewdesk.
#pragma once

#include <string>
#include <string_view>

namespace stewdesk::envprofile {

std::string ConfigBaseDir();
// <configuration folder>/profiles.json
std::string DefaultProfilesPath();
// <configuration folder>/session.json, shared by the environments that
// use the shared service address.
std::string DefaultSessionPath();
// <configuration folder>/session-<env>.json for an environment other than
// "members" (which uses DefaultSessionPath()).
std::string EnvSessionPath(std::string_view env);
// <home>/Documents ("./Documents" when the home folder is unknown).
std::string DocumentsDir();

}  // namespace stewdesk::envprofile

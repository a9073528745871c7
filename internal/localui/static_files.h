// The files of static/, built into the program (the build turns them into
// a generated source); nothing is read from disk at run time.
#pragma once

#include <span>
#include <string_view>

namespace stewdesk::localui {

struct StaticFile {
  std::string_view name;  // path below static/, "/"-separated ("index.html")
  std::string_view data;
};

// Every embedded file, sorted by name.
std::span<const StaticFile> staticFiles();
// The file of that name, or null.
const StaticFile* findStaticFile(std::string_view name);

}  // namespace stewdesk::localui

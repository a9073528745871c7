// The folder a package is built in before it gets its name. A package is
// written into "<out>/.stewdesk-partial-<id>" and renamed to "<out>/<id>"
// only once every file is in place, so the package list (which never shows
// a staging folder) cannot offer a half-written package, and a render
// killed part-way leaves only a folder that this program recognises by its
// name and removes when it next starts.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::packager {

inline constexpr std::string_view kStagingPrefix = ".stewdesk-partial-";

// The staging folder name of package id.
std::string StagingFolderName(std::string_view id);

// Whether name is the staging folder name of a package id ("pkg_" and 12
// lower-case hex digits), the only kind of folder RemoveStagingFolders
// deletes.
bool IsStagingFolderName(std::string_view name);

// Deletes every staging folder directly in outDir (real folders only, never
// a link) that an earlier run left: meant for the start of the program,
// before any render of its own runs. Best effort; the number removed is
// returned.
int RemoveStagingFolders(const std::string& outDir);

// Deletes a package folder so that its readers see it whole or gone: it is
// first renamed to a fresh staging name beside it (the list stops showing
// it at once; on Windows a folder holding a file another program has open
// is refused here and stays whole), then removed. What cannot be removed
// stays under the staging name for RemoveStagingFolders at the next start.
// Errors are the rename's.
base::Status RemovePackageFolder(const std::string& dir);

}  // namespace stewdesk::packager

// Moving a complete folder into place under its final name in one step,
// the way a finished file replaces its temporary name: readers of the
// parent folder see either no folder of that name or the whole one.
#pragma once

#include <string>

#include "internal/base/error.h"

namespace stewdesk::base {

// Renames the folder from to the name to, in the same parent folder or on
// the same volume. An existing entry named to is never replaced: the call
// fails with "rename <from> <to>: file exists" and both stay as they were.
// On Windows (MoveFileExW without replacing) a folder that another program
// holds open for a moment (a virus scanner reading a new video) is retried
// for up to about two seconds before the call gives up.
Status RenameFolderNoReplace(const std::string& from, const std::string& to);

}  // namespace stewdesk::base

// File helpers shared by every package that writes state.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

// Random bytes in the temporary name of WriteFileAtomic (twice as many hex
// digits): ".<name>.tmp-<hex>" beside the target.
inline constexpr size_t kAtomicWriteRandomBytes = 6;

// Writes data to path through a temporary file in the same folder: the
// temporary file gets `perm` before any byte is written, is renamed over
// the target when complete, and is removed on every failure, so the target
// is either the old file or the whole new one. Temporary files of the same
// target that a killed write left (untouched for a minute) go first.
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm);

// Reads a whole file ("open <path>: <reason>" style errors).
Result<std::string> ReadFile(const std::string& path);

// std::fopen for a UTF-8 path: on Windows the narrow fopen would read the
// name in the ANSI code page, so a name outside it (a user folder named
// "José") could not be opened; there the wide call is used.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Creates a folder and its parents with the given permissions.
Status MakeDirs(const std::string& path, unsigned perm);

}  // namespace stewdesk::base

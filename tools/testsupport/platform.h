// What tests need to know of, or do to, the platform they run on.
#pragma once

#include <filesystem>
#include <string>

namespace stewdesk::testsupport {

// Sets and clears environment variables of the test process itself, as
// base::GetEnv (and so the code under test) reads them.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// The permission bits of a file or folder (for example 0600; 0 when it is
// missing); `fallback` on Windows, which has none.
unsigned FileModeOr(const std::filesystem::path& p, unsigned fallback);

// Whether a folder without write permission refuses new files: not for
// root, and not on Windows, where the read-only attribute of a folder
// does not stop writes into it.
bool ReadOnlyFoldersRefuseWrites();

// Makes `link` a link to the folder `target`: a symbolic link on POSIX, a
// junction on Windows (which needs no privilege). False when the system
// makes none (Wine 8 makes neither symbolic links nor junctions).
bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Whether the file system takes a name in any letter case for the same
// file (Windows).
bool FileNamesIgnoreCase();

// The short (8.3) name of an existing path on Windows; empty when the
// system has none for it, and always on POSIX.
std::filesystem::path ShortPathName(const std::filesystem::path& p);

// The system's reason for a missing file as the program words it: "no such
// file or directory" on Linux, "The system cannot find the file
// specified." on Windows.
std::string FileNotFoundText();
// The same for a file whose folder is missing too: on Windows "The system
// cannot find the path specified.".
std::string PathNotFoundText();

}  // namespace stewdesk::testsupport

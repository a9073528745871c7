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

// The system's reason for a missing file as the program words it: "no such
// file or directory" on Linux, "The system cannot find the file
// specified." on Windows.
std::string FileNotFoundText();
// The same for a file whose folder is missing too: on Windows "The system
// cannot find the path specified.".
std::string PathNotFoundText();

}  // namespace stewdesk::testsupport

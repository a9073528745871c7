// Whether a path names a folder, for the Windows files: Windows answers
// "access denied" where other systems say "is a directory", and the files
// that meet that case ask here to say the same as the others.
#pragma once

#include <windows.h>

#include <string>

namespace stewdesk::base {

inline bool IsFolderW(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace stewdesk::base

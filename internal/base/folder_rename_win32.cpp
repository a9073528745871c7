#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "internal/base/folder_rename.h"
#include "internal/base/wide_text.h"

namespace stewdesk::base {

namespace {

// A file just written inside the folder may still be open in a scanner or
// the search indexer; MoveFileExW then answers "access denied" or a
// sharing violation until it lets go.
constexpr int kBusyRetries = 40;
constexpr auto kBusyPause = std::chrono::milliseconds(50);

}  // namespace

Status RenameFolderNoReplace(const std::string& from, const std::string& to) {
  const std::wstring wfrom = WidenUTF8(from), wto = WidenUTF8(to);
  // Said up front: over an existing folder some versions answer "access
  // denied", which would be retried as a busy folder.
  if (GetFileAttributesW(wto.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(MakeError("rename " + from + " " + to + ": " + ErrnoText(EEXIST)));
  }
  for (int attempt = 0;; ++attempt) {
    // No MOVEFILE_REPLACE_EXISTING: an existing target is an error. No
    // MOVEFILE_COPY_ALLOWED: a folder is moved whole or not at all.
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), 0)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      return std::unexpected(MakeError("rename " + from + " " + to + ": " + ErrnoText(EEXIST)));
    }
    const bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!busy || attempt >= kBusyRetries) {
      return std::unexpected(MakeError("rename " + from + " " + to + ": " + SystemErrorText(code)));
    }
    std::this_thread::sleep_for(kBusyPause);
  }
}

}  // namespace stewdesk::base

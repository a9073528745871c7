#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "internal/base/file_image.h"
#include "internal/base/folder_win32.h"
#include "internal/base/wide_text.h"

namespace stewdesk::base::detail {

Result<ReadOnlyFile> OpenReadOnly(const std::string& path) {
  HANDLE h = CreateFileW(WidenUTF8(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Windows refuses to open a folder as a file; say what other systems
    // say when they read one.
    if (code == ERROR_ACCESS_DENIED && IsFolderW(WidenUTF8(path))) return std::unexpected(PathError("read", path, EISDIR));
    return std::unexpected(SystemError("open", path, code));
  }
  return ReadOnlyFile{reinterpret_cast<intptr_t>(h)};
}

int64_t SizeOf(ReadOnlyFile f) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(f.handle), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

Result<size_t> ReadAt(ReadOnlyFile f, const std::string& path, int64_t offset, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    // Positional reads through OVERLAPPED offsets on a synchronous handle,
    // so several threads can read their own ranges of one handle.
    OVERLAPPED at = {};
    const uint64_t pos = static_cast<uint64_t>(offset) + got;
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(f.handle), buf + got, want, &read, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return std::unexpected(SystemError("read", path, code));
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

void CloseReadOnly(ReadOnlyFile f) {
  if (f.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(f.handle));
}

size_t PageSize() {
  static const size_t page = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
  }();
  return page;
}

char* TakePages(size_t bytes) {
  return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// Decommitted pages leave the working set and the commit charge; the
// range stays reserved until FreePages.
void ReturnPages(char* p, size_t bytes) { VirtualFree(p, bytes, MEM_DECOMMIT); }

void FreePages(char* p, size_t /*bytes*/) { VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace stewdesk::base::detail

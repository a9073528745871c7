// Link-aware file status and real paths on Windows. The standard library
// here neither reports links nor resolves them, so a symbolic link or a
// junction would pass for the folder or file it points to; the file
// attributes and the final path of an opened handle do see them.
#include <windows.h>

#include <string>

#include "internal/base/confine.h"

namespace stewdesk::base {

namespace fs = std::filesystem;

fs::file_type LinkType(const fs::path& p, std::error_code& ec) {
  ec.clear();
  DWORD attrs = GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    ec.assign(static_cast<int>(err), std::system_category());
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return fs::file_type::not_found;
    return fs::file_type::none;
  }
  // Any reparse point (symbolic link, junction, mount point) counts as a link.
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return fs::file_type::symlink;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return fs::file_type::directory;
  if (attrs & FILE_ATTRIBUTE_DEVICE) return fs::file_type::character;
  return fs::file_type::regular;
}

fs::path RealPath(const fs::path& p, std::error_code& ec) {
  ec.clear();
  // Folders can only be opened with backup semantics; no access right is
  // needed to ask for the final path.
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(GetLastError()), std::system_category());
    return {};
  }
  std::wstring buf(MAX_PATH, L'\0');
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), flags);
  if (n >= buf.size()) {
    buf.assign(n, L'\0');
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), flags);
  }
  DWORD err = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) {
    ec.assign(static_cast<int>(n == 0 ? err : ERROR_INSUFFICIENT_BUFFER), std::system_category());
    return {};
  }
  buf.resize(n);
  // "\\?\C:\dir" is "C:\dir"; "\\?\UNC\server\share" is "\\server\share".
  if (buf.starts_with(L"\\\\?\\UNC\\")) {
    buf = L"\\\\" + buf.substr(8);
  } else if (buf.starts_with(L"\\\\?\\")) {
    buf = buf.substr(4);
  }
  return fs::path(buf);
}

}  // namespace stewdesk::base

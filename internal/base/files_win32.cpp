#include <windows.h>

#include "internal/base/wide_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/base/files.h"
#include "internal/base/random.h"

namespace stewdesk::base {
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned /*perm*/) {
  std::filesystem::path target = std::filesystem::u8path(path);
  std::filesystem::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" + RandomHex(6));
  HANDLE h = CreateFileW(tmp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(WinAPIError("open", path, GetLastError()));
  size_t off = 0;
  while (off < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(h, data.data() + off, chunk, &written, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      DeleteFileW(tmp.wstring().c_str());
      return std::unexpected(WinAPIError("write", path, code));
    }
    off += written;
  }
  FlushFileBuffers(h);
  CloseHandle(h);
  if (!MoveFileExW(tmp.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    DeleteFileW(tmp.wstring().c_str());
    return std::unexpected(WinAPIError("rename", path, code));
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return Fail("open " + path + ": The system cannot find the file specified.");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Status MakeDirs(const std::string& path, unsigned /*perm*/) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::u8path(path), ec);
  if (ec) return Fail("mkdir " + path + ": " + ec.message());
  return {};
}

}  // namespace stewdesk::base

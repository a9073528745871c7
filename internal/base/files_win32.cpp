/*
 * Gives the file helpers their Windows form, with UTF-8 paths widened for the system calls.
 * WriteFileAtomic writes a new file beside the target, closes it and moves it over the target,
 * deleting it if a write or the move fails. Where Windows reports a folder as denied access, the
 * error is turned into EISDIR so that messages match those of other systems. The perm arguments
 * have no effect here.
 */
#include <windows.h>

#include "internal/base/u8path.h"
#include "internal/base/wide_text.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/folder_win32.h"
#include "internal/base/random.h"
#include "internal/base/stale_temp.h"

namespace stewdesk::base {
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned /*perm*/) {
  std::filesystem::path target = PathFromUTF8(path);
  // ".<name>.tmp-<hex>": the sweep of leftovers matches the same prefix.
  const std::string tmpPrefix = "." + PathToUTF8(target.filename()) + ".tmp-";
  RemoveStaleTempFiles(PathToUTF8(target.parent_path()), tmpPrefix + "*", 2 * kAtomicWriteRandomBytes);
  std::filesystem::path tmp = target.parent_path() / PathFromUTF8(tmpPrefix + RandomHex(kAtomicWriteRandomBytes));
  // Share mode 0 keeps others from opening the file while it is written; CREATE_NEW fails if the
  // name exists.
  HANDLE h = CreateFileW(tmp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(SystemError("open", path, GetLastError()));
  size_t off = 0;
  while (off < data.size()) {
    // WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 MiB: 2.5 MiB takes
    // three calls.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(h, data.data() + off, chunk, &written, nullptr)) {
      // Saved first, since the cleanup calls can replace the last error.
      DWORD code = GetLastError();
      CloseHandle(h);
      DeleteFileW(tmp.wstring().c_str());
      return std::unexpected(SystemError("write", path, code));
    }
    off += written;
  }
  FlushFileBuffers(h);
  // The handle shares nothing, so it must be closed before the file can be moved or deleted.
  CloseHandle(h);
  if (!MoveFileExW(tmp.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    DeleteFileW(tmp.wstring().c_str());
    if (code == ERROR_ACCESS_DENIED && IsFolderW(target.wstring())) return std::unexpected(PathError("rename", path, EISDIR));
    return std::unexpected(SystemError("rename", path, code));
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  std::FILE* f = _wfopen(WidenUTF8(path).c_str(), L"rb");
  if (f == nullptr) {
    const int err = errno;
    if (err == EACCES && IsFolderW(WidenUTF8(path))) return std::unexpected(PathError("read", path, EISDIR));
    return std::unexpected(PathError("open", path, err));
  }
  std::string out;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it needs
  // the stream still open.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::unexpected(PathError("read", path, EIO));
  return out;
}

Status MakeDirs(const std::string& path, unsigned /*perm*/) {
  std::error_code ec;
  std::filesystem::create_directories(PathFromUTF8(path), ec);
  // An existing folder is no error: create_directories then returns false but leaves ec clear.
  if (ec) return std::unexpected(PathError("mkdir", path, ec));
  return {};
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(WidenUTF8(path).c_str(), WidenUTF8(mode).c_str());
}

}  // namespace stewdesk::base

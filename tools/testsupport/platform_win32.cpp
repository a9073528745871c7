/*
 * Gives the Windows answers to the same questions, and does the work that has no direct Win32
 * call. Text arrives as UTF-8 and is widened for the W functions. A folder link is built by hand
 * as a junction: an empty folder is created, then a mount-point record is written onto it. Errors
 * come back as false or an empty path.
 */
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/base/wide_text.h"
#include "tools/testsupport/platform.h"

namespace stewdesk::testsupport {

// Both the process environment (GetEnvironmentVariableW, child processes)
// and the C runtime's copy (getenv, the time zone) are updated.
void SetEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(base::WidenUTF8(name).c_str(), base::WidenUTF8(value).c_str());
  _wputenv_s(base::WidenUTF8(name).c_str(), base::WidenUTF8(value).c_str());
}

void UnsetEnv(const std::string& name) {
  // A null value deletes the variable from the process environment.
  SetEnvironmentVariableW(base::WidenUTF8(name).c_str(), nullptr);
  _wputenv_s(base::WidenUTF8(name).c_str(), L"");
}

unsigned FileModeOr(const std::filesystem::path&, unsigned fallback) { return fallback; }

bool ReadOnlyFoldersRefuseWrites() { return false; }

namespace {

// The mount-point form of REPARSE_DATA_BUFFER (declared in the driver
// kit's headers only): the substitute name "\??\C:\dir" and the
// print name, both with their terminating zeros, one after the other.
struct MountPointBuffer {
  DWORD ReparseTag;
  // Counts the bytes after the first 8 (tag, this length and Reserved), so it covers the four name
  // fields below and the names themselves.
  WORD ReparseDataLength;
  WORD Reserved;
  // Offsets and lengths are in bytes, not characters. Offsets count from the end of this struct,
  // and lengths leave out the terminating zeros.
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
};

}  // namespace

bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  // A junction stores a full path, so a relative target is resolved against the current folder
  // first.
  std::filesystem::path abs = std::filesystem::absolute(target, ec);
  // CreateDirectoryW fails when the link path already exists, so the RemoveDirectoryW below only
  // ever meets a folder made here.
  if (ec || !CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring print = abs.wstring();
  const std::wstring substitute = L"\\??\\" + print;
  const size_t subBytes = substitute.size() * sizeof(wchar_t), printBytes = print.size() * sizeof(wchar_t);
  const size_t pathBytes = subBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
  // The vector starts zeroed, which supplies both terminating zeros; the copies below write only
  // the characters.
  std::vector<std::byte> buf(sizeof(MountPointBuffer) + pathBytes);
  MountPointBuffer head{};
  head.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  // The 8 is the size of the four WORD name fields. For C:\dir the names take 20 and 12 bytes, so
  // pathBytes is 20 + 2 + 12 + 2 = 36, this length is 44 and the print name starts at offset 22.
  head.ReparseDataLength = static_cast<WORD>(8 + pathBytes);
  head.SubstituteNameLength = static_cast<WORD>(subBytes);
  head.PrintNameOffset = static_cast<WORD>(subBytes + sizeof(wchar_t));
  head.PrintNameLength = static_cast<WORD>(printBytes);
  std::memcpy(buf.data(), &head, sizeof head);
  std::memcpy(buf.data() + sizeof head, substitute.data(), subBytes);
  std::memcpy(buf.data() + sizeof head + head.PrintNameOffset, print.data(), printBytes);
  // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; FILE_FLAG_OPEN_REPARSE_POINT addresses the
  // folder itself rather than what a link leads to.
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE;
  DWORD got = 0;
  if (ok) {
    ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &got,
                         nullptr) != 0;
    CloseHandle(h);
  }
  // Leaves no plain empty folder behind that a test could take for the link.
  if (!ok) RemoveDirectoryW(link.c_str());
  return ok;
}

bool FileNamesIgnoreCase() { return true; }

std::filesystem::path ShortPathName(const std::filesystem::path& p) {
  // With no buffer the call returns the size including the terminating zero; the second call
  // returns the length without it. A second result that does not fit the buffer therefore counts
  // as a failure.
  DWORD n = GetShortPathNameW(p.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  n = GetShortPathNameW(p.c_str(), buf.data(), n);
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  std::filesystem::path shortName(buf);
  // A result equal to the input means there is no separate short name to report.
  return shortName == p ? std::filesystem::path() : shortName;
}

std::string FileNotFoundText() { return "The system cannot find the file specified."; }

std::string PathNotFoundText() { return "The system cannot find the path specified."; }

}  // namespace stewdesk::testsupport

/*
 * The Windows counterpart of the same life cycle: Create opens a new file under a random name,
 * Write fills it, Close flushes and releases the handle, and RenameTo puts it in place of the
 * target. The handle is opened without sharing, so Close has to come before RenameTo. Remove
 * closes the handle itself if need be, while the destructor closes it and leaves the file on disk.
 * Paths are kept as UTF-8 and widened at each system call.
 */
#include <windows.h>

#include <cerrno>

#include "internal/base/folder_win32.h"
#include "internal/base/random.h"
#include "internal/base/stale_temp.h"
#include "internal/base/temp_file.h"
#include "internal/base/wide_text.h"

namespace stewdesk::base {
struct TempFile::Impl {
  // INVALID_HANDLE_VALUE, not null, marks a closed file, as that is what CreateFileW returns on
  // failure.
  HANDLE h = INVALID_HANDLE_VALUE;
};

TempFile::TempFile(std::unique_ptr<Impl> impl, std::string path, std::string shownAs)
    : impl_(std::move(impl)), path_(std::move(path)), shownAs_(std::move(shownAs)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile() {
  if (impl_ && impl_->h != INVALID_HANDLE_VALUE) CloseHandle(impl_->h);
}

// The file lies in the user's own folder; Windows has no permission bits
// to set here, the folder's access list protects it.
Result<TempFile> TempFile::Create(const std::string& dir, std::string_view pattern, std::string shownAs) {
  std::string prefix(pattern), suffix;
  // With "out-*.tmp" the name becomes "out-", random hex, ".tmp"; a pattern without '*' gets the
  // hex at its end.
  if (size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = std::string(pattern.substr(0, star));
    suffix = std::string(pattern.substr(star + 1));
  }
  std::string base = dir.empty() ? "." : dir;
  // Leftovers of this pattern from writes that were killed go first.
  RemoveStaleTempFiles(base, pattern, 2 * kTempFileRandomBytes);
  for (int attempt = 0;; attempt++) {
    std::string path = base + "\\" + prefix + RandomHex(kTempFileRandomBytes) + suffix;
    // Share mode 0 keeps others from opening the file while it is written; CREATE_NEW fails if the
    // name is taken.
    HANDLE h = CreateFileW(WidenUTF8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto impl = std::make_unique<Impl>();
      impl->h = h;
      return TempFile(std::move(impl), path, std::move(shownAs));
    }
    // Read at once, since later system calls may replace the last error.
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
    if (!shownAs.empty()) return std::unexpected(SystemError("open", shownAs, code));
    return std::unexpected(SystemError("createtemp", base + "\\" + std::string(pattern), code));
  }
}

Status TempFile::Chmod(unsigned) { return {}; }

Status TempFile::Write(std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    // WriteFile counts in 32 bits, so data goes out in pieces of at most 1 MiB: 2.5 MiB takes 1, 1
    // and 0.5.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(impl_->h, data.data() + off, chunk, &written, nullptr)) {
      return std::unexpected(SystemError("write", shown(), GetLastError()));
    }
    off += written;
  }
  return {};
}

Status TempFile::Close() {
  if (impl_->h == INVALID_HANDLE_VALUE) return std::unexpected(SystemError("close", shown(), ERROR_INVALID_HANDLE));
  HANDLE h = impl_->h;
  // Marked closed first, so neither a second Close nor the destructor touches the old handle.
  impl_->h = INVALID_HANDLE_VALUE;
  // The result is ignored: a failed flush does not fail Close.
  FlushFileBuffers(h);
  if (!CloseHandle(h)) return std::unexpected(SystemError("close", shown(), GetLastError()));
  return {};
}

void TempFile::Remove() {
  if (impl_->h != INVALID_HANDLE_VALUE) {
    // The file can't be deleted while this unshared handle is open.
    CloseHandle(impl_->h);
    impl_->h = INVALID_HANDLE_VALUE;
  }
  DeleteFileW(WidenUTF8(path_).c_str());
}

Status TempFile::RenameTo(const std::string& target) {
  // No copying is allowed by the flags, so a target on another volume fails.
  if (!MoveFileExW(WidenUTF8(path_).c_str(), WidenUTF8(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    const std::string op = shownAs_.empty() ? "rename " + path_ : "rename";
    const std::string& shown = shownAs_.empty() ? target : shownAs_;
    // Windows answers "access denied" when the target is a folder; EISDIR tells the caller the
    // real reason.
    if (code == ERROR_ACCESS_DENIED && IsFolderW(WidenUTF8(target))) return std::unexpected(PathError(op, shown, EISDIR));
    return std::unexpected(SystemError(op, shown, code));
  }
  return {};
}

}  // namespace stewdesk::base

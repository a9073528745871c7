#include <windows.h>

#include "internal/base/random.h"
#include "internal/base/temp_file.h"

namespace stewdesk::base {
namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

Error winError(std::string_view op, std::string_view path, DWORD code) {
  return MakeError(std::string(op) + " " + std::string(path) + ": winapi error #" + std::to_string(code));
}

}  // namespace

struct TempFile::Impl {
  HANDLE h = INVALID_HANDLE_VALUE;
};

TempFile::TempFile(std::unique_ptr<Impl> impl, std::string path) : impl_(std::move(impl)), path_(std::move(path)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile() {
  if (impl_ && impl_->h != INVALID_HANDLE_VALUE) CloseHandle(impl_->h);
}

// The file lies in the user's own folder; Windows has no permission bits
// to set here, the folder's access list protects it.
Result<TempFile> TempFile::Create(const std::string& dir, std::string_view pattern) {
  std::string prefix(pattern), suffix;
  if (size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = std::string(pattern.substr(0, star));
    suffix = std::string(pattern.substr(star + 1));
  }
  std::string base = dir.empty() ? "." : dir;
  for (int attempt = 0;; attempt++) {
    std::string path = base + "\\" + prefix + RandomHex(5) + suffix;
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto impl = std::make_unique<Impl>();
      impl->h = h;
      return TempFile(std::move(impl), path);
    }
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
    return std::unexpected(winError("createtemp", base + "\\" + std::string(pattern), code));
  }
}

Status TempFile::Chmod(unsigned) { return {}; }

Status TempFile::Write(std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(impl_->h, data.data() + off, chunk, &written, nullptr)) {
      return std::unexpected(winError("write", path_, GetLastError()));
    }
    off += written;
  }
  return {};
}

Status TempFile::Close() {
  if (impl_->h == INVALID_HANDLE_VALUE) return std::unexpected(winError("close", path_, ERROR_INVALID_HANDLE));
  HANDLE h = impl_->h;
  impl_->h = INVALID_HANDLE_VALUE;
  FlushFileBuffers(h);
  if (!CloseHandle(h)) return std::unexpected(winError("close", path_, GetLastError()));
  return {};
}

void TempFile::Remove() {
  if (impl_->h != INVALID_HANDLE_VALUE) {
    CloseHandle(impl_->h);
    impl_->h = INVALID_HANDLE_VALUE;
  }
  DeleteFileW(widen(path_).c_str());
}

Status TempFile::RenameTo(const std::string& target) {
  if (!MoveFileExW(widen(path_).c_str(), widen(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return std::unexpected(winError("rename " + path_, target, GetLastError()));
  }
  return {};
}

}  // namespace stewdesk::base

// A whole file read into memory that can shrink while it is used.
//
// The bytes live in pages taken straight from the system, and ranges of
// pages that are no longer needed can be handed back one at a time, so a
// reader that decodes a large file front to back need not hold all of it
// and all of its decoded form at once. Large files are read by several
// threads, each with its own range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

class FileImage {
 public:
  FileImage() = default;
  FileImage(FileImage&& o) noexcept;
  FileImage& operator=(FileImage&& o) noexcept;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;
  ~FileImage();

  // Reads the whole file, or its first `limit` bytes when limit >= 0.
  // Errors as the system reports them: "open <path>: <reason>",
  // "read <path>: <reason>". A file that grows or shrinks meanwhile reads
  // as far as it goes.
  static Result<FileImage> Read(const std::string& path, int64_t limit = -1);

  // An image holding a copy of bytes (tests and in-memory callers).
  static FileImage Copy(std::string_view bytes);

  std::string_view View() const { return {data_, size_}; }
  operator std::string_view() const { return View(); }  // NOLINT: an image is its bytes
  size_t size() const { return size_; }
  // The size of the file when it was opened; -1 when it could not be asked.
  int64_t FileSize() const { return fileSize_; }

  // Hands the whole pages inside [from, to) back to the system. Their bytes
  // must not be read afterwards; everything outside stays valid.
  void Release(size_t from, size_t to);
  // Hands every page back; the image is then empty.
  void Clear();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;      // bytes of the file held
  size_t capacity_ = 0;  // bytes of pages taken
  int64_t fileSize_ = -1;
};

inline bool operator==(const FileImage& a, std::string_view b) { return a.View() == b; }

namespace detail {
// Platform pieces of FileImage (file_image_posix.cpp, file_image_win32.cpp).
struct ReadOnlyFile {
  intptr_t handle = -1;
};
Result<ReadOnlyFile> OpenReadOnly(const std::string& path);
int64_t SizeOf(ReadOnlyFile f);  // -1 when unknown
// Reads up to n bytes at offset; fewer only at the end of the file.
Result<size_t> ReadAt(ReadOnlyFile f, const std::string& path, int64_t offset, char* buf, size_t n);
void CloseReadOnly(ReadOnlyFile f);
size_t PageSize();
char* TakePages(size_t bytes);  // null when the system refuses
void ReturnPages(char* p, size_t bytes);  // content dropped, range stays reserved
void FreePages(char* p, size_t bytes);
}  // namespace detail

}  // namespace stewdesk::base

/*
 * Reads a file into pages taken from the system, so that parts of it can be handed back while the
 * rest is in use. Read asks for the size, fills that many bytes in parallel pieces, then reads on
 * in sequence for anything beyond it. An image owns its pages: moving passes them on and leaves
 * the source empty, and Clear or the destructor frees them.
 */
#include "internal/base/file_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "internal/base/parallel.h"

namespace stewdesk::base {
namespace {

// Each reading thread takes pieces of this size; below two pieces a single
// thread reads the file.
constexpr size_t kReadPiece = size_t{8} << 20;
constexpr size_t kTailPiece = size_t{1} << 16;

size_t roundUpToPages(size_t n) {
  const size_t page = detail::PageSize();
  // Rounds up: with 4096-byte pages, 5000 becomes 8192 and 4096 stays as it is.
  return (n + page - 1) / page * page;
}

}  // namespace

FileImage::FileImage(FileImage&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      fileSize_(std::exchange(o.fileSize_, -1)) {}

FileImage& FileImage::operator=(FileImage&& o) noexcept {
  if (this != &o) {
    // The old pages must be freed before the pointer to them is overwritten.
    Clear();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    fileSize_ = std::exchange(o.fileSize_, -1);
  }
  return *this;
}

FileImage::~FileImage() { Clear(); }

void FileImage::Clear() {
  if (data_) detail::FreePages(data_, capacity_);
  // Nulling the pointer makes a second Clear, or the destructor after it, do nothing. The recorded
  // file size is kept.
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void FileImage::Release(size_t from, size_t to) {
  const size_t page = detail::PageSize();
  to = std::min(to, capacity_);
  // Rounds inward so that bytes outside the range survive: with 4096-byte pages, 100 to 10000
  // returns only 4096 to 8192.
  const size_t first = (from + page - 1) / page * page;
  const size_t last = to / page * page;
  if (first < last) detail::ReturnPages(data_ + first, last - first);
}

FileImage FileImage::Copy(std::string_view bytes) {
  FileImage img;
  if (bytes.empty()) return img;
  img.capacity_ = roundUpToPages(bytes.size());
  img.data_ = detail::TakePages(img.capacity_);
  if (!img.data_) throw std::bad_alloc();
  std::memcpy(img.data_, bytes.data(), bytes.size());
  img.size_ = bytes.size();
  img.fileSize_ = static_cast<int64_t>(bytes.size());
  return img;
}

Result<FileImage> FileImage::Read(const std::string& path, int64_t limit) {
  auto opened = detail::OpenReadOnly(path);
  if (!opened) return std::unexpected(opened.error());
  // Closes the file on every way out of the function.
  struct closer {
    detail::ReadOnlyFile f;
    ~closer() { detail::CloseReadOnly(f); }
  } close{*opened};
  const detail::ReadOnlyFile f = *opened;

  FileImage img;
  img.fileSize_ = detail::SizeOf(f);
  size_t want = img.fileSize_ > 0 ? static_cast<size_t>(img.fileSize_) : 0;
  if (limit >= 0) want = std::min(want, static_cast<size_t>(limit));

  // The size known in advance is read in pieces, several at a time.
  if (want > 0) {
    img.capacity_ = roundUpToPages(want);
    img.data_ = detail::TakePages(img.capacity_);
    if (!img.data_) return Fail("read " + path + ": out of memory");
    // A file of 20 MiB makes three pieces, the last of 4 MiB.
    const size_t pieces = (want + kReadPiece - 1) / kReadPiece;
    std::vector<size_t> got(pieces, 0);
    // Each task writes only its own slot in got and errors, so the threads need no lock.
    std::vector<Error> errors(pieces);
    std::atomic<bool> failed{false};
    RunTasks(pieces, ThreadsForWork(pieces, 2), [&](size_t k) {
      const size_t at = k * kReadPiece;
      const size_t n = std::min(kReadPiece, want - at);
      auto r = detail::ReadAt(f, path, static_cast<int64_t>(at), img.data_ + at, n);
      if (!r) {
        errors[k] = r.error();
        failed = true;
        return;
      }
      got[k] = *r;
    });
    if (failed) {
      // With several failures, the one nearest the start of the file is reported.
      for (auto& e : errors) {
        if (!e.message.empty()) return std::unexpected(e);
      }
    }
    // A file that shrank meanwhile ends at its first short piece.
    size_t have = 0;
    // Bytes after a short piece are not counted, since a gap would lie before them.
    for (size_t k = 0; k < pieces; ++k) {
      have += got[k];
      if (got[k] < std::min(kReadPiece, want - k * kReadPiece)) break;
    }
    img.size_ = have;
    if (have < want) return img;
  }

  // Whatever lies beyond the known size (a file that grew, or one whose
  // size could not be asked) is read on in small pieces.
  std::string rest;
  std::vector<char> buf(kTailPiece);
  for (;;) {
    size_t room = buf.size();
    const size_t have = img.size_ + rest.size();
    // The inner min keeps the subtraction from wrapping below zero; at the limit the room is 0 and
    // the loop ends.
    if (limit >= 0) room = std::min(room, static_cast<size_t>(limit) - std::min(have, static_cast<size_t>(limit)));
    if (room == 0) break;
    auto r = detail::ReadAt(f, path, static_cast<int64_t>(have), buf.data(), room);
    if (!r) return std::unexpected(r.error());
    if (*r == 0) break;
    rest.append(buf.data(), *r);
  }
  if (rest.empty()) return img;
  std::string whole(img.View());
  whole += rest;
  FileImage grown = Copy(whole);
  // Copy records the number of bytes held, so the size asked at opening, or -1, is put back.
  grown.fileSize_ = img.fileSize_;
  return grown;
}

}  // namespace stewdesk::base

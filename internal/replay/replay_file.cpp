#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "internal/replay/replay_info.h"

namespace stewdesk::replay {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Only a regular file (links followed) is opened: a device such as
// /dev/zero would read without end, a FIFO would block, a folder fails
// only once read.
base::Result<FilePtr> openForReading(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    return base::Fail("open " + path + ": not a regular file");
  }
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::unexpected(base::PathError("open", path, errno));
  return f;
}

// Reads up to limit bytes (all of the file when limit < 0). The size known
// in advance only sizes the buffer; the bytes actually read decide.
base::Result<std::string> readUpTo(std::FILE* f, const std::string& path, int64_t sizeHint,
                                   int64_t limit) {
  std::string data;
  int64_t want = sizeHint > 0 ? sizeHint : 0;
  if (limit >= 0) want = std::min(want, limit);
  data.resize(static_cast<size_t>(want));
  size_t got = 0;
  // Fill the buffer sized from the hint, then read on in small pieces: a
  // file that grew meanwhile (or has no known size) still reads whole, and
  // the usual case allocates the image exactly once.
  while (got < data.size()) {
    size_t n = std::fread(data.data() + got, 1, data.size() - got, f);
    got += n;
    if (n == 0) break;
  }
  char buf[1 << 16];
  while (got == data.size() && (limit < 0 || static_cast<int64_t>(got) < limit)) {
    size_t room = sizeof buf;
    if (limit >= 0) room = std::min<size_t>(room, static_cast<size_t>(limit) - got);
    size_t n = std::fread(buf, 1, room, f);
    if (n == 0) break;
    data.append(buf, n);
    got += n;
  }
  if (std::ferror(f)) return std::unexpected(base::PathError("read", path, errno));
  data.resize(got);
  return data;
}

int64_t fileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

base::Result<ParsedReplay> ParseReplay(const std::string& path) {
  auto f = openForReading(path);
  if (!f) return std::unexpected(f.error());
  const int64_t size = fileSize(path);
  base::Result<std::string> image;
  try {
    image = readUpTo(f->get(), path, size, -1);
  } catch (const std::bad_alloc&) {
    return base::Fail("read " + path + ": out of memory for a replay of " + std::to_string(size) + " bytes");
  } catch (const std::length_error&) {
    return base::Fail("read " + path + ": out of memory for a replay of " + std::to_string(size) + " bytes");
  }
  if (!image) return std::unexpected(image.error());
  f->reset();
  auto info = ParseReplayBytes(path, *image);
  if (!info) return std::unexpected(info.error());
  return ParsedReplay{std::move(*info), std::move(*image)};
}

base::Result<ReplayInfo> ParseReplayHeader(const std::string& path) {
  auto f = openForReading(path);
  if (!f) return std::unexpected(f.error());
  const int64_t size = fileSize(path);
  auto head = readUpTo(f->get(), path, size, kHeaderReadLimit);
  if (!head) return std::unexpected(head.error());
  f->reset();
  auto info = ParseReplayBytes(path, *head);
  if (!info) return std::unexpected(info.error());
  if (size > 0) info->FileSize = size;
  return info;
}

}  // namespace stewdesk::replay

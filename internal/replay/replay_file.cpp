#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "internal/replay/replay_info.h"

namespace stewdesk::replay {
namespace {

// Only a regular file (links followed) is read: a device such as /dev/zero
// would read without end, a FIFO would block, a folder fails only once read.
base::Status refuseNonRegular(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(std::filesystem::u8path(path), ec);
  if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    return base::Fail("open " + path + ": not a regular file");
  }
  return {};
}

// Reads up to limit bytes (all when limit < 0); running out of memory is an
// error like any other, not an abort.
base::Result<base::FileImage> readImage(const std::string& path, int64_t limit) {
  if (auto st = refuseNonRegular(path); !st) return std::unexpected(st.error());
  try {
    return base::FileImage::Read(path, limit);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  return base::Fail("read " + path + ": out of memory for a replay of " +
                    std::to_string(ec ? 0 : size) + " bytes");
}

}  // namespace

base::Result<ParsedReplay> ParseReplay(const std::string& path) {
  auto image = readImage(path, -1);
  if (!image) return std::unexpected(image.error());
  auto info = ParseReplayBytes(path, image->View());
  if (!info) return std::unexpected(info.error());
  return ParsedReplay{std::move(*info), std::move(*image)};
}

base::Result<ReplayInfo> ParseReplayHeader(const std::string& path) {
  auto head = readImage(path, kHeaderReadLimit);
  if (!head) return std::unexpected(head.error());
  auto info = ParseReplayBytes(path, head->View());
  if (!info) return std::unexpected(info.error());
  if (head->FileSize() > 0) info->FileSize = head->FileSize();
  return info;
}

}  // namespace stewdesk::replay

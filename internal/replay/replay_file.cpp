#include "internal/replay/replay_info.h"

namespace stewdesk::replay {

base::Result<ParsedReplay> ParseReplay(const std::string& path) {
  auto image = base::FileImage::Read(path);
  if (!image) return std::unexpected(image.error());
  auto info = ParseReplayBytes(path, image->View());
  if (!info) return std::unexpected(info.error());
  return ParsedReplay{std::move(*info), std::move(*image)};
}

base::Result<ReplayInfo> ParseReplayHeader(const std::string& path) {
  auto head = base::FileImage::Read(path, kHeaderReadLimit);
  if (!head) return std::unexpected(head.error());
  auto info = ParseReplayBytes(path, head->View());
  if (!info) return std::unexpected(info.error());
  if (head->FileSize() > 0) info->FileSize = head->FileSize();
  return info;
}

}  // namespace stewdesk::replay

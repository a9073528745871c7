#include <filesystem>

#include "internal/base/temp_file.h"

namespace stewdesk::base {

Status WriteViaTempFile(const std::string& path, std::string_view data, std::string_view pattern, unsigned perm) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  auto tmp = TempFile::Create(dir, pattern, path);
  if (!tmp) return std::unexpected(tmp.error());
  Status st = tmp->Chmod(perm);
  if (st) st = tmp->Write(data);
  if (st) st = tmp->Close();
  if (st) st = tmp->RenameTo(path);
  if (!st) tmp->Remove();
  return st;
}

}  // namespace stewdesk::base

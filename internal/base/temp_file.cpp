/*
 * Writes a file by filling a temporary one beside it and renaming that into place.
 */
#include <filesystem>

#include "internal/base/temp_file.h"
#include "internal/base/u8path.h"

namespace stewdesk::base {

Status WriteViaTempFile(const std::string& path, std::string_view data, std::string_view pattern, unsigned perm) {
  std::string dir = PathToUTF8(PathFromUTF8(path).parent_path());
  auto tmp = TempFile::Create(dir, pattern, path);
  if (!tmp) return std::unexpected(tmp.error());
  Status st = tmp->Chmod(perm);
  // Each step runs only if the one before succeeded, so st keeps the first error.
  if (st) st = tmp->Write(data);
  if (st) st = tmp->Close();
  if (st) st = tmp->RenameTo(path);
  if (!st) tmp->Remove();
  return st;
}

}  // namespace stewdesk::base

/*
 * Encodes the value in memory, then writes, sets the mode, closes and renames, in that order; the
 * target is not touched before the last step.
 */
#include "internal/base/json_file.h"

#include <filesystem>

#include "internal/base/temp_file.h"
#include "internal/base/u8path.h"

namespace stewdesk::base {

Status WriteJSONFileAtomic(const std::string& path, const Json& value) {
  // Errors name path ("open <path>: ..."), never the temporary file.
  std::string dir = PathToUTF8(PathFromUTF8(path).parent_path());
  std::string data = base::MarshalForFile(value);
  // Created in the target's own folder so the rename stays on one volume; a bare file name has no
  // parent and uses ".".
  auto tmp = base::TempFile::Create(dir.empty() ? "." : dir, ".tmp-*.json", path);
  if (!tmp) return std::unexpected(tmp.error());
  auto fail = [&](const base::Error& e) {
    tmp->Remove();
    return std::unexpected(e);
  };
  if (auto st = tmp->Write(data); !st) return fail(st.error());
  if (auto st = tmp->Chmod(0644); !st) return fail(st.error());
  if (auto st = tmp->Close(); !st) return fail(st.error());
  if (auto st = tmp->RenameTo(path); !st) return fail(st.error());
  return {};
}

}  // namespace stewdesk::base

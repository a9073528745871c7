#include "internal/base/json_file.h"

#include <filesystem>

#include "internal/base/temp_file.h"

namespace stewdesk::base {

Status WriteJSONFileAtomic(const std::string& path, const Json& value) {
  std::filesystem::path p(path);
  std::string name = p.filename().string();
  std::string dir = p.parent_path().string();
  std::string data = base::MarshalForFile(value);
  auto tmp = base::TempFile::Create(dir.empty() ? "." : dir, ".tmp-*.json");
  if (!tmp) return base::FailWrap("create temp " + name, tmp.error());
  auto fail = [&](const char* step, const base::Error& e) {
    tmp->Remove();
    return base::FailWrap(std::string(step) + " " + name, e);
  };
  if (auto st = tmp->Write(data); !st) return fail("write", st.error());
  if (auto st = tmp->Chmod(0644); !st) return fail("chmod", st.error());
  if (auto st = tmp->Close(); !st) return fail("close", st.error());
  if (auto st = tmp->RenameTo(path); !st) return fail("rename", st.error());
  return {};
}

}  // namespace stewdesk::base

#include "internal/setups/setups.h"

namespace stewdesk::setups {

using base::Json;

Json ToJson(const LocalSetup& s) {
  Json j = Json::MakeObject();
  j.Add("car_dir", Json::Str(s.CarDir));
  if (!s.Subdir.empty()) j.Add("subdir", Json::Str(s.Subdir));
  j.Add("filename", Json::Str(s.FileName));
  j.Add("rel_path", Json::Str(s.RelPath));
  j.Add("size_bytes", Json::Int(s.SizeBytes));
  j.Add("mod_time", Json::Int(s.ModTime));
  if (!s.SHA256.empty()) j.Add("sha256", Json::Str(s.SHA256));
  if (s.Oversize) j.Add("oversize", Json::Bool(true));
  return j;
}

Json ToJson(const std::vector<LocalSetup>& list) {
  return Json::ArrayOf(list, [](const LocalSetup& s) { return ToJson(s); });
}

Json ToJson(const InstallResult& r) {
  Json j = Json::MakeObject();
  j.Add("installed_path", Json::Str(r.InstalledPath));
  j.Add("rel_path", Json::Str(r.RelPath));
  if (!r.BackupPath.empty()) j.Add("backup_path", Json::Str(r.BackupPath));
  j.Add("sha256", Json::Str(r.SHA256));
  j.Add("size_bytes", Json::Int(r.SizeBytes));
  return j;
}

}  // namespace stewdesk::setups

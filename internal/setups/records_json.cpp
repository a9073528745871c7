/*
 * Turns found setup files and installation results into JSON through two constant tables that fix
 * each key and say which members are dropped when empty.
 */
#include "internal/base/json_record.h"
#include "internal/setups/setups.h"

namespace stewdesk::setups {
namespace {

using base::Emit;
using base::Field;
using base::Json;

// The omit flag sits on subdir, sha256 and oversize alone, so a size or time of 0 is still
// written. Keys come out in table order.
constexpr auto kLocalSetup = base::Record<LocalSetup>(
    "LocalSetup", Field<&LocalSetup::CarDir>("car_dir"), Field<&LocalSetup::Subdir>("subdir", Emit::kOmitEmpty),
    Field<&LocalSetup::FileName>("filename"), Field<&LocalSetup::RelPath>("rel_path"),
    Field<&LocalSetup::SizeBytes>("size_bytes"), Field<&LocalSetup::ModTime>("mod_time"),
    Field<&LocalSetup::SHA256>("sha256", Emit::kOmitEmpty), Field<&LocalSetup::Oversize>("oversize", Emit::kOmitEmpty));

constexpr auto kInstallResult = base::Record<InstallResult>(
    "InstallResult", Field<&InstallResult::InstalledPath>("installed_path"), Field<&InstallResult::RelPath>("rel_path"),
    Field<&InstallResult::BackupPath>("backup_path", Emit::kOmitEmpty), Field<&InstallResult::SHA256>("sha256"),
    Field<&InstallResult::SizeBytes>("size_bytes"));

}  // namespace

Json ToJson(const LocalSetup& s) { return base::WriteRecord(kLocalSetup, s); }

// An empty list becomes an empty JSON array, not null, so readers can iterate without a check.
Json ToJson(const std::vector<LocalSetup>& list) {
  return Json::ArrayOf(list, [](const LocalSetup& s) { return ToJson(s); });
}

Json ToJson(const InstallResult& r) { return base::WriteRecord(kInstallResult, r); }

}  // namespace stewdesk::setups

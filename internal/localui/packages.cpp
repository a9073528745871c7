/*
 * Lists, describes and deletes the package folders under the output folder, and turns a file path
 * from the page into a real one. An id passes safePkgDir before a path is built from it: the id is
 * checked as text and a record file must exist. Where confinement matters, the folder is then
 * resolved through its links and must still lie inside the output folder. Deletion shares
 * SubmitState with submission, so the two exclude each other. Reading is forgiving: a side file
 * that cannot be read becomes null or empty text.
 */
#include "internal/localui/packages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/u8path.h"
#include "internal/packager/bundle_import.h"
#include "internal/packager/staging.h"
#include "internal/localui/free_json.h"
#include "internal/protest/layout.h"
#include "internal/uploader/package_files.h"
#include "internal/uploader/package_submit.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotFoundText = "404 page not found";

// Free-form JSON of a file (kept as read), null when missing or invalid.
base::Json optionalJsonFile(const fs::path& p) {
  // A missing file and broken JSON give the same null, so the page cannot tell them apart.
  auto raw = base::ReadFile(base::PathToUTF8(p));
  if (!raw) return base::Json::Null();
  auto parsed = nlohmann::json::parse(*raw, nullptr, false);
  if (parsed.is_discarded()) return base::Json::Null();
  return freeJson(parsed);
}

std::string optionalTextFile(const fs::path& p) {
  auto raw = base::ReadFile(base::PathToUTF8(p));
  return raw ? *raw : std::string();
}

base::Json sizeSummaryOrNull(const std::string& dir) {
  auto s = uploader::InspectPackageFiles(dir);
  return s ? uploader::ToJson(*s) : base::Json::Null();
}

}  // namespace

// Checks the id as text and that a record exists, but does not resolve links; callers that need
// the real location do that themselves. The record's content is not read, so a package with a
// broken "protest.json" still passes and can be deleted.
base::Result<std::string> safePkgDir(const std::string& outDir, const std::string& id) {
  // A ":" too: on Windows "C:" joined to a folder names another drive.
  if (id.empty() || id == "." || id.find_first_of("/\\:") != std::string::npos ||
      id.find("..") != std::string::npos || id.find('\0') != std::string::npos) {
    return base::Fail("invalid package id");
  }
  // A folder still being built gets the same answer as one that does not exist.
  if (packager::IsStagingFolderName(id)) return base::Fail("package not found");
  fs::path dir = base::PathFromUTF8(outDir) / base::PathFromUTF8(id);
  std::error_code ec;
  fs::file_type record = base::LinkType(dir / protest::kProtestFile, ec);
  if (record == fs::file_type::not_found || record == fs::file_type::none) return base::Fail("package not found");
  return base::PathToUTF8(dir);
}

// An unknown id gives 404, a folder that resolves to somewhere outside gives 403. The path
// returned is the one under outDir, not the resolved one.
std::expected<std::string, Reply> packageDirInside(const std::string& outDir, const std::string& id) {
  auto dir = safePkgDir(outDir, id);
  if (!dir) return std::unexpected(ErrorReply(404, dir.error().message));
  auto pkgReal = base::RealPathInside(base::PathFromUTF8(outDir), base::PathFromUTF8(*dir), base::FolderItself::Outside);
  if (!pkgReal) return std::unexpected(ErrorReply(403, "invalid package directory"));
  return *dir;
}

// One damaged package does not spoil the list: a folder whose record cannot be read is skipped,
// and one whose files cannot be inspected is listed without a size.
base::Json listPackages(const std::string& outDir) {
  std::vector<protest::ProtestPackage> pkgs;
  base::Json sizes = base::Json::MakeObject();
  std::map<std::string, base::Json> sizeByID;
  std::error_code ec;
  fs::directory_iterator it(base::PathFromUTF8(outDir), ec);
  if (ec) {
    // No output folder yet: an empty list, not "none found".
    base::Json out = base::Json::MakeObject();
    out.Add("packages", base::Json::MakeArray());
    out.Add("package_sizes", std::move(sizes));
    return out;
  }
  for (const auto& entry : it) {
    std::error_code sec;
    if (base::LinkType(entry.path(), sec) != fs::file_type::directory) continue;
    // A package still being built (or left by a killed build) is not one.
    if (packager::IsStagingFolderName(base::PathToUTF8(entry.path().filename()))) continue;
    auto pkg = uploader::ReadPackageRecord(base::PathToUTF8(entry.path()));
    if (!pkg) continue;
    if (auto s = uploader::InspectPackageFiles(base::PathToUTF8(entry.path()))) {
      base::Json one = base::Json::MakeObject();
      one.Add("total_upload_bytes", base::Json::Int(s->TotalUploadBytes));
      one.Add("has_oversize", base::Json::Bool(!s->OversizeFiles.empty()));
      // Keyed by the id in the record, not by the folder name. This has to happen before pkg is
      // moved from below.
      sizeByID[pkg->ID] = std::move(one);
    }
    pkgs.push_back(std::move(*pkg));
  }
  // Newest first; packages with equal times stay in the order the folder was read.
  std::stable_sort(pkgs.begin(), pkgs.end(),
                   [](const auto& a, const auto& b) { return a.CreatedAt > b.CreatedAt; });
  for (auto& [id, one] : sizeByID) sizes.Add(id, std::move(one));
  base::Json out = base::Json::MakeObject();
  // An existing folder without packages gives null, while the missing folder above gives an empty
  // array.
  out.Add("packages", pkgs.empty() ? base::Json::Null() : base::Json::ArrayOf(pkgs, protest::PackageToJson));
  out.Add("package_sizes", std::move(sizes));
  return out;
}

base::Json packageDetail(const std::string& pkgDir) {
  const fs::path d = base::PathFromUTF8(pkgDir);
  // A record that cannot be read does not fail the call; an empty package stands in for it below,
  // and the files are still listed.
  auto pkg = uploader::ReadPackageRecord(pkgDir);
  std::string replayPath;
  if (auto raw = base::ReadFile(base::PathToUTF8(d / protest::kLocalMetaFile))) {
    auto meta = nlohmann::json::parse(*raw, nullptr, false);
    // Also false for text that did not parse, so no separate check is needed.
    if (meta.is_object()) {
      auto it = meta.find(protest::kLocalMetaReplayPathKey);
      if (it != meta.end() && it->is_string()) replayPath = it->get<std::string>();
    }
  }
  std::vector<std::string> files = packager::listRelativeFiles(pkgDir);
  base::Json out = base::Json::MakeObject();
  out.Add("package", protest::PackageToJson(pkg ? *pkg : protest::ProtestPackage{}));
  out.Add("replay_path", base::Json::Str(replayPath));
  out.Add("manifest", optionalJsonFile(d / protest::kManifestFile));
  out.Add("ai_precheck", optionalJsonFile(d / protest::kAIPrecheckFile));
  out.Add("dossier_md", base::Json::Str(optionalTextFile(d / protest::kDossierFile)));
  out.Add("files", base::Json::StrArray(files, true));
  out.Add("size_summary", sizeSummaryOrNull(pkgDir));
  return out;
}

Reply deletePackage(const std::string& outDir, const std::string& id, SubmitState& submits) {
  // Held until the folder is gone: a submission of id cannot start meanwhile.
  if (!submits.BeginRemoval(id)) {
    if (submits.Running(id)) return ErrorReply(409, "cannot delete package while submission is in progress");
    return ErrorReply(404, "package not found");  // another request is deleting it
  }
  // Set to true only after the folder is gone. Every early return below therefore ends the removal
  // with false.
  bool removed = false;
  struct EndRemoval {
    SubmitState& s;
    const std::string& id;
    // A reference, so the destructor sees the final value and not the one at construction.
    const bool& removed;
    ~EndRemoval() { s.EndRemoval(id, removed); }
  } end{submits, id, removed};
  auto dir = safePkgDir(outDir, id);
  if (!dir) return ErrorReply(404, dir.error().message);
  std::error_code ec;
  // Asked of the entry itself, before links are resolved below.
  if (base::LinkType(base::PathFromUTF8(*dir), ec) != fs::file_type::directory) {
    return ErrorReply(403, "invalid package directory");
  }
  auto outReal = base::RealPath(base::PathFromUTF8(outDir));
  if (!outReal) return ErrorReply(500, outReal.error().message);
  fs::path pkgReal = base::RealPath(base::PathFromUTF8(*dir), ec);
  // FolderItself::Outside makes the output folder itself count as outside, so it can never be the
  // folder removed.
  if (ec || !base::IsInside(*outReal, pkgReal, base::FolderItself::Outside)) {
    return ErrorReply(403, "invalid package directory");
  }
  // Removes the resolved path, the same one that was just checked.
  if (auto st = packager::RemovePackageFolder(base::PathToUTF8(pkgReal)); !st) return ErrorReply(500, st.error().message);
  removed = true;
  base::Json b = base::Json::MakeObject();
  b.Add("ok", base::Json::Bool(true));
  b.Add("deleted_id", base::Json::Str(id));
  return Reply{200, std::move(b)};
}

// Confines twice: first the cleaned text of rel, then the real path after links are followed. Text
// that leads out gives 400, a link that leads out gives 403, and a missing file or a folder gives
// 404.
PackageFileTarget resolvePackageFile(const std::string& outDir, const std::string& id, const std::string& rel) {
  auto dir = safePkgDir(outDir, id);
  if (!dir) return {404, kNotFoundText, {}};
  auto root = base::RealPath(base::PathFromUTF8(*dir));
  if (!root) return {404, kNotFoundText, {}};
  // A package folder that is a link to elsewhere serves nothing: the page
  // could otherwise read any folder a link in the output folder names.
  auto outReal = base::RealPath(base::PathFromUTF8(outDir));
  if (!outReal || !base::IsInside(*outReal, *root, base::FolderItself::Outside)) return {403, "forbidden path", {}};
  // Cleaning folds inner steps first: "clips/../a.mp4" becomes "a.mp4" and is allowed, while
  // "clips/../../a.mp4" becomes "../a.mp4" and is refused below.
  fs::path cleaned = base::PathFromUTF8(rel).lexically_normal();
  std::string c = base::GenericPathToUTF8(cleaned);
  // A trailing separator after cleaning names a folder, never a file.
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  // Rooted forms too: on Windows "/x" is not absolute but names a file at
  // the drive's root.
  if (c.empty() || c == "." || c.starts_with("..") || cleaned.is_absolute() || cleaned.has_root_name() ||
      cleaned.has_root_directory()) {
    return {400, "invalid path", {}};
  }
  // A link inside the package can still point out of it, which the text check cannot see; hence
  // the second comparison on the resolved path.
  auto target = base::RealPath(*root / base::PathFromUTF8(c));
  if (!target) return {404, kNotFoundText, {}};
  if (!base::IsInside(*root, *target, base::FolderItself::Outside)) return {403, "forbidden path", {}};
  std::error_code ec;
  if (fs::status(*target, ec).type() != fs::file_type::regular) return {404, kNotFoundText, {}};
  // Hands back the resolved path, whose file name may differ from the requested one when a link
  // was followed.
  return {200, {}, base::PathToUTF8(*target)};
}

}  // namespace stewdesk::localui

#include "internal/uploader/package_files.h"

#include <algorithm>
#include <filesystem>

#include "internal/base/confine.h"
#include "internal/base/json_record.h"
#include "internal/base/quote.h"
#include "internal/base/split.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"

namespace stewdesk::uploader {
namespace {

constexpr auto kPackageFileInfo = base::Record<PackageFileInfo>(
    "PackageFileInfo", base::Field<&PackageFileInfo::Path>("path"),
    base::Field<&PackageFileInfo::SizeBytes>("size_bytes"), base::Field<&PackageFileInfo::Kind>("kind"),
    base::Field<&PackageFileInfo::ExceedsSingleLimit>("exceeds_single_limit"));

constexpr auto kPackageSizeSummary = base::Record<PackageSizeSummary>(
    "PackageSizeSummary", base::Field<&PackageSizeSummary::TotalUploadBytes>("total_upload_bytes"),
    base::Field<&PackageSizeSummary::ClipsBytes>("clips_bytes"),
    base::Field<&PackageSizeSummary::MashupBytes>("mashup_bytes"),
    base::Field<&PackageSizeSummary::ScreenshotsBytes>("screenshots_bytes"),
    base::Field<&PackageSizeSummary::OtherBytes>("other_bytes"),
    base::Field<&PackageSizeSummary::MaxSingleFileBytes>("max_single_file_bytes"),
    base::List<&PackageSizeSummary::OversizeFiles, kPackageFileInfo>("oversize_files", base::Emit::kOmitEmpty),
    base::List<&PackageSizeSummary::Files, kPackageFileInfo>("files", base::Emit::kNullWhenEmpty));

}  // namespace

base::Json ToJson(const PackageFileInfo& f) { return base::WriteRecord(kPackageFileInfo, f); }
base::Json ToJson(const PackageSizeSummary& s) { return base::WriteRecord(kPackageSizeSummary, s); }

std::pair<std::string, bool> cleanRelPath(std::string_view rel) {
  std::string p = base::TrimSpace(rel);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with("./")) p = p.substr(2);
  if (p.empty() || p[0] == '/') return {p, false};
  for (auto seg : base::Split(p, '/')) {
    if (seg.empty() || seg == "." || seg == "..") return {p, false};
  }
  return {p, true};
}

bool isPackageScratchFile(std::string_view rel) {
  auto [p, ok] = cleanRelPath(rel);
  if (!ok) return false;
  if (p == "concat.txt") return true;
  for (auto seg : base::Split(p, '/')) {
    if (seg.starts_with(".")) return true;
  }
  return false;
}

bool isUploadableAsset(std::string_view rel) {
  auto [p, ok] = cleanRelPath(rel);
  if (!ok || isPackageScratchFile(p)) return false;
  std::string l = base::ToLowerASCII(p);
  for (const char* ext : {".mp4", ".png", ".jpg", ".jpeg", ".md", ".csv", ".json"}) {
    if (l.ends_with(ext)) return true;
  }
  return false;
}

std::string assetKindForRel(std::string_view rel) {
  std::string l = base::ToLowerASCII(rel);
  if (l.starts_with("clips/") && l.ends_with(".mp4")) return "clip";
  if (l == "mashup.mp4") return "mashup";
  if (l.ends_with(".png") || l.ends_with(".jpg") || l.ends_with(".jpeg")) return "keyframe";
  if (l == "dossier.md") return "dossier";
  if (l == "telemetry.csv") return "telemetry";
  return "metadata";
}

std::string guessContentType(std::string_view rel) {
  std::string l = base::ToLowerASCII(rel);
  if (l.ends_with(".mp4")) return "video/mp4";
  if (l.ends_with(".png")) return "image/png";
  if (l.ends_with(".jpg") || l.ends_with(".jpeg")) return "image/jpeg";
  if (l.ends_with(".json")) return "application/json";
  if (l.ends_with(".md")) return "text/markdown; charset=utf-8";
  if (l.ends_with(".csv")) return "text/csv; charset=utf-8";
  return "application/octet-stream";
}

base::Result<PackageSizeSummary> InspectPackageFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = base::PathFromUTF8(dir);
  PackageSizeSummary sum;
  fs::file_type rootType = base::LinkType(root, ec);
  if (ec || rootType != fs::file_type::directory) {
    return base::Fail("lstat " + dir + ": " + (ec ? base::ErrorCodeText(ec) : std::string("not a directory")));
  }
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return std::unexpected(base::PathError("open", dir, ec));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(base::PathError("walk", dir, ec));
    std::error_code sErr;
    fs::file_type type = base::LinkType(it->path(), sErr);
    if (sErr) return std::unexpected(base::PathError("lstat", base::PathToUTF8(it->path()), sErr));
    if (type == fs::file_type::symlink) {
      if (fs::is_directory(it->path(), sErr)) it.disable_recursion_pending();
      continue;
    }
    if (type == fs::file_type::directory) continue;
    std::string rel = base::GenericPathToUTF8(it->path().lexically_relative(root));
    if (isPackageScratchFile(rel)) continue;
    if (!isUploadableAsset(rel)) {
      return base::Fail("unsupported package file " + base::Quote(rel) +
                        " (allowed: .mp4, .png, .jpg, .jpeg, .md, .csv, .json)");
    }
    auto size = static_cast<int64_t>(fs::file_size(it->path(), sErr));
    if (sErr) return std::unexpected(base::PathError("stat", base::PathToUTF8(it->path()), sErr));
    PackageFileInfo info{rel, size, assetKindForRel(rel), size > kSingleFileLimitBytes};
    sum.TotalUploadBytes += size;
    if (info.Kind == "clip") sum.ClipsBytes += size;
    else if (info.Kind == "mashup") sum.MashupBytes += size;
    else if (info.Kind == "keyframe") sum.ScreenshotsBytes += size;
    else sum.OtherBytes += size;
    sum.MaxSingleFileBytes = std::max(sum.MaxSingleFileBytes, size);
    if (info.ExceedsSingleLimit) sum.OversizeFiles.push_back(info);
    sum.Files.push_back(std::move(info));
  }
  auto byPath = [](const PackageFileInfo& a, const PackageFileInfo& b) { return a.Path < b.Path; };
  std::sort(sum.Files.begin(), sum.Files.end(), byPath);
  std::sort(sum.OversizeFiles.begin(), sum.OversizeFiles.end(), byPath);
  return sum;
}

}  // namespace stewdesk::uploader

#include "internal/uploader/package_files.h"

#include <algorithm>
#include <filesystem>

#include "internal/base/quote.h"

namespace stewdesk::uploader {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::vector<std::string_view> segments(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t slash = p.find('/', start);
    out.push_back(p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

base::Json ToJson(const PackageFileInfo& f) {
  base::Json j = base::Json::MakeObject();
  j.Add("path", base::Json::Str(f.Path));
  j.Add("size_bytes", base::Json::Int(f.SizeBytes));
  j.Add("kind", base::Json::Str(f.Kind));
  j.Add("exceeds_single_limit", base::Json::Bool(f.ExceedsSingleLimit));
  return j;
}

base::Json ToJson(const PackageSizeSummary& s) {
  base::Json j = base::Json::MakeObject();
  j.Add("total_upload_bytes", base::Json::Int(s.TotalUploadBytes));
  j.Add("clips_bytes", base::Json::Int(s.ClipsBytes));
  j.Add("mashup_bytes", base::Json::Int(s.MashupBytes));
  j.Add("screenshots_bytes", base::Json::Int(s.ScreenshotsBytes));
  j.Add("other_bytes", base::Json::Int(s.OtherBytes));
  j.Add("max_single_file_bytes", base::Json::Int(s.MaxSingleFileBytes));
  if (!s.OversizeFiles.empty()) {
    j.Add("oversize_files", base::Json::ArrayOf(s.OversizeFiles, [](const auto& f) { return ToJson(f); }));
  }
  j.Add("files", s.Files.empty() ? base::Json::Null()
                                 : base::Json::ArrayOf(s.Files, [](const auto& f) { return ToJson(f); }));
  return j;
}

std::pair<std::string, bool> cleanRelPath(std::string_view rel) {
  std::string p(trimSpace(rel));
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.starts_with("./")) p = p.substr(2);
  if (p.empty() || p[0] == '/') return {p, false};
  for (auto seg : segments(p)) {
    if (seg.empty() || seg == "." || seg == "..") return {p, false};
  }
  return {p, true};
}

bool isPackageScratchFile(std::string_view rel) {
  auto [p, ok] = cleanRelPath(rel);
  if (!ok) return false;
  if (p == "concat.txt") return true;
  for (auto seg : segments(p)) {
    if (seg.starts_with(".")) return true;
  }
  return false;
}

bool isUploadableAsset(std::string_view rel) {
  auto [p, ok] = cleanRelPath(rel);
  if (!ok || isPackageScratchFile(p)) return false;
  std::string l = lower(p);
  for (const char* ext : {".mp4", ".png", ".jpg", ".jpeg", ".md", ".csv", ".json"}) {
    if (endsWith(l, ext)) return true;
  }
  return false;
}

std::string assetKindForRel(std::string_view rel) {
  std::string l = lower(rel);
  if (l.starts_with("clips/") && endsWith(l, ".mp4")) return "clip";
  if (l == "mashup.mp4") return "mashup";
  if (endsWith(l, ".png") || endsWith(l, ".jpg") || endsWith(l, ".jpeg")) return "keyframe";
  if (l == "dossier.md") return "dossier";
  if (l == "telemetry.csv") return "telemetry";
  return "metadata";
}

std::string guessContentType(std::string_view rel) {
  std::string l = lower(rel);
  if (endsWith(l, ".mp4")) return "video/mp4";
  if (endsWith(l, ".png")) return "image/png";
  if (endsWith(l, ".jpg") || endsWith(l, ".jpeg")) return "image/jpeg";
  if (endsWith(l, ".json")) return "application/json";
  if (endsWith(l, ".md")) return "text/markdown; charset=utf-8";
  if (endsWith(l, ".csv")) return "text/csv; charset=utf-8";
  return "application/octet-stream";
}

base::Result<PackageSizeSummary> InspectPackageFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root(dir);
  PackageSizeSummary sum;
  auto st = fs::symlink_status(root, ec);
  if (ec || !fs::is_directory(st)) {
    return base::Fail("lstat " + dir + ": " + (ec ? ec.message() : std::string("not a directory")));
  }
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return base::Fail("open " + dir + ": " + ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return base::Fail("walk " + dir + ": " + ec.message());
    std::error_code sErr;
    auto s = it->symlink_status(sErr);
    if (sErr) return base::Fail("lstat " + it->path().string() + ": " + sErr.message());
    if (fs::is_symlink(s)) {
      if (fs::is_directory(it->path(), sErr)) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(s)) continue;
    std::string rel = it->path().lexically_relative(root).generic_string();
    if (isPackageScratchFile(rel)) continue;
    if (!isUploadableAsset(rel)) {
      return base::Fail("unsupported package file " + base::Quote(rel) +
                        " (allowed: .mp4, .png, .jpg, .jpeg, .md, .csv, .json)");
    }
    auto size = static_cast<int64_t>(fs::file_size(it->path(), sErr));
    if (sErr) return base::Fail("stat " + it->path().string() + ": " + sErr.message());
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

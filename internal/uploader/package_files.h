// What of a protest package folder is uploaded: the files, their kinds and
// sizes, and the single-file limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace stewdesk::uploader {

inline constexpr int64_t kSingleFileLimitBytes = 95LL * 1024 * 1024;

struct PackageFileInfo {
  std::string Path;  // relative, "/" separated
  int64_t SizeBytes = 0;
  std::string Kind;
  bool ExceedsSingleLimit = false;
};

struct PackageSizeSummary {
  int64_t TotalUploadBytes = 0;
  int64_t ClipsBytes = 0;
  int64_t MashupBytes = 0;
  int64_t ScreenshotsBytes = 0;
  int64_t OtherBytes = 0;
  int64_t MaxSingleFileBytes = 0;
  std::vector<PackageFileInfo> OversizeFiles;  // sorted by path
  std::vector<PackageFileInfo> Files;          // sorted by path
};

base::Json ToJson(const PackageFileInfo& f);
base::Json ToJson(const PackageSizeSummary& s);

// Walks the folder (links skipped, scratch files left out) and sums the
// uploadable files by kind. A file of another type stops the walk.
base::Result<PackageSizeSummary> InspectPackageFiles(const std::string& dir);

// Trimmed, "/" separated, one leading "./" dropped; acceptable when not
// empty, not absolute and free of empty, "." and ".." segments.
std::pair<std::string, bool> cleanRelPath(std::string_view rel);
bool isPackageScratchFile(std::string_view rel);
bool isUploadableAsset(std::string_view rel);
std::string assetKindForRel(std::string_view rel);
std::string guessContentType(std::string_view rel);

}  // namespace stewdesk::uploader

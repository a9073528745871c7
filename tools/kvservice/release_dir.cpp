/*
 * Reads a whole release folder into memory and hands it to PublishRelease in one call. The
 * manifest is checked first, then the other regular files are collected. An error returned from
 * either step comes before that call, so the release already being served stays in place.
 */
#include "tools/kvservice/release_dir.h"

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "internal/base/files.h"
#include "tools/kvservice/release_routes.h"

namespace stewdesk::kvservice {

namespace fs = std::filesystem;

base::Status PublishReleaseDir(FakeService& svc, const std::string& dir) {
  const fs::path manifestPath = fs::path(dir) / "manifest.json";
  auto document = base::ReadFile(manifestPath.string());
  if (!document) return base::FailWrap("release dir", document.error());
  // With exceptions turned off, malformed text gives a discarded value, which the next test turns
  // into an error status.
  auto parsed = nlohmann::json::parse(*document, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("manifest") ||
      !parsed["manifest"].is_object() || !parsed["manifest"].value("version", nlohmann::json()).is_string()) {
    return base::Fail("release dir: " + manifestPath.string() + " is not a signed manifest with a version");
  }
  std::map<std::string, std::string> binaries;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty range, so the error shows only in
  // the test after the loop.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file() || e.path().filename() == "manifest.json") continue;
    auto bytes = base::ReadFile(e.path().string());
    if (!bytes) return base::FailWrap("release dir", bytes.error());
    binaries[e.path().filename().string()] = std::move(*bytes);
  }
  if (ec) return base::Fail("release dir: " + dir + ": " + ec.message());
  PublishRelease(svc, parsed["manifest"]["version"].get<std::string>(), std::move(*document), std::move(binaries));
  return {};
}

}  // namespace stewdesk::kvservice

// Reading the service's release information: the version record and the
// signed manifest. Every base address is checked with
// ValidateUpdateBaseURL before anything is fetched.
//
// http is the transport to use; null means the real one. Each operation
// applies its own time limit to the whole exchange.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/serviceclient/http_transport.h"
#include "internal/updater/manifest.h"

namespace stewdesk::updater {

inline constexpr std::chrono::seconds kVersionInfoTimeout{30};
inline constexpr std::chrono::seconds kManifestTimeout{120};
inline constexpr int64_t kMaxVersionInfoBytes = 65'536;
inline constexpr int64_t kMaxManifestBytes = 262'144;

// The service's "/api/version" record as the updater reads it.
struct VersionInfo {
  std::string LatestVersion;     // "latest_version"
  std::string MinClientVersion;  // "min_client_version"
  std::string DownloadURL;       // "download_url"
  std::string ManifestURL;       // "manifest_url"
};
base::Json VersionInfoJson(const VersionInfo& v);

// GET base + "/api/version" (body read up to 64 KiB). Errors: the address
// rule's, "fetch version info: %w", "fetch version info: HTTP %d",
// "decode version info: %w".
base::Result<VersionInfo> FetchVersionInfo(const serviceclient::Context& ctx,
                                           std::shared_ptr<serviceclient::Transport> http, std::string_view baseURL);

// GET base + "/downloads/manifest.json" (body read up to 256 KiB; a longer
// document is cut there and fails to decode), then VerifyManifest with the
// keys. Errors: the address rule's, "fetch manifest: %w",
// "fetch manifest: HTTP %d", "read manifest: %w" (a body that breaks
// off), VerifyManifest's.
base::Result<Manifest> FetchManifest(const serviceclient::Context& ctx, std::shared_ptr<serviceclient::Transport> http,
                                     std::string_view baseURL, const std::vector<PublicKey>& keys);

// FetchManifest with a given time limit (the self-update uses its own).
base::Result<Manifest> FetchManifestWithin(const serviceclient::Context& ctx,
                                           std::shared_ptr<serviceclient::Transport> http, std::string_view baseURL,
                                           const std::vector<PublicKey>& keys, std::chrono::milliseconds timeout);

}  // namespace stewdesk::updater

// Replacing the running program with a newer signed release.
//
// The installed executable is untouched until the download has been
// written completely to a temporary file in its folder and its SHA-256
// digest and size match the verified manifest; the temporary file is
// deleted on every failure. The running process keeps its old code; the
// new one takes effect at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/serviceclient/http_transport.h"
#include "internal/updater/public_keys.h"

namespace stewdesk::updater {

inline constexpr std::chrono::seconds kSelfUpdateTimeout{300};
inline constexpr int64_t kMaxBinarySize = 134'217'728;  // 128 MiB

struct UpdateOptions {
  std::string WorkerURL;       // service base address
  std::string CurrentVersion;  // the running program's version text
  bool Force = false;          // reinstall or downgrade
  bool CheckOnly = false;      // report without installing
  std::shared_ptr<serviceclient::Transport> HTTPClient;  // null = the real transport
  // Replaces the built-in release keys (tests sign with a throwaway key).
  std::optional<updater::PublicKey> PublicKey;
  std::string ExecutablePath;  // empty = the running executable
  std::string OS;              // empty = DefaultOS()
  std::string Arch;            // empty = DefaultArch()
};

struct UpdateResult {
  bool Updated = false;        // "updated"
  std::string CurrentVersion;  // "current_version"
  std::string TargetVersion;   // "target_version"
  std::string BinaryName;      // "binary_name"
  std::string ExecutablePath;  // "executable_path"
  std::string SHA256;          // "sha256"
  std::string DownloadURL;     // "download_url": base + "/download", the human download page
};
base::Json UpdateResultJson(const UpdateResult& r);

// Fetches and verifies the manifest, decides whether to install (an equal
// version is nothing to do; an older one is refused unless forced; check
// only stops there), then downloads base + "/downloads/<name>", checks it
// and swaps it in. Errors carry the messages of FetchManifest,
// "release %s does not include %s", "refusing downgrade from %s to %s
// (pass --force to override)", "resolve executable: %w",
// "create temp file in %s: %w", "download %s: %w", "download %s: HTTP %d",
// "write %s: %w", "%s exceeds maximum binary size (%d bytes)",
// "SHA-256 mismatch for %s: got %s, want %s", "size mismatch for %s: got
// %d, want %d" and those of the swap (swap.h).
base::Result<UpdateResult> SelfUpdate(const serviceclient::Context& ctx, const UpdateOptions& opts);

}  // namespace stewdesk::updater

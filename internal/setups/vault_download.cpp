// Reading a setup download: the body is the file itself and the facts about
// it travel in headers. The digest header is required; the bytes are only
// handed on when they match it.
#include <fmt/format.h>

#include "internal/base/sha256.h"
#include "internal/base/text.h"
#include "internal/setups/vault_client.h"

namespace stewdesk::setups {

base::Result<DownloadedSetup> doDownloadSetup(const serviceclient::Client& c, serviceclient::Request req) {
  // One byte beyond the limit tells an oversized file from one that fits.
  req.maxResponseBytes = kMaxSetupDownloadBytes + 1;
  auto res = c.Send(std::move(req));
  if (!res) return std::unexpected(res.error());
  if (res->status >= 300) {
    std::string_view body = res->body;
    if (static_cast<int64_t>(body.size()) > serviceclient::kMaxErrorBodyBytes)
      body = body.substr(0, serviceclient::kMaxErrorBodyBytes);
    return std::unexpected(serviceclient::MakeAPIError(serviceclient::APIErrorFromResponse(res->status, body)));
  }
  if (res->truncated || static_cast<int64_t>(res->body.size()) > kMaxSetupDownloadBytes) {
    return base::Fail(fmt::format("downloaded setup exceeds {} byte limit", kMaxSetupDownloadBytes));
  }
  // A body cut off by a broken connection is a read error, not a file.
  if (res->incomplete) return base::Fail("read setup download: unexpected EOF");
  std::string got = base::Sha256Hex(res->body);
  std::string want = base::ToLowerASCII(base::TrimSpace(serviceclient::HeaderValue(res->headers, "X-KV-Setup-SHA256")));
  if (want.empty()) return base::Fail("server omitted X-KV-Setup-SHA256 verification header");
  if (want != got) return base::Fail(fmt::format("setup SHA-256 verification failed: got {} want {}", got, want));

  DownloadedSetup d;
  d.Bytes = std::move(res->body);
  d.SHA256 = got;
  d.Filename = base::TrimSpace(serviceclient::HeaderValue(res->headers, "X-KV-Setup-Filename"));
  d.CarDir = base::TrimSpace(serviceclient::HeaderValue(res->headers, "X-KV-Setup-CarDir"));
  d.KorvaneEnv = base::TrimSpace(serviceclient::HeaderValue(res->headers, "X-KV-Setup-Env"));
  return d;
}

base::Result<InstallResult> InstallDownloadedSetup(const std::string& setupsDir, const std::string& env,
                                                   const DownloadedSetup& dl, const std::string& subdir) {
  if (!dl.KorvaneEnv.empty() && dl.KorvaneEnv != env) {
    DownloadEnvMismatch kind;
    kind.DownloadEnv = dl.KorvaneEnv;
    return base::FailWith("downloaded setup environment mismatch: " + dl.KorvaneEnv, std::move(kind));
  }
  return SafeInstallSetup(setupsDir, dl.CarDir, subdir, dl.Filename, dl.Bytes, dl.SHA256);
}

}  // namespace stewdesk::setups

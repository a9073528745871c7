/*
 * Carries out one self-update as a chain of checks, each of which can end it before the installed
 * executable is touched. SelfUpdate validates the address, resolves the executable, fetches the
 * verified manifest and decides by version whether to go on. It then lets download stream the
 * binary into a temporary file, hashing and counting the same chunks it writes, and compares
 * digest and size with the manifest entry. ReplaceExecutable comes last, and until it succeeds
 * TempGuard removes the temporary file on every return.
 */
#include "internal/updater/self_update.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "internal/base/os.h"
#include "internal/base/sha256.h"
#include "internal/base/temp_file.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/serviceclient/client.h"
#include "internal/serviceclient/base_url.h"
#include "internal/updater/binary_name.h"
#include "internal/updater/fetch.h"
#include "internal/updater/swap.h"
#include "internal/version/version.h"

namespace stewdesk::updater {
namespace {

// Follows symbolic links, because the caller creates its temporary file beside this path and
// replaces the file found there: the link stays and its target is updated. If the path cannot be
// resolved, it is used as given.
base::Result<std::string> resolveExecutable(const std::string& given) {
  std::string exe = given.empty() ? base::ExecutablePath() : given;
  if (exe.empty()) return base::Fail("resolve executable: executable path unknown");
  std::error_code ec;
  auto real = std::filesystem::canonical(base::PathFromUTF8(exe), ec);
  if (!ec) exe = base::PathToUTF8(real);
  return exe;
}

// Deletes the temporary download unless it has been moved into place.
struct TempGuard {
  base::TempFile& file;
  bool keep = false;
  ~TempGuard() {
    if (!keep) file.Remove();
  }
};

struct Downloaded {
  std::string sha256;  // lower-case hex
  int64_t size = 0;
};

// Downloads the executable into tmp while hashing it.
base::Result<Downloaded> download(const serviceclient::Client& c, const base::CancelToken& ctx, const std::string& name,
                                  base::TempFile& tmp) {
  auto req = c.NewRequest(ctx, "GET", "/downloads/" + name, "", std::nullopt);
  if (!req) return base::FailWrap("download " + name, req.error());
  base::Sha256 digest;
  int64_t copied = 0;
  std::optional<base::Error> writeErr;
  // One byte above the limit tells a body of exactly 134217728 bytes, which is allowed, from a
  // longer one.
  req->maxResponseBytes = kMaxBinarySize + 1;
  req->bodySink = [&](std::string_view chunk) -> base::Status {
    // Counted before the write, so copied is above 0 as soon as any data has arrived, even if
    // storing it fails.
    copied += static_cast<int64_t>(chunk.size());
    digest.Update(chunk);
    if (auto st = tmp.Write(chunk); !st) {
      writeErr = st.error();
      return st;
    }
    return {};
  };
  auto resp = c.Send(*req);
  // Checked before resp, since a failed write also makes the sink return an error to the
  // transport, and the cause lies in the file.
  if (writeErr) return base::FailWrap("write " + name, *writeErr);
  // Once the body has begun to arrive, a failure (a broken connection, the
  // time limit, a cancellation) interrupted the copy into the file.
  if (!resp && copied > 0) return base::FailWrap("write " + name, resp.error());
  if (!resp) return base::FailWrap("download " + name, resp.error());
  if (resp->status != 200) return base::Fail("download " + name + ": HTTP " + std::to_string(resp->status));
  // A transport that keeps the body instead of handing it over.
  if (!resp->body.empty()) {
    if (auto st = req->bodySink(resp->body); !st) return base::FailWrap("write " + name, st.error());
  }
  // Closing can still report a failed write, so it has to succeed before the digest is handed
  // back.
  if (auto st = tmp.Close(); !st) return base::FailWrap("write " + name, st.error());
  // The truncated flag counts on its own, as a transport may have stopped without passing on the
  // excess byte.
  if (copied > kMaxBinarySize || resp->truncated) {
    return base::Fail(name + " exceeds maximum binary size (" + std::to_string(kMaxBinarySize) + " bytes)");
  }
  return Downloaded{digest.FinalHex(), copied};
}

}  // namespace

base::Json UpdateResultJson(const UpdateResult& r) {
  base::Json j = base::Json::MakeObject();
  j.Add("updated", base::Json::Bool(r.Updated))
      .Add("current_version", base::Json::Str(r.CurrentVersion))
      .Add("target_version", base::Json::Str(r.TargetVersion))
      .Add("binary_name", base::Json::Str(r.BinaryName))
      .Add("executable_path", base::Json::Str(r.ExecutablePath))
      .Add("sha256", base::Json::Str(r.SHA256))
      .Add("download_url", base::Json::Str(r.DownloadURL));
  return j;
}

base::Result<UpdateResult> SelfUpdate(const base::CancelToken& ctx, const UpdateOptions& opts) {
  if (auto st = serviceclient::ValidateUpdateBaseURL(opts.WorkerURL); !st) return std::unexpected(st.error());
  const std::string baseURL = base::TrimSpaceAndSlashes(opts.WorkerURL);

  const std::vector<updater::PublicKey> keys =
      opts.PublicKey ? std::vector<updater::PublicKey>{*opts.PublicKey} : DefaultPublicKeys();
  const std::string os = opts.OS.empty() ? DefaultOS() : opts.OS;
  const std::string arch = opts.Arch.empty() ? DefaultArch() : opts.Arch;
  auto exe = resolveExecutable(opts.ExecutablePath);
  if (!exe) return std::unexpected(exe.error());

  serviceclient::Client c = serviceclient::NewClientWithTransport(baseURL, "", opts.HTTPClient);
  c.Timeout = kSelfUpdateTimeout;

  auto manifest = FetchManifestWithin(ctx, c.HTTP, baseURL, keys, kSelfUpdateTimeout);
  if (!manifest) return std::unexpected(manifest.error());

  const std::string name = BinaryName(os, arch);
  auto entry = manifest->Files.find(name);
  if (entry == manifest->Files.end()) {
    return base::Fail("release " + manifest->Version + " does not include " + name);
  }

  // Filled in before the version decision so that the early returns below report both versions,
  // with Updated still false.
  UpdateResult result;
  result.CurrentVersion = opts.CurrentVersion;
  result.TargetVersion = manifest->Version;
  result.BinaryName = name;
  result.ExecutablePath = *exe;
  result.SHA256 = entry->second.SHA256;
  result.DownloadURL = baseURL + "/download";

  if (!opts.Force) {
    // 0.1.0 over 0.1.9 compares below zero and is refused. If the versions cannot be compared,
    // equal text such as "dev" and "dev" means up to date, while "dev" against "0.2.0" goes on to
    // install.
    if (auto cmp = version::Compare(result.TargetVersion, result.CurrentVersion)) {
      if (*cmp == 0) return result;
      if (*cmp < 0) {
        return base::Fail("refusing downgrade from " + result.CurrentVersion + " to " + result.TargetVersion +
                          " (pass --force to override)");
      }
    } else if (!result.CurrentVersion.empty() && result.CurrentVersion == result.TargetVersion) {
      return result;
    }
  }
  if (opts.CheckOnly) return result;

  // The same folder means the same file system, which a rename needs. A bare file name has no
  // parent path, hence ".".
  std::string dir = base::PathToUTF8(base::PathFromUTF8(*exe).parent_path());
  if (dir.empty()) dir = ".";
  auto tmp = base::TempFile::Create(dir, ".stewdesk-update-*");
  if (!tmp) return base::FailWrap("create temp file in " + dir, tmp.error());
  // Declared after tmp, so it is destroyed first, while its reference is still valid.
  TempGuard guard{*tmp};

  auto got = download(c, ctx, name, *tmp);
  if (!got) return std::unexpected(got.error());
  // The computed digest is lower case, but a manifest may carry upper-case hex.
  if (!base::EqualFoldASCII(got->sha256, entry->second.SHA256)) {
    return base::Fail("SHA-256 mismatch for " + name + ": got " + got->sha256 + ", want " + entry->second.SHA256);
  }
  // A size of 0, which is also what a missing size decodes to, skips this check.
  if (entry->second.Size >= 1 && got->size != entry->second.Size) {
    return base::Fail("size mismatch for " + name + ": got " + std::to_string(got->size) + ", want " +
                      std::to_string(entry->second.Size));
  }

  if (auto st = ReplaceExecutable(tmp->Path(), *exe, base::ProcessID()); !st) return std::unexpected(st.error());
  guard.keep = true;
  result.Updated = true;
  return result;
}

}  // namespace stewdesk::updater

#include <chrono>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "cmd/stewdesk/progress_bar.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/json_file.h"
#include "internal/base/os.h"
#include "internal/base/quote.h"
#include "internal/base/timefmt.h"
#include "internal/base/url.h"
#include "internal/capture/interrupt.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "internal/serviceclient/session.h"
#include "internal/updater/base_url.h"
#include "internal/uploader/submit.h"

namespace stewdesk::cmd {

// Uploads a compiled package and submits the protest; prints the precheck
// (or null) and the remote id.
base::Status RunSubmit(const Args& args, IO& io) {
  base::FlagSet fs("submit", &io.err);
  auto* env = fs.String("env", "", envFlagUsage());
  auto* packageDir = fs.String("package", "", "compiled protest package directory");
  auto* workerURL = fs.String("worker-url", "", "Cloudflare Worker URL");
  auto* tokenFlag = fs.String("token", "", "bearer token (defaults to saved session)");
  auto* sessionFile = fs.String("session-file", "", "path to saved session file");
  auto* runAI = fs.Bool("run-ai", true, "run Workers AI first-run analysis");
  if (auto st = fs.Parse(args); !st) return st;

  auto resolved = resolveEnvProfile(*env);
  if (!resolved) return std::unexpected(resolved.error());
  const envprofile::Profile& profile = resolved->profile;
  std::string address = flagOr(*workerURL, profile.WorkerURL);
  std::string sessionPath = flagOr(*sessionFile, profile.SessionPath);

  std::optional<serviceclient::Session> session;
  if (auto loaded = serviceclient::LoadSession(sessionPath); loaded) session = *loaded;
  if (address.empty() && session) address = session->WorkerURL;

  std::string token = base::TrimSpace(*tokenFlag);
  if (token.empty()) {
    auto envURL = base::GetEnv("STEWDESK_WORKER_URL");
    auto envToken = base::GetEnv("STEWDESK_TOKEN");
    if (envURL && !base::TrimSpace(*envURL).empty() && sameURLOrigin(*envURL, address) && envToken) {
      token = base::TrimSpace(*envToken);
    }
    if (token.empty() && session && !session->Token.empty()) {
      if (!sameURLOrigin(session->WorkerURL, address)) {
        return base::Fail("worker-url " + base::Quote(address) + " does not match saved session server " +
                          base::Quote(session->WorkerURL) + "; run `stewdesk logout` first");
      }
      token = session->Token;
    }
  }
  if (base::TrimSpace(*packageDir).empty() || address.empty()) {
    return base::Fail("--package and --worker-url (or saved session) are required");
  }
  if (auto st = updater::ValidateUpdateBaseURL(address); !st) return st;
  if (token.empty()) {
    return base::Fail("verification required: run `stewdesk login --env " + profile.Name +
                      " --worker-url ... --code ...` first");
  }

  const std::string dir = *packageDir;
  const std::string protestPath = (std::filesystem::path(dir) / protest::kProtestFile).string();
  auto raw = base::ReadFile(protestPath);
  if (!raw) return std::unexpected(raw.error());
  auto pkg = protest::ParseProtestPackage(*raw);
  if (!pkg) return std::unexpected(pkg.error());
  if (pkg->Status == protest::kStatusSubmitted && !base::TrimSpace(pkg->RemoteProtestID).empty()) {
    return base::Fail("package already submitted as " + pkg->RemoteProtestID);
  }

  serviceclient::Client client = serviceclient::NewClientWithToken(address, token);
  // The progress bar is for a person watching a terminal only.
  const bool showBar = &io.err == &std::cerr && capture::StderrIsTerminal();
  uploader::UploadProgressFn onProgress;
  if (showBar) {
    onProgress = [&io](const uploader::UploadProgress& p) {
      capture::Progress line;
      line.Percent = p.Percent;
      line.Message = fmt::format("{:.1f}/{:.1f} MB {}", static_cast<double>(p.BytesUploaded) / 1048576.0,
                                 static_cast<double>(p.TotalBytes) / 1048576.0, p.Message);
      io.err << FormatProgressLine(line, capture::StderrColumns()) << std::flush;
    };
  }
  auto outcome = uploader::SubmitPackageWithProgress(client, dir, *runAI, onProgress, *pkg);
  if (showBar) io.err << "\n";
  if (!outcome.Status) return outcome.Status;

  pkg->Status = std::string(protest::kStatusSubmitted);
  pkg->SubmittedAt = base::FormatRFC3339Local(std::chrono::system_clock::now());
  pkg->RemoteProtestID = outcome.RemoteProtestID;
  if (auto st = base::WriteJSONFileAtomic(protestPath, protest::PackageToJson(*pkg)); !st) {
    return base::FailWrap("submitted remotely as " + outcome.RemoteProtestID +
                              ", but failed to persist local protest.json",
                          st.error());
  }

  base::Json out = base::Json::MakeObject();
  out.Add("precheck", outcome.Precheck ? uploader::ToJson(*outcome.Precheck) : base::Json::Null());
  out.Add("remote_protest_id", base::Json::Str(outcome.RemoteProtestID));
  io.out << base::MarshalForOutput(out);
  return {};
}

}  // namespace stewdesk::cmd

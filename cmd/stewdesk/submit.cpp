#include <chrono>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/credentials.h"
#include "cmd/stewdesk/env_resolve.h"
#include "cmd/stewdesk/progress_bar.h"
#include "internal/base/files.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/json_file.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/base/url.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "internal/updater/base_url.h"
#include "internal/uploader/submit.h"

namespace stewdesk::cmd {
namespace {

// Where the package goes and with which token.
struct SubmitTarget {
  std::string address;
  std::string token;
};

// The address is the flag, else the profile's, else the saved session's;
// the token is chosen by ChooseToken, refusing a session of another origin.
base::Result<SubmitTarget> submitTarget(const envprofile::Profile& profile, std::string_view workerURLFlag,
                                        std::string_view tokenFlag, std::string_view sessionFileFlag,
                                        std::string_view packageDir) {
  SubmitTarget t;
  t.address = flagOr(workerURLFlag, profile.WorkerURL);
  CredentialSources sources = ReadCredentialSources(tokenFlag, flagOr(sessionFileFlag, profile.SessionPath));
  if (t.address.empty() && sources.session) t.address = sources.session->WorkerURL;
  auto token = ChooseToken(sources, t.address, OtherOriginSession::kRefuse, profile.Name);
  if (!token) return std::unexpected(token.error());
  t.token = std::move(*token);
  if (base::TrimSpace(packageDir).empty() || t.address.empty()) {
    return base::Fail("--package and --worker-url (or saved session) are required");
  }
  if (auto st = updater::ValidateUpdateBaseURL(t.address); !st) return std::unexpected(st.error());
  if (t.token.empty()) {
    return base::Fail("verification required: run `stewdesk login --env " + profile.Name +
                      " --worker-url ... --code ...` first");
  }
  return t;
}

struct LocalPackage {
  std::string protestPath;  // <dir>/protest.json
  protest::ProtestPackage record;
};

// The package's record, refused when it was submitted already.
base::Result<LocalPackage> loadUnsubmittedPackage(const std::string& dir) {
  LocalPackage p;
  p.protestPath = base::PathToUTF8(base::PathFromUTF8(dir) / protest::kProtestFile);
  auto raw = base::ReadFile(p.protestPath);
  if (!raw) return std::unexpected(raw.error());
  auto pkg = protest::ParseProtestPackage(*raw);
  if (!pkg) return std::unexpected(pkg.error());
  if (pkg->Status == protest::kStatusSubmitted && !base::TrimSpace(pkg->RemoteProtestID).empty()) {
    return base::Fail("package already submitted as " + pkg->RemoteProtestID);
  }
  p.record = std::move(*pkg);
  return p;
}

// A progress line redrawn on err; null when the bar is not shown.
uploader::UploadProgressFn progressBar(IO& io, bool show) {
  if (!show) return nullptr;
  return [&io, columns = io.terminal.Columns(), escapes = io.terminal.ObeysEscapeCodes()](
             const uploader::UploadProgress& p) {
    capture::Progress line;
    line.Percent = p.Percent;
    line.Message = fmt::format("{:.1f}/{:.1f} MB {}", static_cast<double>(p.BytesUploaded) / 1048576.0,
                               static_cast<double>(p.TotalBytes) / 1048576.0, p.Message);
    io.err << FormatProgressLine(line, columns, escapes) << std::flush;
  };
}

// Marks the local record submitted (status, time, remote id) and saves it.
base::Status recordSubmission(LocalPackage& pkg, const std::string& remoteID,
                              std::chrono::system_clock::time_point at) {
  pkg.record.Status = std::string(protest::kStatusSubmitted);
  pkg.record.SubmittedAt = base::FormatRFC3339Local(at);
  pkg.record.RemoteProtestID = remoteID;
  if (auto st = base::WriteJSONFileAtomic(pkg.protestPath, protest::PackageToJson(pkg.record)); !st) {
    return base::FailWrap("submitted remotely as " + remoteID + ", but failed to persist local protest.json",
                          st.error());
  }
  return {};
}

}  // namespace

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
  auto target = submitTarget(resolved->profile, *workerURL, *tokenFlag, *sessionFile, *packageDir);
  if (!target) return std::unexpected(target.error());
  const std::string dir = *packageDir;
  auto pkg = loadUnsubmittedPackage(dir);
  if (!pkg) return std::unexpected(pkg.error());

  serviceclient::Client client = serviceclient::NewClientWithToken(target->address, target->token);
  // The progress bar is for a person watching a terminal only.
  const bool showBar = io.terminal.IsTerminal(io.err);
  auto outcome = uploader::SubmitPackageWithProgress(client, dir, *runAI, progressBar(io, showBar), pkg->record);
  if (showBar) io.err << "\n";
  if (!outcome.Status) return outcome.Status;
  if (auto st = recordSubmission(*pkg, outcome.RemoteProtestID, io.clock.Now()); !st) return st;

  base::Json out = base::Json::MakeObject();
  out.Add("precheck", outcome.Precheck ? uploader::ToJson(*outcome.Precheck) : base::Json::Null());
  out.Add("remote_protest_id", base::Json::Str(outcome.RemoteProtestID));
  io.out << base::MarshalForOutput(out);
  return {};
}

}  // namespace stewdesk::cmd

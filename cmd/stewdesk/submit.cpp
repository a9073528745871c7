#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/credentials.h"
#include "cmd/stewdesk/env_resolve.h"
#include "cmd/stewdesk/progress_bar.h"
#include "internal/base/flags.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/capture/interrupt.h"
#include "internal/serviceclient/base_url.h"
#include "internal/uploader/package_submit.h"
#include "internal/uploader/submit.h"

namespace stewdesk::cmd {
namespace {

// Where the package goes and with which token.
struct SubmitTarget {
  std::string address;
  std::string token;
};

// The address is the flag, else the profile's, else the saved session's;
// the token the flag, STEWDESK_TOKEN or the session's for that address,
// refusing a session of another origin.
base::Result<SubmitTarget> submitTarget(const envprofile::Profile& profile, std::string_view workerURLFlag,
                                        std::string_view tokenFlag, std::string_view sessionFileFlag,
                                        std::string_view packageDir, const envprofile::EnvVars& vars) {
  auto c = serviceclient::ResolveCredentials(
      commandSources(profile, workerURLFlag, tokenFlag, flagOr(sessionFileFlag, profile.SessionPath), vars));
  if (c.Why == serviceclient::NoToken::kSessionElsewhere) return std::unexpected(sessionElsewhereError(c, profile.Name));
  SubmitTarget t{c.Address, c.Token};
  if (base::TrimSpace(packageDir).empty() || t.address.empty()) {
    return base::Fail("--package and --worker-url (or saved session) are required");
  }
  if (auto st = serviceclient::ValidateUpdateBaseURL(t.address); !st) return std::unexpected(st.error());
  if (t.token.empty()) {
    return base::Fail("verification required: run `stewdesk login --env " + profile.Name +
                      " --worker-url ... --code ...` first");
  }
  return t;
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

  auto resolved = resolveEnvProfile(*env, io.env);
  if (!resolved) return std::unexpected(resolved.error());
  auto target = submitTarget(resolved->profile, *workerURL, *tokenFlag, *sessionFile, *packageDir, io.env);
  if (!target) return std::unexpected(target.error());
  const std::string dir = *packageDir;
  // Refused before a client is made when it was submitted already.
  if (auto pkg = uploader::LoadUnsubmittedPackage(dir); !pkg) return std::unexpected(pkg.error());

  serviceclient::Client client = serviceclient::NewClientWithToken(target->address, target->token);
  // The progress bar is for a person watching a terminal only.
  const bool showBar = io.terminal.IsTerminal(io.err);
  uploader::FolderSubmitOptions opts;
  opts.RunAI = *runAI;
  opts.Progress = progressBar(io, showBar);
  opts.Clock = &io.clock;
  base::Result<uploader::FolderSubmitResult> done;
  {
    // Ctrl-C or SIGTERM stops the request in flight; the draft id stays
    // saved, so the next run resumes.
    capture::InterruptCancel interrupts(opts.Cancel);
    done = uploader::SubmitPackageFolder(client, dir, opts);
  }
  if (showBar) io.err << "\n";
  if (!done) return std::unexpected(done.error());

  base::Json out = base::Json::MakeObject();
  out.Add("precheck", done->Precheck ? uploader::ToJson(*done->Precheck) : base::Json::Null());
  out.Add("remote_protest_id", base::Json::Str(done->RemoteProtestID));
  io.out << base::MarshalForOutput(out);
  return {};
}

}  // namespace stewdesk::cmd

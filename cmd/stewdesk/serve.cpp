/*
 * Turns the serve command line into a localui::Config and a StudioRun, then hands control to
 * localui::RunStudio, whose status becomes the command's result. Flags, capture backend,
 * environment profile and listen address are checked in that order, and the first failure returns
 * before anything is started. The resolved profile then helps settle the worker URL and supplies
 * the name shown once the Studio is listening.
 */
#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/flags.h"
#include "internal/base/text.h"
#include "internal/capture/platform.h"
#include "internal/capture/shot_plan.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/paths.h"
#include "internal/localui/browser.h"
#include "internal/localui/run_studio.h"
#include "internal/localui/server.h"

namespace stewdesk::cmd {

// serve: the Studio on the loopback interface until the page asks it to
// quit (or Ctrl-C).
base::Status RunServe(const Args& args, IO& io) {
  // The flag pointers are to be read only after Parse has filled in the command line's values.
  base::FlagSet fs("serve", &io.err);
  std::string* env = fs.String("env", "", envFlagUsage());
  std::string* addr = fs.String("addr", "127.0.0.1:8787", "listen address");
  std::string* replayDir = fs.String("replay-dir", "", "directory containing .rpy files");
  std::string* setupsDir = fs.String("setups-dir", "", "directory containing .sto files");
  std::string* out = fs.String("out", "out/packages", "output directory for compiled protest packages");
  std::string* capturesDir =
      fs.String("captures-dir", "out/captures", "optional directory with pre-rendered capture bundles");
  std::string* workerURL = fs.String("worker-url", "", "Cloudflare Worker backend URL override");
  std::string* token = fs.String("token", "", "optional bearer token (binds strictly to --worker-url)");
  std::string* sessionFile = fs.String("session-file", "", "path to saved session file override");
  std::string* ffmpeg = fs.String("ffmpeg", "", "optional explicit ffmpeg path");
  // Desktop duplication (ddagrab) needs ffmpeg 6 or later; an older ffmpeg
  // records through gdigrab.
  std::string* backend = fs.String("capture-backend", capture::DefaultCaptureBackend(),
                                         capture::CaptureBackendChoices());
  bool* open = fs.Bool("open", true, "open browser automatically");
  if (auto st = fs.Parse(args); !st) return st;
  if (auto st = capture::CheckBackendAndEncoder(*backend, ""); !st) return st;

  auto resolved = resolveEnvProfile(*env, io.env);
  if (!resolved) return std::unexpected(resolved.error());
  auto listen = localui::parseListenAddress(*addr);
  if (!listen) return std::unexpected(listen.error());

  localui::Config cfg;
  // This is the flag as typed, empty when not given; the startup line prints the resolved
  // profile's name instead.
  cfg.EnvName = *env;
  cfg.ReplayDir = *replayDir;
  cfg.SetupsDir = *setupsDir;
  cfg.ProfilesPath = envprofile::DefaultProfilesPath();
  cfg.StewardDir = envprofile::ConfigBaseDir();
  cfg.OutDir = *out;
  cfg.CapturesDir = *capturesDir;
  cfg.WorkerURL = *workerURL;
  cfg.Token = *token;
  cfg.SessionPath = *sessionFile;
  cfg.FFmpegBin = *ffmpeg;
  cfg.CaptureBackend = *backend;
  // A token given on the command line is bound to one address only.
  if (fs.IsSet("token") && base::TrimSpace(cfg.WorkerURL).empty()) cfg.WorkerURL = resolved->profile.WorkerURL;
  // An explicit --worker-url wins. Without it, a non-empty URL from io.env replaces the one set so
  // far, but only under the default profile, so choosing another with --env is not redirected by
  // the variable.
  if (!fs.IsSet("worker-url") && resolved->profile.Name == envprofile::kDefaultEnv && !io.env.WorkerURL.empty()) {
    cfg.WorkerURL = io.env.WorkerURL;
  }
  cfg.Env = io.env;
  // Only the address is stored, so io must outlive the run.
  cfg.Clock = &io.clock;

  localui::StudioRun run;
  run.listen = *listen;
  run.out = &io.out;
  // The callback captures locals by reference, so it must not be called after RunServe returns.
  run.onListening = [&](const std::string& address) {
    io.out << "stewdesk Studio [" << resolved->profile.Name << "] listening at " << address << "\n";
    // Flushing shows the address at once even when output is buffered, and before the browser is
    // launched.
    io.out.flush();
    if (*open) localui::openBrowser(address);
  };
  return localui::RunStudio(std::move(cfg), run);
}

}  // namespace stewdesk::cmd

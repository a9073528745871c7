#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "cmd/stewdesk/commands.h"
#include "cmd/stewdesk/env_resolve.h"
#include "internal/base/flags.h"
#include "internal/base/os.h"
#include "internal/base/u8path.h"
#include "internal/base/url.h"
#include "internal/capture/interrupt.h"
#include "internal/capture/platform.h"
#include "internal/capture/shot_plan.h"
#include "internal/envprofile/env_names.h"
#include "internal/envprofile/paths.h"
#include "internal/localui/browser.h"
#include "internal/localui/http_server.h"
#include "internal/localui/server.h"

namespace stewdesk::cmd {

namespace {

// How long a shutdown lets running requests finish, and how long serve
// waits for the shutdown as a whole before it returns anyway.
constexpr auto kGracefulStop = std::chrono::seconds(3);
constexpr auto kShutdownWait = std::chrono::seconds(4);
// How long a shutdown waits for an aborted render to restore the simulator.
constexpr auto kRenderStopWait = std::chrono::milliseconds(2500);

bool isDir(const std::string& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(base::PathFromUTF8(p), ec);
}

// Everything the serving thread, the shutdown action and the interrupt
// watcher share. Held by shared pointers: when a shutdown overruns its
// limit, serve returns and the stragglers still find it alive.
struct ServeRun {
  std::unique_ptr<localui::Server> studio;
  std::unique_ptr<localui::HTTPServer> http;
  std::mutex mu;
  std::condition_variable cv;
  bool serveDone = false;     // GUARDED_BY mu
  bool stopping = false;      // GUARDED_BY mu
  bool shutdownDone = false;  // GUARDED_BY mu
  base::Status serveResult;   // GUARDED_BY mu
  std::once_flag shutdownOnce;

  // Stops the server, letting running requests finish within the limit.
  void shutdown(std::ostream& out, const char* why) {
    std::call_once(shutdownOnce, [&] {
      out << why << "\n";
      out.flush();
      {
        std::lock_guard lock(mu);
        stopping = true;
      }
      // A running render is aborted first, so the simulator is put back
      // and ffmpeg stopped before the server goes away.
      studio->render.AbortAndWait(kRenderStopWait);
      http->Stop();
      std::unique_lock lock(mu);
      cv.wait_for(lock, kGracefulStop, [&] { return serveDone; });
      shutdownDone = true;
      cv.notify_all();
    });
  }
};

}  // namespace

// serve: the Studio on the loopback interface until the page asks it to
// quit (or Ctrl-C).
base::Status RunServe(const Args& args, IO& io) {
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

  auto resolved = resolveEnvProfile(*env);
  if (!resolved) return std::unexpected(resolved.error());
  auto listen = localui::parseListenAddress(*addr);
  if (!listen) return std::unexpected(listen.error());

  localui::Config cfg;
  cfg.EnvName = *env;
  cfg.ReplayDir = *replayDir;
  cfg.SetupsDir = *setupsDir;
  cfg.ProfilesPath = envprofile::DefaultProfilesPath();
  cfg.OutDir = *out;
  cfg.CapturesDir = *capturesDir;
  cfg.WorkerURL = *workerURL;
  cfg.Token = *token;
  cfg.SessionPath = *sessionFile;
  cfg.FFmpegBin = *ffmpeg;
  cfg.CaptureBackend = *backend;
  // A token given on the command line is bound to one address only.
  if (fs.IsSet("token") && base::TrimSpace(cfg.WorkerURL).empty()) cfg.WorkerURL = resolved->profile.WorkerURL;
  if (!fs.IsSet("worker-url") && resolved->profile.Name == envprofile::kDefaultEnv) {
    std::string shared = base::TrimSpace(base::GetEnv("STEWDESK_WORKER_URL").value_or(""));
    if (!shared.empty()) cfg.WorkerURL = shared;
  }
  if (cfg.ReplayDir.empty() && !isDir(resolved->profile.ReplayDir) && isDir("data/replays")) {
    cfg.ReplayDir = "data/replays";
  }

  auto run = std::make_shared<ServeRun>();
  std::ostream& stdOut = io.out;
  std::weak_ptr<ServeRun> weak = run;
  cfg.OnShutdown = [weak, &stdOut] {
    if (auto r = weak.lock()) r->shutdown(stdOut, "stewdesk Studio shutting down by user request...");
  };
  auto studio = localui::NewServer(std::move(cfg));
  if (!studio) return std::unexpected(studio.error());
  run->studio = std::move(*studio);
  run->http = std::make_unique<localui::HTTPServer>(*run->studio);
  auto bound = run->http->Bind(*listen);
  if (!bound) return std::unexpected(bound.error());

  // Ctrl-C (or SIGTERM) stops the Studio the same way the page's quit does.
  base::CancelToken interrupted;
  capture::InterruptCancel onInterrupt(interrupted);
  std::thread interruptWatch([weak, interrupted, &stdOut] {
    interrupted.WaitFor(std::chrono::hours(24 * 365 * 100));
    auto r = weak.lock();
    if (!r) return;
    bool ended;
    {
      std::lock_guard lock(r->mu);
      ended = r->serveDone;
    }
    if (!ended) r->shutdown(stdOut, "stewdesk Studio interrupted, shutting down...");
  });

  std::string address = "http://" + localui::formatHostPort(*bound);
  io.out << "stewdesk Studio [" << resolved->profile.Name << "] listening at " << address << "\n";
  io.out.flush();
  if (*open) localui::openBrowser(address);

  std::thread serving([run] {
    base::Status st = run->http->Serve();
    std::lock_guard lock(run->mu);
    run->serveResult = st;
    run->serveDone = true;
    run->cv.notify_all();
  });

  base::Status result;
  {
    std::unique_lock lock(run->mu);
    run->cv.wait(lock, [&] { return run->serveDone || run->stopping; });
    if (run->serveDone && !run->stopping) {
      result = run->serveResult;
      if (result) result = base::Fail("the Studio server stopped unexpectedly");
    } else {
      run->cv.wait_for(lock, kShutdownWait, [&] { return run->shutdownDone && run->serveDone; });
    }
  }
  bool finished;
  {
    std::lock_guard lock(run->mu);
    finished = run->serveDone;
  }
  interrupted.Cancel();  // wakes the watcher, which sees the end and leaves
  interruptWatch.join();
  if (finished) {
    serving.join();
  } else {
    // Requests still running past the limit: leave them to the process's
    // end rather than wait for them.
    serving.detach();
  }
  return result;
}

}  // namespace stewdesk::cmd

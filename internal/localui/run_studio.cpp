#include "internal/localui/run_studio.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "internal/base/cancel.h"
#include "internal/capture/interrupt.h"

namespace stewdesk::localui {

namespace {

// How long a shutdown lets running requests finish, and how long serve
// waits for the shutdown as a whole before it returns anyway.
constexpr auto kGracefulStop = std::chrono::seconds(3);
constexpr auto kShutdownWait = std::chrono::seconds(4);
// How long a shutdown waits for an aborted render to restore the simulator.
constexpr auto kRenderStopWait = std::chrono::milliseconds(2500);

// Everything the serving thread, the shutdown action and the interrupt
// watcher share. Held by shared pointers: when a shutdown overruns its
// limit, serve returns and the stragglers still find it alive.
struct ServeRun {
  std::unique_ptr<Server> studio;
  std::unique_ptr<HTTPServer> http;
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

base::Status RunStudio(Config cfg, const StudioRun& opts) {
  auto run = std::make_shared<ServeRun>();
  std::ostream& stdOut = *opts.out;
  std::weak_ptr<ServeRun> weak = run;
  cfg.OnShutdown = [weak, &stdOut] {
    if (auto r = weak.lock()) r->shutdown(stdOut, "stewdesk Studio shutting down by user request...");
  };
  auto studio = NewServer(std::move(cfg));
  if (!studio) return std::unexpected(studio.error());
  run->studio = std::move(*studio);
  run->http = std::make_unique<HTTPServer>(*run->studio);
  auto bound = run->http->Bind(opts.listen);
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

  if (opts.onListening) opts.onListening("http://" + formatHostPort(*bound));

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

}  // namespace stewdesk::localui

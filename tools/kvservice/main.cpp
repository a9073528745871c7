// kvservice: the service stand-in as a program. Prints its address on the
// first line of standard output, serves until SIGINT or SIGTERM, and can
// write every request it receives as JSON lines and publish a release
// from a folder.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/base/flags.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/release_dir.h"
#include "tools/kvservice/request_log.h"

using namespace stewdesk;

namespace {

// Empty items are dropped, so "a,,b," gives a and b, and an empty flag gives an empty list.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  base::FlagSet fs("kvservice", &std::cerr);
  int64_t* port = fs.IntInRange("port", 0, 0, 65535, "port on 127.0.0.1 (0 = a free one)");
  std::string* env = fs.String("env", "members", "environment the service reports as korvane_env (empty: none)");
  std::string* supported = fs.String("supported-envs", "", "comma-separated supported_envs (empty: not reported)");
  std::string* codes = fs.String("codes", "", "comma-separated verification codes, each CODE or CODE=TOKEN");
  std::string* logPath = fs.String("log", "", "append every request to this file as JSON lines");
  std::string* releaseDir =
      fs.String("release-dir", "", "publish the release in this folder (manifest.json and the executables)");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto st = fs.Parse(args); !st) {
    // An ExitRequest brings its own exit code; other parse errors end the program with 2.
    const auto* exit = base::As<base::ExitRequest>(st.error());
    return exit ? exit->code : 2;
  }

  // Block the signals before any thread starts, then wait for them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The server thread inherits this mask, so SIGINT stays pending until sigwait takes it instead
  // of killing the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  kvservice::FakeService svc;
  svc.SetEnvs(*env, splitList(*supported));
  for (const auto& c : splitList(*codes)) {
    kvservice::Grant g;
    size_t eq = c.find('=');
    // "ABC=tok" splits at the first "=" into code ABC and token tok. Without one, substr takes the
    // whole item and the token stays empty, so redeeming it issues a random one.
    g.code = c.substr(0, eq);
    if (eq != std::string::npos) g.token = c.substr(eq + 1);
    svc.AddGrant(g);
  }
  // The hook below holds references to these two, and they are destroyed before svc. The server
  // must therefore be stopped before main returns.
  std::ofstream log;
  std::mutex logMu;
  if (!logPath->empty()) {
    log.open(*logPath, std::ios::app);
    if (!log) {
      std::cerr << "kvservice: cannot open " << *logPath << "\n";
      return 1;
    }
    // Installed before Start so that the first request is logged too.
    svc.OnRequest([&](const kvservice::RecordedRequest& r) {
      std::string line = kvservice::RequestLogLine(r);
      // Requests can be served on several threads at once, so the lock keeps lines whole.
      std::lock_guard lock(logMu);
      log << line << "\n" << std::flush;
    });
  }
  if (auto st = svc.Start(static_cast<int>(*port)); !st) {
    std::cerr << st.error().message << "\n";
    return 1;
  }
  if (!releaseDir->empty()) {
    if (auto st = kvservice::PublishReleaseDir(svc, *releaseDir); !st) {
      std::cerr << "kvservice: " << st.error().message << "\n";
      svc.Stop();
      return 1;
    }
  }
  // Printed only after the port is bound and the release published, and flushed at once, so a
  // program waiting for this line can start sending requests.
  std::cout << svc.URL() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  svc.Stop();
  return 0;
}

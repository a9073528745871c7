// The shared steps of the capture end-to-end tests (the Linux build on
// Xvfb with x11grab, and the Windows build under Wine with gdigrab): the
// suite's replay and shortened shot list, the stand-in simulator showing
// it, an interrupted run, and the checks of what a run recorded and left
// behind. The checks are gtest assertions; a fatal one ends the helper,
// so callers look at HasFatalFailure() before going on. Link
// sd_capture_e2e (POSIX only).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"
#include "tools/kvsim/harness.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/program_under_test.h"
#include "tools/testsupport/recorded_media.h"

namespace stewdesk::testsupport {

// Made once for a suite in dir: rpywriter's demo replay (dir/demo.rpy),
// the program's `plan` of it (dir/plan), and dir/short_shot_list.json, the
// planned shots with clips of clipSeconds. Error: "rpywriter: <its
// standard error> plan: <its standard error>".
base::Status WriteShortShotList(const std::filesystem::path& dir, const std::string& rpywriter,
                                const ProgramUnderTest& stewdesk, double clipSeconds, int planTimeoutSeconds);

// The stand-in simulator showing a replay in a window of width x height,
// logging what it does (sim_log.h) to log.
struct StandInOptions {
  std::filesystem::path replay;
  int width = 0, height = 0;
  std::filesystem::path log;
  std::vector<std::string> moreArgs;       // e.g. the window's place
  std::map<std::string, std::string> env;  // added to its environment
};
base::Result<std::unique_ptr<kvsim::KvsimProcess>> StartStandIn(const ProgramUnderTest& kvsim,
                                                                 const StandInOptions& opts);

// What the clips and stills of a run are checked against.
struct RecordingChecks {
  ProgramUnderTest program;  // reads the paths in the manifest back
  double clipSeconds = 0;
  int width = 0, height = 0;
  std::string captureBackend;
  // How much later than its offset in the clip a still may show: the
  // start-up lag of recording.
  double stillLagSeconds = 0;
  bool countFrames = false;  // every ProbeClip of the checks
  // Checks of one platform, run for each clip and each still.
  std::function<void(const nlohmann::json& shot, const nlohmann::json& clip, const ClipProbe& probe)> moreClipChecks;
  std::function<void(const std::string& rgb)> moreStillChecks;
};

struct RecordedPackage {
  nlohmann::json manifest;  // as printed
  ClipProbe mashup;
};

// A finished run r that wrote pkg: exit status 0, nothing on standard
// error (not a terminal: no progress bar), the manifest printed as
// written, one clip per shot with the shot's name, start, car, size and
// length, stills showing the shot's car and camera at frames the shot
// covers, and the mashup as long as the clips. scratch is a file the
// stills are read through.
RecordedPackage ExpectEveryShotRecorded(const ProcessResult& r, const std::filesystem::path& pkg,
                                        const nlohmann::json& shots, const std::filesystem::path& scratch,
                                        const RecordingChecks& c);

// A capture run on a console (console_run.h), sent SIGINT once the second
// shot plays.
struct InterruptedRun {
  bool reachedSecondShot = false;  // false: interrupted after timeoutMs instead
  int status = -1;
  std::string terminal;
};
InterruptedRun InterruptInTheSecondShot(const std::vector<std::string>& argv,
                                        const std::map<std::string, std::string>& env,
                                        const std::filesystem::path& outFile, const std::filesystem::path& simLog,
                                        int timeoutMs);

// After an interrupt in the second clip: the screen names the cancel and
// the one clip kept, nothing went to standard output (outFile), and pkg
// holds clip 1 whole and of the clip ffmpeg was stopped in nothing at all,
// nor a manifest or mashup. Returns the kept clip's probe.
ClipProbe ExpectCancelledKeepingTheFirstClip(const std::string& screen, const std::filesystem::path& outFile,
                                             const std::filesystem::path& pkg, const nlohmann::json& shots,
                                             double clipSeconds, bool countFrames);

// The stand-in's last commands: paused, then the interface back.
void ExpectSimulatorRestored(const std::vector<nlohmann::json>& commands);

}  // namespace stewdesk::testsupport

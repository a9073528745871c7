// "POST /api/render": plan the draft again, give it a fresh id and let the
// packager build the package (recorded from the simulator or imported from
// a pre-rendered bundle), then answer with the result. One render runs at a
// time (RenderState). A failed or aborted render leaves no package folder
// behind, and the capture puts the simulator back on every way out.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "internal/base/cancel.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/capture/runner.h"
#include "internal/kvsdk/client.h"
#include "internal/localui/replies.h"
#include "internal/localui/render_state.h"
#include "internal/protest/draft.h"
#include "internal/protest/plan.h"

namespace stewdesk::localui {

struct RenderRequest {
  protest::ProtestDraft Draft;
  bool ImportExisting = false;
};
// The draft's fields plus "import_existing"; unknown keys are ignored.
base::Result<RenderRequest> parseRenderRequest(std::string_view body);

struct RenderEnv {
  std::string OutDir;
  std::string CapturesDir;
  std::string FFmpegBin;
  std::string CaptureBackend;
  std::string Encoder;
  capture::ProcessRunner* Runner = nullptr;  // runs ffmpeg; null: the real runner
  kvsdk::ClientFactory NewKVSDK;
  // The replay resolved inside the replay folder, or its error.
  std::function<base::Result<std::string>(const std::string& requested)> ResolveReplay;
  // How a planning error is answered (413 for a replay over the limit).
  std::function<Reply(const base::Error&)> PlanErrorReply;
  // A new package id; empty: protest::NewPackageID.
  std::function<base::Result<std::string>()> NewID;
  // Wait after each simulator command; 0: the capture's default.
  std::chrono::milliseconds SettleDelay{0};
  const base::Clock* Clock = &base::RealClock();  // the package's creation time
};

// Runs one render on the calling thread under a child of requestCtx (a
// dropped connection cancels it) and answers it. The render stays marked
// active in state until this returns.
Reply runRender(RenderState& state, const base::CancelToken& requestCtx, RenderRequest req, const RenderEnv& env);

}  // namespace stewdesk::localui

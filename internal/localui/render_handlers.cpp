// Render, render progress and render abort endpoints. The render runs on
// its own request's thread; progress and abort come on others and only
// touch the render state's lock.
#include "internal/base/hex.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replay_path.h"
#include "internal/localui/replies.h"
#include "internal/localui/render_job.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

void handleRender(Server& s, const Request& req, Response& resp) {
  auto r = parseRenderRequest(req.body);
  if (!r) return writeErr(resp, 400, "invalid JSON");
  RenderEnv env;
  env.OutDir = s.cfg.OutDir;
  env.CapturesDir = s.cfg.CapturesDir;
  env.FFmpegBin = s.cfg.FFmpegBin;
  env.CaptureBackend = s.cfg.CaptureBackend;
  env.Encoder = s.cfg.Encoder;
  env.Runner = s.cfg.RunFFmpegContext;
  env.NewKVSDK = s.cfg.NewKVSDK;
  env.Clock = s.cfg.Clock;
  env.ResolveReplay = [&s](const std::string& requested) { return resolveReplayPath(s, requested); };
  env.PlanErrorReply = [](const base::Error& e) { return ErrorReply(base::As<ReplayTooLarge>(e) ? 413 : 400, e.message); };
  // Ids come from the server's cryptographic source only.
  env.NewID = [&s]() -> base::Result<std::string> {
    unsigned char buf[6];
    if (auto st = s.cfg.RandomBytes(buf); !st) return base::FailWrap("package id", st.error());
    return "pkg_" + base::HexEncode(std::string_view(reinterpret_cast<const char*>(buf), sizeof buf));
  };
  writeReply(resp, runRender(s.render, req.cancel, std::move(*r), env));
}

void handleRenderProgress(Server& s, const Request&, Response& resp) {
  writeJSON(resp, 200, capture::ToJson(s.render.Snapshot()));
}

void handleRenderAbort(Server& s, const Request&, Response& resp) {
  base::Json b = base::Json::MakeObject();
  b.Add("aborted", base::Json::Bool(s.render.Abort()));
  writeJSON(resp, 200, b);
}

}  // namespace stewdesk::localui

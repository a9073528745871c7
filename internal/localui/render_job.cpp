/*
 * Turns one render request into a package on disk and the reply that describes it. runRender
 * claims the shared RenderState, resolves the replay, plans the draft, draws an id and hands the
 * filled BuildOptions to the packager. Once the claim is held, a failure in any of these steps
 * stores an error or aborted record before its reply is returned, so progress polls and the caller
 * see the same message. Build errors go through buildFailureReply, which picks status and code
 * from the error's type.
 */
#include "internal/localui/render_job.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/base/confine.h"
#include "internal/base/json_fields.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/capture/display.h"
#include "internal/capture/sim_match.h"
#include "internal/localui/capture_bundle.h"
#include "internal/localui/plan_draft.h"
#include "internal/packager/bundle_import.h"
#include "internal/packager/build.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "internal/uploader/package_files.h"

namespace stewdesk::localui {

namespace {

constexpr const char* kAbortedMessage = "Capture aborted by user.";

// Why a cancelled render stopped: the abort request, or, when nobody asked
// for one, its own request's connection closing as its page went away.
const char* stopMessage(const RenderState& state) {
  // If the user aborted and the page also went away, the abort decides the message.
  return state.AbortRequested() ? kAbortedMessage : kRenderPageGoneMessage;
}

// Active is not set here, because Store clears it for the final phase "error".
capture::Progress errorRecord(const std::string& message) {
  capture::Progress p;
  p.Phase = "error";
  p.Message = message;
  return p;
}

Reply codedReply(int status, const std::string& message, const char* code) {
  Reply r = ErrorReply(status, message);
  r.Body.Add("code", base::Json::Str(code));
  return r;
}

Reply displayBlockedReply(const std::string& message, const capture::DisplayAssessment& a) {
  Reply r = codedReply(409, message, "unsupported_display_mode");
  r.Body.Add("display", capture::ToJson(a));
  return r;
}

// The pre-rendered bundle of the replay inside the captures folder, or
// the refusal that answers the render.
base::Result<std::string> locateBundle(const RenderEnv& env, const std::string& replayPath) {
  if (base::TrimSpace(env.CapturesDir).empty()) {
    return base::Fail("captures_dir is not configured; cannot import existing captures");
  }
  // Only the file name decides the ticket; the folders in the replay path play no part.
  auto ticket = captureTicket(base::PathToUTF8(base::PathFromUTF8(replayPath).filename()));
  if (!ticket) return base::Fail("replay filename does not map to a valid capture bundle ticket id");
  auto root = base::RealPath(base::PathFromUTF8(env.CapturesDir));
  if (!root) return base::Fail("no pre-rendered capture bundle found for replay");
  auto bundle = base::RealPath(*root / *ticket);
  // The check runs on the resolved path, not on the joined text. FolderItself::Outside makes a
  // ticket that resolves to the captures folder itself a refusal too.
  if (!bundle || !base::IsInside(*root, *bundle, base::FolderItself::Outside)) {
    return base::Fail("capture bundle not found for ticket " + base::Quote(*ticket));
  }
  return base::PathToUTF8(*bundle);
}

// How a failed build is answered; the progress record it leaves is stored.
Reply buildFailureReply(RenderState& state, const base::CancelToken& ctx, const base::Error& e) {
  // Cancellation is tested before the other types, on the token as well as the error: a cancelled
  // build may surface as some other failure, which would otherwise be answered with 500.
  if (base::As<base::Cancelled>(e) || ctx.IsCancelled()) {
    capture::Progress p;
    p.Phase = "aborted";
    p.Message = stopMessage(state);
    p.Cancelled = true;
    state.Store(p);
    return codedReply(409, p.Message, "render_aborted");
  }
  state.Store(errorRecord(e.message));
  if (const auto* d = base::As<capture::UnsupportedDisplayModeError>(e)) return displayBlockedReply(e.message, d->Assessment);
  if (base::As<capture::SimReplayMismatchError>(e)) return codedReply(409, e.message, "sim_replay_mismatch");
  // These 409 answers carry no code field, unlike the two above. An error of none of the listed
  // types, such as a failing ffmpeg run, ends as 500.
  if (base::As<packager::SimUnavailable>(e) || base::As<packager::BundleImportFailed>(e)) return ErrorReply(409, e.message);
  return ErrorReply(500, e.message);
}

}  // namespace

base::Result<RenderRequest> parseRenderRequest(std::string_view body) {
  // The false argument makes the parser return a discarded value instead of throwing, so an empty
  // body is caught by the next test, as is valid JSON like [1] that is not an object.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return base::Fail("invalid JSON");
  auto draft = protest::DraftFromJson(j);
  if (!draft) return base::Fail("invalid JSON");
  RenderRequest r;
  r.Draft = std::move(*draft);
  base::FieldReader f(j, "render");
  f.Bool("import_existing", r.ImportExisting);
  // A missing key leaves ImportExisting false, while a wrong type such as "yes" makes Done fail
  // and refuses the whole request.
  if (!f.Done()) return base::Fail("invalid JSON");
  return r;
}

Reply runRender(RenderState& state, const base::CancelToken& requestCtx, RenderRequest req, const RenderEnv& env) {
  base::CancelToken ctx = requestCtx.Child();
  if (!state.Begin(ctx)) return ErrorReply(409, kRenderBusyMessage);
  // Declared only after Begin succeeded: a refused request must not run End, which would release
  // the render that is still active. From here on, every return passes through it.
  struct EndGuard {
    RenderState& s;
    base::CancelToken c;
    ~EndGuard() {
      // Cancels on success too, before the state is released for the next render. The reply has
      // been chosen by then, so this cannot turn a finished render into an aborted one.
      c.Cancel();
      s.End();
    }
  } end{state, ctx};

  auto planFailed = [&](const base::Error& e) {
    state.Store(errorRecord(e.message));
    return env.PlanErrorReply ? env.PlanErrorReply(e) : ErrorReply(400, e.message);
  };
  // Without a resolver the requested path is used as it stands. Its errors and the planner's share
  // planFailed, which answers 400 unless the environment supplies its own reply.
  auto resolved = env.ResolveReplay ? env.ResolveReplay(req.Draft.ReplayPath) : base::Result<std::string>(req.Draft.ReplayPath);
  if (!resolved) return planFailed(resolved.error());
  auto plan = planDraft(*resolved, req.Draft);
  if (!plan) return planFailed(plan.error());

  // The id comes from the cryptographic source only: when it fails the
  // render stops before anything is created.
  auto id = env.NewID ? env.NewID() : protest::NewPackageID();
  if (!id) {
    state.Store(errorRecord(id.error().message));
    return ErrorReply(500, id.error().message);
  }

  packager::BuildOptions opts;
  opts.OutDir = env.OutDir;
  opts.ID = *id;
  opts.ReplayPath = *resolved;
  // The bundle is looked up before the build starts, so a refusal here has no staging folder to
  // remove.
  if (req.ImportExisting) {
    auto bundle = locateBundle(env, *resolved);
    if (!bundle) {
      state.Store(errorRecord(bundle.error().message));
      return ErrorReply(409, bundle.error().message);
    }
    opts.BundleDir = std::move(*bundle);
  }
  opts.NewKVSDK = env.NewKVSDK;
  opts.FFmpegBin = env.FFmpegBin;
  opts.CaptureBackend = env.CaptureBackend;
  opts.Encoder = env.Encoder;
  opts.Runner = env.Runner;
  opts.SettleDelay = env.SettleDelay;
  opts.Clock = env.Clock;
  // A final record (aborted, error) is stored once the build has returned,
  // its staging folder removed: a page told the render ended finds nothing
  // of it left.
  opts.OnProgress = [&state](capture::Progress p) {
    if (IsFinalRenderPhase(p.Phase)) return;
    state.Store(std::move(p));
  };
  opts.Context = ctx;
  auto built = packager::BuildPackage(*plan, req.Draft, opts);
  if (!built) return buildFailureReply(state, ctx, built.error());

  // OnProgress drops the capture's own final records, so a successful render becomes "done" only
  // here, with the shot count taken from the plan.
  capture::Progress done;
  done.Phase = "done";
  done.TotalShots = static_cast<int>(plan->List.Shots.size());
  done.Percent = 100;
  done.Message = fmt::format("Package {} created.", *id);
  state.Store(done);

  base::Json b = base::Json::MakeObject();
  b.Add("package", protest::PackageToJson(built->Record));
  b.Add("manifest", capture::ToJson(built->Manifest));
  b.Add("files", base::Json::StrArray(packager::listRelativeFiles(built->Dir), true));
  auto sizes = uploader::InspectPackageFiles(built->Dir);
  // A failed size inspection does not fail the render: the package exists, so the answer stays 200
  // with a null summary.
  b.Add("size_summary", sizes ? uploader::ToJson(*sizes) : base::Json::Null());
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui

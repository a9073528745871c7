#include "internal/localui/render_job.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/quote.h"
#include "internal/base/text.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/capture/display.h"
#include "internal/capture/shot_plan.h"
#include "internal/capture/sim_match.h"
#include "internal/localui/bundle_import.h"
#include "internal/localui/capture_bundle.h"
#include "internal/localui/plan_draft.h"
#include "internal/localui/sim_status.h"
#include "internal/protest/layout.h"
#include "internal/protest/package.h"
#include "internal/protest/plan_files.h"
#include "internal/uploader/package_files.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAbortedMessage = "Capture aborted by user.";

// Why a cancelled render stopped: the abort request, or, when nobody asked
// for one, its own request's connection closing as its page went away.
const char* stopMessage(const RenderState& state) {
  return state.AbortRequested() ? kAbortedMessage : kRenderPageGoneMessage;
}

// Removes the package folder on every way out unless the render finished.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path dir) : dir_(std::move(dir)) {}
  ~FolderGuard() {
    if (keep_) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  void Keep() { keep_ = true; }

 private:
  fs::path dir_;
  bool keep_ = false;
};

// Shuts a started sim link client down on every way out.
class ClientGuard {
 public:
  explicit ClientGuard(kvsdk::Client& c) : c_(c) {}
  ~ClientGuard() { c_.Shutdown(); }
  ClientGuard(const ClientGuard&) = delete;
  ClientGuard& operator=(const ClientGuard&) = delete;

 private:
  kvsdk::Client& c_;
};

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

// Creates the package folder; an existing one is never reused.
base::Status createPackageFolder(const fs::path& outDir, const fs::path& dir) {
  if (auto st = base::MakeDirs(base::PathToUTF8(outDir), protest::kPackageDirPerm); !st) return st;
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) {
    if (ec) return std::unexpected(base::PathError("mkdir", base::PathToUTF8(dir), ec));
    return base::Fail("mkdir " + base::PathToUTF8(dir) + ": package folder already exists");
  }
  fs::permissions(dir, static_cast<fs::perms>(protest::kPackageDirPerm), ec);
  return {};
}

struct RoadResult {
  std::optional<capture::Manifest> Manifest;
  std::optional<Reply> Failure;
  std::string FailureText;
};

RoadResult importRoad(const RenderEnv& env, const std::string& replayPath, const fs::path& dir) {
  auto fail = [](std::string message) { return RoadResult{std::nullopt, ErrorReply(409, message), message}; };
  if (base::TrimSpace(env.CapturesDir).empty()) {
    return fail("captures_dir is not configured; cannot import existing captures");
  }
  auto ticket = captureTicket(base::PathToUTF8(base::PathFromUTF8(replayPath).filename()));
  if (!ticket) return fail("replay filename does not map to a valid capture bundle ticket id");
  auto root = base::RealPath(base::PathFromUTF8(env.CapturesDir));
  if (!root) return fail("no pre-rendered capture bundle found for replay");
  auto bundle = base::RealPath(*root / *ticket);
  if (!bundle || !base::IsInside(*root, *bundle, base::FolderItself::Outside)) {
    return fail("capture bundle not found for ticket " + base::Quote(*ticket));
  }
  auto m = importCaptureBundle(base::PathToUTF8(*bundle), base::PathToUTF8(dir));
  if (!m) return fail("failed to import capture bundle: " + m.error().message);
  return RoadResult{std::move(*m), std::nullopt, {}};
}

RoadResult recordRoad(RenderState& state, const RenderEnv& env, const base::CancelToken& ctx,
                      const protest::Plan& plan, const protest::ProtestDraft& draft, const fs::path& dir,
                      protest::ProtestPackage& pkg) {
  // text, when given, becomes the stored error record.
  auto fail = [](Reply r, std::string text = {}) { return RoadResult{std::nullopt, std::move(r), std::move(text)}; };
  auto aborted = [&] {
    capture::Progress p;
    p.Phase = "aborted";
    p.Message = stopMessage(state);
    p.Cancelled = true;
    state.Store(p);
    return fail(codedReply(409, p.Message, "render_aborted"));
  };
  std::unique_ptr<kvsdk::Client> client = env.NewKVSDK ? env.NewKVSDK() : kvsdk::NewClient();
  if (auto st = client->Startup(); !st) return fail(ErrorReply(409, st.error().message), st.error().message);
  ClientGuard shutdown(*client);

  auto payload = client->Inspect();
  if (!payload) return fail(ErrorReply(409, payload.error().message), payload.error().message);
  capture::SimReplayMatch rec = reconcileSimWithReplay(&*payload, &plan.Replay.Info);
  if (rec.Status == "mismatch" && !draft.IgnoreSimMismatch) {
    return fail(codedReply(409, rec.Message, "sim_replay_mismatch"), rec.Message);
  }
  // The same session can still be too short for the shots (a trimmed
  // replay): the check the capture command makes, unless overridden.
  if (!draft.IgnoreSimMismatch) {
    if (auto st = capture::CheckSimMatchesShotList(*payload, plan.List); !st) {
      return fail(codedReply(409, st.error().message, "sim_replay_mismatch"), st.error().message);
    }
  }
  if (rec.Status == "matched" && payload->SubSessionID > 0) pkg.SubSessionID = payload->SubSessionID;
  if (auto rect = client->SimWindowRect()) {
    capture::DisplayAssessment a = capture::AssessDisplayMode(*rect);
    if (a.Status == "blocked") {
      std::string text = capture::MakeUnsupportedDisplayModeError(a).message;
      return fail(displayBlockedReply(text, a), text);
    }
  }
  if (ctx.IsCancelled()) return aborted();

  capture::ShotPlanOptions opts;
  opts.ShotList = plan.List;
  opts.FFmpegBin = env.FFmpegBin;
  opts.CaptureBackend = env.CaptureBackend;
  opts.Encoder = env.Encoder;
  opts.Runner = env.Runner;
  opts.FPS = 30;
  opts.Crop = true;
  opts.Context = ctx;
  opts.SettleDelay = env.SettleDelay;
  opts.OnProgress = [&state](capture::Progress p) {
    if (p.Phase == "aborted") p.Message = stopMessage(state);
    state.Store(std::move(p));
  };
  auto m = capture::ExecuteShotPlan(*client, base::PathToUTF8(dir), opts);
  if (m) return RoadResult{std::move(*m), std::nullopt, {}};
  if (base::As<base::Cancelled>(m.error()) || ctx.IsCancelled()) return aborted();
  state.Store(errorRecord(m.error().message));
  if (const auto* d = base::As<capture::UnsupportedDisplayModeError>(m.error())) {
    return fail(displayBlockedReply(m.error().message, d->Assessment));
  }
  return fail(ErrorReply(500, m.error().message));
}

base::Status writePackageFiles(const fs::path& dir, const protest::ProtestPackage& pkg, const protest::Plan& plan) {
  auto write = [&](std::string_view name, const base::Json& j) {
    return base::WriteFileAtomic(base::PathToUTF8(dir / name), base::MarshalForFile(j), protest::kPackageFilePerm);
  };
  if (auto st = write(protest::kProtestFile, protest::PackageToJson(pkg)); !st) return st;
  if (!pkg.ReplayPath.empty()) {
    base::Json meta = base::Json::MakeObject();
    meta.Add(std::string(protest::kLocalMetaReplayPathKey), base::Json::Str(pkg.ReplayPath));
    if (auto st = write(protest::kLocalMetaFile, meta); !st) return st;
  }
  return protest::WritePlanFiles(base::PathToUTF8(dir), plan);
}

}  // namespace

base::Result<RenderRequest> parseRenderRequest(std::string_view body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return base::Fail("invalid JSON");
  auto draft = protest::DraftFromJson(j);
  if (!draft) return base::Fail("invalid JSON");
  RenderRequest r;
  r.Draft = std::move(*draft);
  base::FieldReader f(j, "render");
  f.Bool("import_existing", r.ImportExisting);
  if (!f.Done()) return base::Fail("invalid JSON");
  return r;
}

Reply runRender(RenderState& state, const base::CancelToken& requestCtx, RenderRequest req, const RenderEnv& env) {
  base::CancelToken ctx = requestCtx.Child();
  if (!state.Begin(ctx)) return ErrorReply(409, kRenderBusyMessage);
  struct EndGuard {
    RenderState& s;
    base::CancelToken c;
    ~EndGuard() {
      c.Cancel();
      s.End();
    }
  } end{state, ctx};

  auto planFailed = [&](const base::Error& e) {
    state.Store(errorRecord(e.message));
    return env.PlanErrorReply ? env.PlanErrorReply(e) : ErrorReply(400, e.message);
  };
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
  const fs::path dir = base::PathFromUTF8(env.OutDir) / *id;
  if (auto st = createPackageFolder(base::PathFromUTF8(env.OutDir), dir); !st) {
    state.Store(errorRecord(st.error().message));
    return ErrorReply(500, st.error().message);
  }
  FolderGuard folder(dir);

  protest::ProtestPackage pkg = protest::PackageForPlan(*plan, req.Draft);
  pkg.ID = *id;
  pkg.CreatedAt = base::FormatRFC3339Local(env.Clock->Now());
  pkg.ReplayPath = *resolved;
  pkg.SubSessionID = req.ImportExisting ? req.Draft.SubSessionID : 0;

  RoadResult road = req.ImportExisting ? importRoad(env, *resolved, dir)
                                       : recordRoad(state, env, ctx, *plan, req.Draft, dir, pkg);
  if (road.Failure) {
    if (!road.FailureText.empty()) state.Store(errorRecord(road.FailureText));
    return std::move(*road.Failure);
  }
  if (auto st = writePackageFiles(dir, pkg, *plan); !st) {
    state.Store(errorRecord(st.error().message));
    return ErrorReply(500, st.error().message);
  }

  capture::Progress done;
  done.Phase = "done";
  done.TotalShots = static_cast<int>(plan->List.Shots.size());
  done.Percent = 100;
  done.Message = fmt::format("Package {} created.", *id);
  state.Store(done);
  folder.Keep();

  base::Json b = base::Json::MakeObject();
  b.Add("package", protest::PackageToJson(pkg));
  b.Add("manifest", capture::ToJson(*road.Manifest));
  b.Add("files", base::Json::StrArray(listRelativeFiles(base::PathToUTF8(dir)), true));
  auto sizes = uploader::InspectPackageFiles(base::PathToUTF8(dir));
  b.Add("size_summary", sizes ? uploader::ToJson(*sizes) : base::Json::Null());
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui

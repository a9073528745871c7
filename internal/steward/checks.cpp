/*
 * Measures a protest's evidence against an evidence profile and words the outcome for the driver.
 * RunChecks calls one function per check in a fixed order; each returns a Check that starts as
 * passed and is turned to fail or warn where the evidence falls short, with a fix in words and,
 * for the clip window or an unticked shot, an action too. Footage is compared in whole replay
 * frames and turned into seconds only for messages. The checks share no state and change neither
 * profile nor evidence. FailedChecks, ReportToJson and ReportText then work on the finished report
 * alone.
 */
#include "internal/steward/checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "internal/protest/sanitize.h"
#include "internal/protest/shots.h"
#include "internal/protest/violation.h"
#include "internal/steward/angles.h"

namespace stewdesk::steward {
namespace {

// The literal sixes below are the frames in a tenth of a second, so they hold only at this rate
// and must change with it.
constexpr int kFps = 60;
// 30 s at 60 frames a second gives 1800 frames.
constexpr int kMaxClipFrames = static_cast<int>(kMaxClipSec) * kFps;
// A narrative that is exactly this text counts as empty in narrativeCheck; any change of wording
// would make it count as real characters.
constexpr std::string_view kNoNarrative = "(No narrative provided)";

// Seconds of footage, cut (not rounded) to a tenth so that a shortfall of
// a frame never reads as enough.
std::string secondsText(int frames) { return fmt::format("{:.1f}", std::floor(std::max(frames, 0) / 6.0) / 10.0); }

// Drops trailing zeros, so 10.0 reads "10" and 2.5 stays "2.5".
std::string numberText(double v) { return fmt::format("{:g}", v); }

// Frames a number of seconds needs, rounded up to a tenth of a second.
int framesFor(double sec) { return static_cast<int>(std::ceil(sec * 10 - 1e-9)) * (kFps / 10); }

// Minutes and seconds into the replay, cut to a tenth: frame 6000 is 1000 tenths, so 1 minute and
// 400 tenths, "1:40.0". A negative frame reads as the start.
std::string timeText(int frame) {
  const int tenths = std::max(frame, 0) / 6;
  return fmt::format("{}:{:04.1f}", tenths / 600, (tenths % 600) / 10.0);
}

// Only a package has already been rendered, so only there does a changed setting need a second
// render.
std::string reRender(const Evidence& ev) { return ev.IsPackage ? " and render again (Edit & Re-Render)" : ""; }

// The hand-set window that gives as much of the profile's context on both
// sides as the replay and the longest clip allow; none when even the
// profile's own window is longer than a clip.
std::optional<FixAction> widenedWindow(const EvidenceProfile& p, const Footage& f) {
  // Both needs are whole tenths, that is multiples of 6 frames.
  const int nb = framesFor(p.ContextBeforeSec), na = framesFor(p.ContextAfterSec);
  // With the replay's end unknown, the window may reach no further past the impact than the
  // profile asks.
  const int last = f.LastReplayFrame.value_or(f.PeakFrame + na);
  // Keeps a window inside the replay, then lengthens it to a multiple of 6 frames: 5 to 600 is 595
  // frames, one over a multiple, so the end moves by 5 to 605. The second cap matters because that
  // step could pass the last frame; near the replay's end the length may therefore stay uneven.
  auto clampWindow = [&](int s, int e) {
    s = std::max(0, s);
    e = std::min(last, e);
    e = std::min(last, e + (6 - (e - s) % 6) % 6);  // whole tenths of a second, so the clip length is exact
    return std::pair{s, e};
  };
  // The first try only ever widens: it spans both the planned window and the profile's context, so
  // footage already planned is kept where it fits.
  auto [s, e] = clampWindow(std::min(f.WindowStartFrame, f.PeakFrame - nb), std::max(f.WindowEndFrame, f.PeakFrame + na));
  // If that span is too long, the planned window is given up for the profile's own. With the
  // impact at 6000, a plan of 4500 to 6600 and 10 s and 5 s asked, 2100 frames exceed 1800, so the
  // result is 5400 to 6300.
  if (e - s > kMaxClipFrames) std::tie(s, e) = clampWindow(f.PeakFrame - nb, f.PeakFrame + na);
  if (e - s > kMaxClipFrames) return std::nullopt;
  FixAction a;
  a.Kind = FixAction::Kind::kWiden;
  a.StartFrame = s;
  a.PeakFrame = f.PeakFrame;
  a.EndFrame = e;
  return a;
}

// Judges one side of the impact per call. On a shortfall the causes are tried from the least
// curable down: a replay too short, a profile too long for one clip, then a window that can be
// set. The order keeps the driver from being told to widen a window when that cannot help.
Check contextCheck(const EvidenceProfile& p, const Evidence& ev, bool before) {
  const Footage& f = ev.Clip;
  const double needSec = before ? p.ContextBeforeSec : p.ContextAfterSec;
  const int need = framesFor(needSec);
  // Measured from where the clips really start and stop, not from the planned window.
  const int have = before ? f.PeakFrame - f.StartFrame : f.EndFrame - f.PeakFrame;
  const char* side = before ? "before" : "after";
  Check c;
  c.Id = before ? "context_before" : "context_after";
  c.Message = fmt::format("{} s {} the impact (profile {} asks {} s)", secondsText(have), side, p.Name, numberText(needSec));
  if (have >= need) return c;
  c.Status = CheckStatus::kFail;
  // Frame 0 is the replay's start, so the impact's frame number is all the footage there can be
  // before it.
  if (before && f.PeakFrame < need) {
    c.Fix = fmt::format("the replay begins only {} s before the impact: save a replay that starts earlier", secondsText(f.PeakFrame));
  } else if (!before && f.LastReplayFrame && *f.LastReplayFrame - f.PeakFrame < need) {
    c.Fix = fmt::format("the replay ends {} s after the impact: save a replay that runs longer",
                        secondsText(*f.LastReplayFrame - f.PeakFrame));
  } else if (framesFor(p.ContextBeforeSec) + framesFor(p.ContextAfterSec) > kMaxClipFrames) {
    c.Fix = fmt::format("profile {} asks {} s in all, more than one clip holds ({} s)", p.Name,
                        numberText(p.ContextBeforeSec + p.ContextAfterSec), numberText(kMaxClipSec));
  } else if (auto a = widenedWindow(p, f); a && (before ? a->PeakFrame - a->StartFrame : a->EndFrame - a->PeakFrame) >= need) {
    // Offered only when the window, after clamping, really gives this side what it needs.
    c.Action = *a;
    c.Fix = fmt::format("set the clip window by hand from {} to {} (frames {}-{}, {} s){}", timeText(a->StartFrame),
                        timeText(a->EndFrame), a->StartFrame, a->EndFrame, secondsText(a->EndFrame - a->StartFrame),
                        reRender(ev));
  } else {
    c.Fix = fmt::format("set the clip window by hand to start {} s before the impact and end {} s after it{}",
                        numberText(p.ContextBeforeSec), numberText(p.ContextAfterSec), reRender(ev));
  }
  return c;
}

// The fix for a view that is missing (or only in slow motion): the shot of
// the violation's set that gives it, when the wizard can tick it.
void viewFix(Check& c, const Evidence& ev, const AngleRule& rule, const std::string& what) {
  for (const auto& s : protest::ShotSetFor(ev.Violation)) {
    // A slow-motion shot is passed over even for a missing view, since it could not satisfy the
    // real-speed check.
    if (s.SlowMotion || !SetShotGives(s, rule, ev)) continue;
    // A shot already in the list has not given the view, so ticking it again would change nothing.
    if (std::find(ev.EnabledShots.begin(), ev.EnabledShots.end(), s.Name) != ev.EnabledShots.end()) continue;
    c.Fix = fmt::format("tick \"{}\" in Step 4{}", s.Label, reRender(ev));
    c.Action.Kind = FixAction::Kind::kTick;
    // The label is for the driver to read; the action carries the shot's name, which is what
    // EnabledShots holds.
    c.Action.Shot = std::string(s.Name);
    return;
  }
  // With neither index nor number for the accused car, the cause is the missing choice of car, not
  // the shot set.
  if (rule.Car == AngleCar::kAccused && !ev.Accused.Known()) {
    c.Fix = "choose the accused car in Step 2" + reRender(ev);
  } else {
    c.Fix = fmt::format("the {} shot set cannot record {}: record it yourself in the simulator and send it with the protest",
                        protest::ViolationCaptionTitle(ev.Violation), what);
  }
}

// Names every missing view in the message but gives a fix for the first only, as a Check holds a
// single action.
Check anglesCheck(const EvidenceProfile& p, const Evidence& ev) {
  Check c;
  c.Id = "angles";
  std::vector<std::string> missing;
  const AngleRule* first = nullptr;
  for (const auto& rule : p.Angles) {
    // Speed is ignored here: a view there only in slow motion passes and is left to
    // realSpeedCheck.
    if (!MatchingViews(rule, ev).empty()) continue;
    missing.push_back(DescribeRule(rule, ev));
    if (!first) first = &rule;
  }
  if (p.Angles.empty()) {
    c.Message = fmt::format("profile {} asks for no particular view", p.Name);
  } else if (missing.empty()) {
    c.Message = fmt::format("the {} views profile {} asks for are all there", p.Angles.size(), p.Name);
  } else {
    c.Status = CheckStatus::kFail;
    c.Message = "missing: " + JoinText(missing, "; ");
    // first is set together with the first entry of missing, so it cannot be null here.
    viewFix(c, ev, *first, missing.front());
  }
  return c;
}

// Fails a rule whose matching views are all slow motion; one view at normal speed is enough.
Check realSpeedCheck(const EvidenceProfile& p, const Evidence& ev) {
  Check c;
  c.Id = "real_speed";
  if (!p.RealSpeed) {
    c.Message = fmt::format("profile {} does not ask for real-time playback", p.Name);
    return c;
  }
  std::vector<std::string> slowOnly;
  const AngleRule* first = nullptr;
  for (const auto& rule : p.Angles) {
    auto views = MatchingViews(rule, ev);
    // A rule with no view at all is skipped, because anglesCheck already reports it and one gap
    // should not fail twice.
    if (views.empty() || std::any_of(views.begin(), views.end(), [](const View* v) { return !v->SlowMotion; })) continue;
    slowOnly.push_back(DescribeRule(rule, ev));
    if (!first) first = &rule;
  }
  if (slowOnly.empty()) {
    c.Message = "every view the profile asks for plays at real speed";
    return c;
  }
  c.Status = CheckStatus::kFail;
  c.Message = "only in slow motion: " + JoinText(slowOnly, "; ");
  viewFix(c, ev, *first, slowOnly.front() + " at real speed");
  return c;
}

Check narrativeCheck(const EvidenceProfile& p, const Evidence& ev) {
  Check c;
  c.Id = "narrative";
  // No dossier at all is told apart from an empty narrative: the first needs a new render, the
  // second needs words from the driver.
  if (!ev.Narrative) {
    c.Status = CheckStatus::kFail;
    c.Message = "the package has no dossier.md, so stewards get no narrative";
    c.Fix = "render the package again (Edit & Re-Render)";
    return c;
  }
  std::string_view text = protest::trimSpace(*ev.Narrative);
  // The placeholder counts as 0 characters, so it cannot meet a minimum by its own length.
  const size_t n = text == kNoNarrative ? 0 : protest::runeCount(text);
  c.Message = fmt::format("the narrative has {} character{} (profile {} asks at least {})", n, n == 1 ? "" : "s", p.Name,
                          p.NarrativeMinChars);
  if (static_cast<int64_t>(n) >= p.NarrativeMinChars) return c;
  c.Status = CheckStatus::kFail;
  c.Fix = "describe in Step 2 what happened, as facts: where on the track, which cars, what each did"
          " (Edit & Re-Render)";
  return c;
}

// Below 48 hours the age is cut to whole hours, from there it is given in days: 47.9 reads "47 h"
// and 60 reads "2.5 days".
std::string ageText(double hours) {
  if (hours < 48) return fmt::format("{:.0f} h", std::floor(hours));
  return fmt::format("{:.1f} days", hours / 24);
}

// Never fails a report: a late or unknown time only warns, so Ok stays as the other checks leave
// it.
Check deadlineCheck(const EvidenceProfile& p, const Evidence& ev, std::chrono::system_clock::time_point now) {
  Check c;
  c.Id = "deadline";
  // Zero or less means the profile has no deadline, and the time stamp is not even parsed.
  if (p.DeadlineHours <= 0) {
    c.Message = fmt::format("profile {} sets no filing deadline", p.Name);
    return c;
  }
  auto t = ParseReplayTime(ev.ReplayTimestamp);
  if (!t) {
    c.Status = CheckStatus::kWarn;
    c.Message = fmt::format("the replay's recording time is unknown, so the {} h deadline of profile {} cannot be checked",
                            numberText(p.DeadlineHours), p.Name);
    c.Fix = "check the league's filing deadline yourself";
    return c;
  }
  // Hours keep their fraction, so 24.5 hours is past a deadline of 24.
  const double hours = std::chrono::duration<double, std::ratio<3600>>(now - *t).count();
  // A negative age would otherwise pass as within the deadline and be worded as an age; it passes
  // here with its own message instead.
  if (hours < 0) {
    c.Message = "the replay's recording time lies ahead of this computer's clock";
    return c;
  }
  if (hours <= p.DeadlineHours) {
    c.Message = fmt::format("the replay is from {} ago, within the {} h deadline of profile {}", ageText(hours),
                            numberText(p.DeadlineHours), p.Name);
    return c;
  }
  c.Status = CheckStatus::kWarn;
  c.Message = fmt::format("the replay is from {} ago, past the {} h deadline of profile {} (the replay's time may be the session's start)",
                          ageText(hours), numberText(p.DeadlineHours), p.Name);
  c.Fix = "file as soon as you can, and check whether the league takes late protests";
  return c;
}

// Reads no files itself: it reports the problems and counts already gathered in the evidence.
Check integrityCheck(const Evidence& ev) {
  Check c;
  c.Id = "integrity";
  if (ev.FileProblems.empty()) {
    c.Message = fmt::format("all {} clip{} and {} still{} are in the package", ev.ClipCount, ev.ClipCount == 1 ? "" : "s",
                            ev.StillCount, ev.StillCount == 1 ? "" : "s");
    return c;
  }
  c.Status = CheckStatus::kFail;
  c.Message = JoinText(ev.FileProblems, "; ");
  c.Fix = "render the package again (Edit & Re-Render): a package keeps its own files, never links to others";
  return c;
}

}  // namespace

std::string_view StatusName(CheckStatus s) {
  switch (s) {
    case CheckStatus::kPass: return "pass";
    case CheckStatus::kWarn: return "warn";
    case CheckStatus::kFail: return "fail";
  }
  // Reached only by a value outside the enum, which reads as a failure rather than as a pass.
  return "fail";
}

CheckReport RunChecks(const EvidenceProfile& profile, const Evidence& ev, std::chrono::system_clock::time_point now) {
  CheckReport r;
  r.Profile = profile.Name;
  r.Checks.push_back(contextCheck(profile, ev, true));
  r.Checks.push_back(contextCheck(profile, ev, false));
  r.Checks.push_back(anglesCheck(profile, ev));
  r.Checks.push_back(realSpeedCheck(profile, ev));
  // A plan has no narrative, replay time or files yet, so these three would fail or warn for
  // nothing.
  if (ev.IsPackage) {
    r.Checks.push_back(narrativeCheck(profile, ev));
    r.Checks.push_back(deadlineCheck(profile, ev, now));
    r.Checks.push_back(integrityCheck(ev));
  }
  // Has to follow the last push, since it counts over the finished list.
  r.Ok = FailedChecks(r) == 0;
  return r;
}

// Warnings are not counted, so a report with warnings alone is still Ok.
size_t FailedChecks(const CheckReport& r) {
  return static_cast<size_t>(
      std::count_if(r.Checks.begin(), r.Checks.end(), [](const Check& c) { return c.Status == CheckStatus::kFail; }));
}

base::Json ReportToJson(const CheckReport& r, bool withActions) {
  base::Json checks = base::Json::MakeArray();
  for (const auto& c : r.Checks) {
    base::Json j = base::Json::MakeObject();
    j.Add("id", base::Json::Str(c.Id));
    j.Add("status", base::Json::Str(StatusName(c.Status)));
    j.Add("message", base::Json::Str(c.Message));
    if (!c.Fix.empty()) j.Add("fix", base::Json::Str(c.Fix));
    // A check without an action gets no "action" key, even when actions are asked for.
    if (withActions && c.Action.Kind == FixAction::Kind::kWiden) {
      base::Json a = base::Json::MakeObject();
      a.Add("kind", base::Json::Str("widen"));
      a.Add("start_frame", base::Json::Int(c.Action.StartFrame));
      a.Add("peak_frame", base::Json::Int(c.Action.PeakFrame));
      a.Add("end_frame", base::Json::Int(c.Action.EndFrame));
      j.Add("action", std::move(a));
    } else if (withActions && c.Action.Kind == FixAction::Kind::kTick) {
      base::Json a = base::Json::MakeObject();
      a.Add("kind", base::Json::Str("tick"));
      a.Add("shot", base::Json::Str(c.Action.Shot));
      j.Add("action", std::move(a));
    }
    checks.Push(std::move(j));
  }
  base::Json out = base::Json::MakeObject();
  out.Add("profile", base::Json::Str(r.Profile));
  out.Add("ok", base::Json::Bool(r.Ok));
  out.Add("checks", std::move(checks));
  return out;
}

std::string ReportText(const CheckReport& r) {
  std::string out;
  for (const auto& c : r.Checks) {
    std::string status(StatusName(c.Status));
    // The unsigned char parameter keeps toupper defined, as it must not be given a negative value.
    std::transform(status.begin(), status.end(), status.begin(), [](unsigned char ch) { return std::toupper(ch); });
    out += status + " " + c.Id + ": " + c.Message;
    if (!c.Fix.empty()) out += ". Fix: " + c.Fix;
    out += "\n";
  }
  return out;
}

}  // namespace stewdesk::steward

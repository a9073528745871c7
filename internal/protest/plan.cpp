/*
 * Runs the planning chain from a replay path or from an existing audit to a complete Plan.
 * AssemblePlan audits the replay, checks the draft's accused against the roster and passes both
 * results to PlanAudited. There the selected window feeds the shot list, and the window the shot
 * list returns feeds the dossier, so these steps can't be reordered.
 */
#include "internal/protest/plan.h"

#include <map>
#include <string>

#include "internal/protest/dossier.h"
#include "internal/protest/shots.h"
#include "internal/protest/window.h"

namespace stewdesk::protest {

namespace {

// "0-12, 14, 17-19": the car indices in ascending order, runs joined.
std::string indexRanges(const std::map<int64_t, replay::Driver>& roster) {
  std::string out;
  // The inner loop advances the iterator past each run, which is why this header has no increment.
  // The map's ascending keys make neighbours comparable: 0, 1, 2, 3, 5, 7, 8 becomes "0-3, 5,
  // 7-8".
  for (auto it = roster.begin(); it != roster.end();) {
    const int64_t first = it->first;
    int64_t last = first;
    for (++it; it != roster.end() && it->first == last + 1; ++it) last = it->first;
    if (!out.empty()) out += ", ";
    out += std::to_string(first);
    if (last != first) out += "-" + std::to_string(last);
  }
  return out;
}

}  // namespace

base::Status CheckAccusedInRoster(const audit::DecodedReplay& replay, std::optional<int64_t> accused) {
  if (!accused || replay.DriverByIdx.contains(*accused)) return {};
  std::string cars =
      replay.DriverByIdx.empty() ? "it lists no cars" : "its car indices: " + indexRanges(replay.DriverByIdx);
  return base::Fail("accused car index " + std::to_string(*accused) + " is not a car of " + replay.Info.FileName +
                    " (" + cars + ")");
}

Plan PlanAudited(audit::ReplayAudit audit, audit::DecodedReplay replay, const ProtestDraft& draft) {
  Plan p;
  TargetWindow tw = SelectTargetWindow(audit, replay, draft);
  p.List = BuildShotList(audit, replay, tw.StartFrame, tw.PeakFrame, tw.EndFrame, tw.AccusedCarIdx, draft);
  // Set before the window is copied on the next line, so the plan's window and the list's window
  // carry the same rationale.
  p.List.Window.Rationale = tw.Rationale;
  p.Window = p.List.Window;
  // The dossier covers the window as the shot list settled it (a short
  // replay's window runs to its last frame).
  Dossier d = BuildAnonymizedDossier(audit, replay, p.Window.StartFrame, p.Window.PeakFrame,
                                     p.Window.EndFrame, p.Window.Rationale, tw.AccusedCarIdx, draft);
  p.DossierMarkdown = std::move(d.Markdown);
  p.TelemetryCSV = std::move(d.CSV);
  p.AccusedCarIdx = tw.AccusedCarIdx;
  // The audit and the replay are moved only now because the builders above still read them.
  p.Audit = std::move(audit);
  p.Replay = std::move(replay);
  return p;
}

base::Result<Plan> AssemblePlan(const std::string& replayPath, const ProtestDraft& draft) {
  auto audited = audit::AuditReplay(replayPath);
  if (!audited) return std::unexpected(audited.error());
  // Checked before planning, so a wrong index ends here with a message listing the valid ones.
  if (auto st = CheckAccusedInRoster(audited->Replay, draft.AccusedCarIdx); !st) return std::unexpected(st.error());
  return PlanAudited(std::move(audited->Audit), std::move(audited->Replay), draft);
}

}  // namespace stewdesk::protest

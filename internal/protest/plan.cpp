#include "internal/protest/plan.h"

#include "internal/protest/dossier.h"
#include "internal/protest/shots.h"
#include "internal/protest/window.h"

namespace stewdesk::protest {

Plan PlanAudited(audit::ReplayAudit audit, audit::DecodedReplay replay, const ProtestDraft& draft) {
  Plan p;
  TargetWindow tw = SelectTargetWindow(audit, replay, draft);
  p.List = BuildShotList(audit, replay, tw.StartFrame, tw.PeakFrame, tw.EndFrame, tw.AccusedCarIdx, draft);
  p.List.Window.Rationale = tw.Rationale;
  p.Window = p.List.Window;
  // The dossier covers the window as the shot list settled it (a short
  // replay's window runs to its last frame).
  Dossier d = BuildAnonymizedDossier(audit, replay, p.Window.StartFrame, p.Window.PeakFrame,
                                     p.Window.EndFrame, p.Window.Rationale, tw.AccusedCarIdx, draft);
  p.DossierMarkdown = std::move(d.Markdown);
  p.TelemetryCSV = std::move(d.CSV);
  p.AccusedCarIdx = tw.AccusedCarIdx;
  p.Audit = std::move(audit);
  p.Replay = std::move(replay);
  return p;
}

base::Result<Plan> AssemblePlan(const std::string& replayPath, const ProtestDraft& draft) {
  auto audited = audit::AuditReplay(replayPath);
  if (!audited) return std::unexpected(audited.error());
  return PlanAudited(std::move(audited->Audit), std::move(audited->Replay), draft);
}

}  // namespace stewdesk::protest

// The steward checks of the Studio page. This module is the seam the page
// calls: an evidence-profile selector for the wizard, a plan checklist
// refreshed after every plan, a package checklist in Saved Packages, and the
// confirmation asked before a submission whose checks fail. Until the
// checks are provided they draw nothing and never hold a submission back.

export function mountProfileSelector(container) {
  container.replaceChildren();
}

// wizard offers widenWindow(startFrame, peakFrame, endFrame) and
// tickAngle(shotName); refresh receives each whole POST /api/plan reply.
export function mountPlanChecklist(container) {
  container.replaceChildren();
  return { refresh() {} };
}

export function mountPackageChecklist(container) {
  container.replaceChildren();
}

export async function confirmSubmitIfChecksFail() {
  return true;
}

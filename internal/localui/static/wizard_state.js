// The New Protest wizard's own state, and its draft kept in the tab's
// session storage so that a reload (even during a render) gives the user
// back what they had typed and chosen.
import { $ } from './studio.js';

export const wz = {
  replayPath: '', audit: null, drivers: [], timeline: [], shotList: null, replays: [], maxReplayBytes: 30 * 1024 * 1024,
  step: 1, activeClusterKey: '', windowUserOverride: false, autoRationale: '', fallbackLoaded: false,
  tlClickTarget: 'peak', rendering: false, restoredPkg: null,
  clusterOrder: 'rank', accusedChange: null, planGen: 0, planTimer: 0, lastDisplay: null, renderPollTimer: 0, restoreGen: 0,
  leaving: false, restoringDraft: true, // nothing is saved until the stored draft has been read back
};

const DRAFT_KEY = 'kv_wizard_draft';

// draftOf reads what the user has chosen from the page.
function draftOf() {
  return {
    replayPath: wz.replayPath, step: wz.step, violation: $('violationSelect').value, accused: $('accusedSelect').value,
    description: $('description').value, start: $('winStart').value, peak: $('winPeak').value, end: $('winEnd').value,
    override: wz.windowUserOverride, cluster: wz.activeClusterKey, slowMo: $('slowMo').checked, snapPreset: $('snapPreset').value,
    snapCustom: $('snapCustom').value, angles: [...document.querySelectorAll('#angleBoxes input:checked')].map((b) => b.value),
    rendering: wz.rendering,
  };
}

// A page on its way out (a reload, a closed tab) keeps the draft it had:
// the handlers that run as its requests are cut off must not overwrite it.
for (const event of ['beforeunload', 'pagehide']) window.addEventListener(event, () => { wz.leaving = true; });
window.addEventListener('pageshow', () => { wz.leaving = false; });

export function saveDraft() {
  if (wz.restoringDraft || wz.leaving) return;
  try { sessionStorage.setItem(DRAFT_KEY, JSON.stringify(draftOf())); } catch (e) { /* storage may be off */ }
}

export function loadDraft() {
  try {
    const d = JSON.parse(sessionStorage.getItem(DRAFT_KEY) || 'null');
    return d && typeof d === 'object' ? d : null;
  } catch (e) {
    return null;
  }
}

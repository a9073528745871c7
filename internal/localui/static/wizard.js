// The New Protest wizard: step 1 (the replay), the details of step 2, the
// step gating, and the draft restored after a reload. The clip window is in
// clip_window.js, planning in plan.js, the render in render.js, the
// timeline canvas of step 3 in timeline.js.
import {
  $, el, fill, api, shell, formatBytes, mb, showMessage, showError, clearMessages, withBusy, registerView, onItemChosen,
} from './studio.js';
import { pollSim, simConnected, simReconciliation, simState, setSimReplayPath, onSimUpdate } from './sim_poll.js';
import { wz, saveDraft, loadDraft } from './wizard_state.js';
import {
  validateWindow, setWindowFields, drawClusterChips, drawWindowTimes, wireClipWindow,
} from './clip_window.js';
import { requestPlan, schedulePlan, drawContextLine, wirePlan, tickSavedAngles, clearPlanViews } from './plan.js';
import { drawWizardSim, wireRender, showEndedRender, setRenderingControls } from './render.js';
import { redrawTimeline, wireTimeline } from './timeline.js';

export const DEFAULT_SNAPSHOTS = '25, 55, 80';

// ---- step 1: replays -------------------------------------------------------

function limitMb() { return mb(wz.maxReplayBytes); }

export async function loadReplays() {
  try {
    const r = await api('GET', '/api/replays');
    wz.replays = r.replays || [];
    if (r.max_replay_bytes) wz.maxReplayBytes = r.max_replay_bytes;
  } catch (err) {
    wz.replays = [];
    showError(err, { scope: 'wizard:1' });
  }
  drawReplayList();
}

function drawReplayList() {
  const list = $('replayList');
  if (!wz.replays.length) {
    fill(list, el('li', { class: 'dim', text: 'No .rpy files found in this environment\'s replay folder.' }));
    return;
  }
  fill(list, wz.replays.map((r, i) => el('li', {
    'data-idx': i, tabindex: 0, role: 'button', 'aria-pressed': String(r.path === wz.replayPath),
    class: [r.path === wz.replayPath ? 'active' : '', r.too_large ? 'too-large' : ''].join(' ').trim(),
  }, el('strong', { text: r.name }), r.has_capture ? [' ', el('span', { class: 'pill ok', text: 'captured' })] : null, ' ',
  el('span', { class: 'dim', text: formatBytes(r.size_bytes) }),
  r.too_large ? [' ', el('span', { class: 'pill bad', text: 'Too large (limit ' + limitMb() + ' MB)' }),
    el('div', { class: 'dim', text: 'Trim to under ' + limitMb() + ' MB using Korvane\'s Scissors (Cut) tool' })] : null)));
  if (wz.replays.some((r) => r.too_large)) $('trimHelp').open = true;
}

function onReplayChosen(li) {
  const item = wz.replays[Number(li.dataset.idx)];
  if (item) selectReplay(item.path, item);
}

function refuseOversize(item) {
  $('trimHelp').open = true;
  showMessage(item.name + ' is ' + (item.size_bytes / 1048576).toFixed(1) + ' MB (limit is ' + limitMb()
    + ' MB). Trim it around the incident with Korvane\'s Scissors tool first.', true, { scope: 'wizard:1' });
}

// inspectReplay loads the audit of one replay into the wizard state.
export async function inspectReplay(path, accusedCarIdx) {
  const body = { replay_path: path };
  if (accusedCarIdx != null) body.accused_car_idx = accusedCarIdx;
  const r = await api('POST', '/api/replays/inspect', body);
  wz.replayPath = r.replay_path || path;
  wz.audit = r.audit || null;
  wz.drivers = r.drivers || [];
  wz.timeline = r.timeline || [];
  wz.shotList = null;
  wz.activeClusterKey = '';
  wz.windowUserOverride = false;
  wz.fallbackLoaded = false;
  wz.accusedChange = null;
  const listed = wz.replays.find((x) => x.path === path || x.path === wz.replayPath);
  $('importBtn').hidden = !(listed && listed.has_capture);
  fillDriverFields();
  drawAccusedNote();
  drawClusterChips();
  drawReplaySummary();
  drawReplayList();
  redrawTimeline();
}

// selectReplay makes a replay the wizard's one; it tells whether that worked,
// since a refused or failed pick leaves any earlier replay selected.
async function selectReplay(path, item) {
  if (item && item.too_large) {
    refuseOversize(item);
    return false;
  }
  let selected = false;
  try {
    await inspectReplay(path, null);
    wz.restoredPkg = null;
    setWindowFields(0, 0, 0);
    await requestPlan(true);
    await pollSim();
    showMessage('Replay ready: ' + (wz.audit.file_name || path) + ' (' + Number(wz.audit.duration_sec || 0).toFixed(1)
      + 's). Click Next to continue.', false, { scope: 'wizard:1' });
    selected = true;
  } catch (err) {
    if (err.status === 413) $('trimHelp').open = true;
    showError(err, { scope: 'wizard:1' });
  }
  refreshWizardControls();
  return selected;
}

async function matchSimReplay() {
  await withBusy($('matchSimBtn'), 'Matching...', async () => {
    try {
      const r = await api('GET', '/api/sim/match-replay');
      if (r.max_replay_bytes) wz.maxReplayBytes = r.max_replay_bytes;
      if (!r.found || !r.replay) {
        return showMessage(r.error || 'Could not match any .rpy file in your replay folder to the active Korvane session.', true,
          { scope: 'wizard:1' });
      }
      if (await selectReplay(r.replay.path, r.replay)) {
        showMessage('Matched live Korvane session to ' + r.replay.name + ' (Session #' + r.replay.session_id + ').', false,
          { scope: 'wizard:1' });
      }
    } catch (err) {
      showError(err, { scope: 'wizard:1' });
    }
  });
}

function useManualPath() {
  const path = $('manualPath').value.trim();
  if (!path) return showMessage('Paste a .rpy file path first.', true, { scope: 'wizard:1' });
  selectReplay(path, null);
}

// ---- step 2: details -------------------------------------------------------

export function driverLabel(d) {
  let text = '#' + d.car_number;
  if (d.name) text += ' — ' + d.name;
  const carPath = String(d.car_path || '').split(/[\\/]/).pop();
  if (carPath) text += ' (' + carPath + ')';
  return text;
}

function protesterDriver() {
  const idx = wz.audit ? wz.audit.protester_car_idx : null;
  return idx == null ? null : wz.drivers.find((d) => d.car_idx === idx) || null;
}

export function fillDriverFields() {
  const p = protesterDriver();
  let submitted = '(No primary driver recorded in replay)';
  if (p) submitted = driverLabel(p);
  else if (wz.audit && wz.audit.protester_car_number != null) {
    submitted = '#' + wz.audit.protester_car_number + (wz.audit.protester_name ? ' — ' + wz.audit.protester_name : '');
  }
  $('submittedBy').value = submitted;
  fill('accusedSelect', el('option', { value: '', text: '-- Auto-detect from telemetry --' }),
    wz.drivers.map((d) => el('option', { value: String(d.car_idx), text: driverLabel(d) + (p && d.car_idx === p.car_idx ? ' [PRIMARY]' : '') })));
}

export function accusedText() {
  const select = $('accusedSelect');
  return select.value === '' ? 'Auto-detect from telemetry' : (select.selectedOptions[0] || {}).textContent || select.value;
}

// setAccusedFromIncident changes the accused to an incident's car, visibly:
// the Details step marks the change and a notice says so.
export function setAccusedFromIncident(carIdx, incidentTime) {
  const select = $('accusedSelect');
  const value = String(carIdx);
  if (select.value === value || ![...select.options].some((o) => o.value === value)) return false;
  const before = accusedText();
  select.value = value;
  wz.accusedChange = { from: before, to: accusedText(), at: incidentTime };
  drawAccusedNote();
  showMessage('Accused changed from ' + before + ' to ' + wz.accusedChange.to + ' for the incident at ' + incidentTime
    + ' — check What Happened in Step 2.', false, { cause: 'accused' });
  return true;
}

export function drawAccusedNote() {
  const note = $('accusedNote');
  const c = wz.accusedChange;
  note.hidden = !c;
  $('step2Nav').classList.toggle('attention', !!c);
  if (!c) return;
  fill(note, 'Changed from ' + c.from + ' to ' + c.to + ' when you picked the incident at ' + c.at
    + '. Make sure What Happened describes this car. ',
  el('button', { type: 'button', text: 'OK', onclick: () => { wz.accusedChange = null; drawAccusedNote(); clearMessages({ cause: 'accused' }); } }));
}

export function drawReplaySummary() {
  const a = wz.audit;
  const box = $('replaySummary');
  if (!a) {
    if (!wz.fallbackLoaded) {
      box.hidden = true;
      $('sessionLine').value = '';
    }
    return;
  }
  let line = a.file_name + ' (' + Number(a.duration_sec || 0).toFixed(1) + 's) · ' + (a.track_layout || '') + ' · Sess #' + a.session_id;
  const rec = simReconciliation();
  if (simConnected() && simState.sim.subsession_id && !(rec && rec.status === 'mismatch')) line += ' / Sub #' + simState.sim.subsession_id;
  if (a.timestamp) line += ' · ' + a.timestamp;
  box.textContent = line;
  box.hidden = false;
  $('sessionLine').value = line;
}

export function drawLiveMatch() {
  const box = $('liveMatch');
  if (!wz.replayPath && !wz.fallbackLoaded) {
    fill(box);
    return;
  }
  const rec = simReconciliation();
  if (simConnected() && rec) {
    const kind = rec.status === 'matched' ? ['ok', 'Live Sim Match'] : rec.status === 'mismatch'
      ? ['bad', 'Different Session in Korvane'] : ['warn', 'Session Check Unverified'];
    fill(box, el('span', { class: 'pill ' + kind[0], text: kind[1] }), ' ', el('span', { class: kind[0] + '-text', text: rec.message }));
  } else if (simConnected()) {
    fill(box, el('span', { class: 'pill warn', text: 'Session Check Unverified' }));
  } else {
    fill(box, el('span', { class: 'pill', text: 'Korvane Offline' }), ' ', el('span', { class: 'dim', text: 'Planning offline is fine.' }));
  }
}

// ---- step gating -----------------------------------------------------------

export function stepComplete(step) {
  const replayOk = !!wz.replayPath || wz.fallbackLoaded;
  if (step === 1) return replayOk;
  if (step === 2) return replayOk && $('description').value.trim().length >= 5;
  if (step === 3) return stepComplete(2) && validateWindow().ok;
  return false;
}

export function stepRefusal(step) {
  if (step === 1) return 'Complete Step 1 first by choosing a valid replay.';
  if (step === 2) return 'Complete Step 2 first: enter a short factual incident description (at least 5 characters).';
  return 'Fix the Step 3 clip window before advancing: ' + validateWindow().message;
}

// goToStep moves to a step; moving past an incomplete step stops there
// with the reason. After a move the new step's heading takes the focus.
export function goToStep(target, { focus = true } = {}) {
  let refusal = '';
  for (let s = 1; s < target; s++) {
    if (!stepComplete(s) && !(wz.fallbackLoaded && s >= 2)) {
      refusal = stepRefusal(s);
      target = s;
      break;
    }
  }
  const moved = target !== wz.step;
  setStep(target);
  if (refusal) showMessage(refusal, true, { scope: 'wizard:' + target, cause: 'step' + target });
  if (moved && focus) $('step' + target).querySelector('h2').focus();
  if (target === 3) redrawTimeline();
}

export function setStep(step) {
  wz.step = step;
  shell.wizardStep = step;
  clearMessages({ leaving: true });
  refreshWizardControls();
}

export function refreshWizardControls() {
  for (let s = 1; s <= 4; s++) $('step' + s).hidden = wz.step !== s;
  for (const b of document.querySelectorAll('#stepNav button')) {
    const s = Number(b.dataset.step);
    let reachable = true;
    for (let k = 1; k < s; k++) if (!stepComplete(k) && !(wz.fallbackLoaded && s >= 3)) reachable = false;
    if (!shell.stopped) b.disabled = !reachable;
    b.classList.toggle('current', s === wz.step);
    const done = s < 4 && stepComplete(s);
    b.classList.toggle('done', done);
    b.querySelector('.num').textContent = done ? '✓' : String(s);
  }
  for (let s = 1; s <= 3; s++) if (stepComplete(s)) clearMessages({ cause: 'step' + s });
  $('step1Status').textContent = wz.replayPath ? 'Replay selected.' : 'Choose a replay to begin.';
  $('step2Status').textContent = stepComplete(2) ? 'Incident description ready.'
    : 'Enter a short factual description (at least 5 characters) to unlock Step 3.';
  const check = validateWindow();
  $('windowCheck').textContent = check.message;
  $('windowCheck').className = check.ok ? 'ok-text' : 'warn-text';
  $('step3Status').textContent = check.message;
  drawWindowTimes();
  drawContextLine();
  saveDraft();
}

// ---- environment switch and draft ------------------------------------------

// forgetReplay drops the replay and what was read from it (drivers,
// incidents, timeline, an accused change made from them) and redraws the
// fields that showed them. A plan answer still on its way is for that
// replay and is dropped too.
export function forgetReplay() {
  wz.planGen += 1;
  wz.replayPath = '';
  wz.audit = null;
  wz.drivers = [];
  wz.timeline = [];
  wz.accusedChange = null;
  $('importBtn').hidden = true;
  fillDriverFields();
  drawAccusedNote();
  drawClusterChips();
}

// resetWizard forgets the replay and everything chosen for it.
export function resetWizard() {
  wz.shotList = null;
  wz.activeClusterKey = '';
  wz.windowUserOverride = false;
  wz.fallbackLoaded = false;
  wz.restoredPkg = null;
  forgetReplay();
  setWindowFields(0, 0, 0);
  clearPlanViews();
  drawReplaySummary();
  fill('renderProgress', el('div', { class: 'bar' }), el('span', { class: 'label' })).hidden = true;
  setStep(1);
  redrawTimeline();
}

async function envChanged() {
  if (!wz.rendering) resetWizard();
  await loadReplays();
}

// restoreDraft brings back the draft of this tab after a reload.
export async function restoreDraft() {
  const d = loadDraft();
  if (!d) {
    wz.restoringDraft = false;
    return;
  }
  try {
    if ([...$('violationSelect').options].some((o) => o.value === d.violation)) $('violationSelect').value = d.violation;
    $('description').value = d.description || '';
    $('slowMo').checked = d.slowMo !== false;
    if ([...$('snapPreset').options].some((o) => o.value === d.snapPreset)) $('snapPreset').value = d.snapPreset;
    $('snapCustom').value = d.snapCustom || DEFAULT_SNAPSHOTS;
    $('snapCustomBox').hidden = $('snapPreset').value !== 'custom';
    if (d.replayPath) {
      try {
        await inspectReplay(d.replayPath, null);
      } catch (err) {
        showError(err, { scope: 'wizard:1' });
        return;
      }
      if ([...$('accusedSelect').options].some((o) => o.value === d.accused)) $('accusedSelect').value = d.accused;
      setWindowFields(d.start || 0, d.peak || 0, d.end || 0);
      wz.windowUserOverride = !!d.override;
      wz.activeClusterKey = d.cluster || '';
      wz.shotList = Number(d.end) > Number(d.start) ? {} : null; // keep the saved window in the first plan
      drawClusterChips();
      await requestPlan(true);
      if (Array.isArray(d.angles) && d.angles.length && tickSavedAngles(d.angles)) await requestPlan(false);
    }
  } finally {
    wz.restoringDraft = false;
  }
  setStep(Math.min(Math.max(1, Number(d.step) || 1), 4));
  goToStep(wz.step, { focus: false });
  if (d.rendering) await showEndedRender();
}

export function wireWizard() {
  for (const b of document.querySelectorAll('#stepNav button')) b.addEventListener('click', () => goToStep(Number(b.dataset.step)));
  for (const b of document.querySelectorAll('button.next')) b.addEventListener('click', () => goToStep(Number(b.dataset.next)));
  onItemChosen($('replayList'), 'li[data-idx]', onReplayChosen);
  $('matchSimBtn').addEventListener('click', matchSimReplay);
  $('manualPathBtn').addEventListener('click', useManualPath);
  $('manualPath').addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); useManualPath(); } });
  $('violationSelect').addEventListener('change', () => { refreshWizardControls(); requestPlan(true); });
  $('accusedSelect').addEventListener('change', () => {
    wz.accusedChange = null;
    drawAccusedNote();
    clearMessages({ cause: 'accused' });
    refreshWizardControls();
    requestPlan(false);
  });
  $('description').addEventListener('input', () => { refreshWizardControls(); schedulePlan(false); });
  wireClipWindow();
  wirePlan();
  wireRender();
  wireTimeline();
  setSimReplayPath(() => wz.replayPath);
  onSimUpdate(drawWizardSim);
  registerView('wizard', { show: refreshWizardControls, envChanged });
  setRenderingControls(false, false);
}

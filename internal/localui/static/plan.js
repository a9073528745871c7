// Planning requests for the wizard: snapshot choices, the plan body, the
// shot table, the planned upload line, the angle boxes of step 4 and the
// dossier preview.
import { $, el, fill, api, frameToTime, clipSeconds, spaced, showError } from './studio.js';
import { wz } from './wizard_state.js';
import { refreshWizardControls, accusedText } from './wizard.js';
import { setWindowFields, windowFrames, activeCluster, incidentKinds } from './clip_window.js';
import { redrawTimeline } from './timeline.js';
import { drawDossier } from './dossier_view.js';
import { stewardHooks } from './wizard_steward.js';

// ---- snapshots -------------------------------------------------------------

// parseSnapshotFracs reads "25, 55, 80"-style text into clip fractions.
export function parseSnapshotFracs(text) {
  const out = [];
  for (const part of String(text).split(/[\s,]+/)) {
    if (part === '') continue;
    const v = Number(part);
    if (!Number.isFinite(v) || v <= 0) continue;
    const frac = Math.round((v > 1 ? v / 100 : v) * 100) / 100;
    out.push(Math.min(0.95, Math.max(0.05, frac)));
  }
  return out;
}

function snapshotChoice() {
  const preset = $('snapPreset').value;
  if (preset === 'none') return { skip: true, fracs: [] };
  const text = preset === 'custom' ? $('snapCustom').value : preset;
  return { skip: false, fracs: parseSnapshotFracs(text) };
}

function onSnapshotPresetChange() {
  $('snapCustomBox').hidden = $('snapPreset').value !== 'custom';
  requestPlan(false);
}

// ---- planning --------------------------------------------------------------

export function accusedValue() {
  const v = $('accusedSelect').value;
  return v === '' ? null : Number(v);
}

export function tickedAngles() {
  return [...document.querySelectorAll('#angleBoxes input:checked')].map((b) => b.value);
}

export function addSnapshotFields(body) {
  const snap = snapshotChoice();
  if (snap.skip) body.skip_snapshots = true;
  else if (snap.fracs.length) body.snapshot_fracs = snap.fracs;
}

function buildPlanBody(resetAngles) {
  const body = {
    replay_path: wz.replayPath, accused_car_idx: accusedValue(), violation_type: $('violationSelect').value,
    description: $('description').value, include_slow_mo: $('slowMo').checked,
  };
  const w = windowFrames();
  if (w.end > w.start && wz.shotList) {
    body.window_start_frame = w.start;
    body.window_peak_frame = w.peak;
    body.window_end_frame = w.end;
    body.window_user_override = wz.windowUserOverride;
  }
  if (!resetAngles) {
    const angles = tickedAngles();
    if (angles.length) body.enabled_angles = angles;
  }
  addSnapshotFields(body);
  return body;
}

export function schedulePlan(resetAngles) {
  clearTimeout(wz.planTimer);
  wz.planGen += 1; // an answer to an earlier request must not undo this edit
  wz.planTimer = setTimeout(() => requestPlan(resetAngles), 350);
}

// requestPlan asks the server to plan the current choices; answers that
// arrive after a newer request are dropped.
export async function requestPlan(resetAngles) {
  if (!wz.replayPath) return;
  clearTimeout(wz.planTimer);
  const gen = ++wz.planGen;
  const body = buildPlanBody(resetAngles);
  try {
    const r = await api('POST', '/api/plan', body);
    if (gen !== wz.planGen) return;
    drawPlan(r, resetAngles || !document.querySelector('#angleBoxes input'), body.window_start_frame == null);
  } catch (err) {
    if (gen !== wz.planGen) return;
    if (err.status === 413) $('trimHelp').open = true;
    showError(err);
  }
}

// rationaleText says whether the program or the user chose the window.
function rationaleText(serverRationale, serverChose) {
  if (serverChose) wz.autoRationale = serverRationale || '';
  if (wz.windowUserOverride) return 'Window rationale: User-selected incident window.';
  const cluster = activeCluster();
  if (cluster) return 'Window rationale: Automatic window around the chosen incident (' + incidentKinds(cluster) + '): ' + (cluster.summary || '');
  const auto = serverChose ? serverRationale : wz.autoRationale;
  return 'Window rationale: Automatic window: ' + (auto || 'Custom / auto-selected window');
}

function drawPlan(r, rebuildAngles, serverChose) {
  wz.shotList = r.shot_list || null;
  if (Array.isArray(r.timeline)) wz.timeline = r.timeline;
  const w = r.window || {};
  setWindowFields(w.start_frame ?? 0, w.peak_frame ?? 0, w.end_frame ?? 0);
  $('rationale').textContent = rationaleText(w.rationale, serverChose);
  $('shotListRaw').textContent = JSON.stringify(wz.shotList, null, 2);
  drawDossier('dossierPreview', r.dossier_md || '');
  const shots = (wz.shotList && wz.shotList.shots) || [];
  if (rebuildAngles) drawAngleBoxes(shots);
  drawShotTable(shots);
  refreshWizardControls();
  const start = w.start_frame ?? 0, end = w.end_frame ?? 0;
  $('step3Status').textContent = 'Clip window: ' + clipSeconds(start, end).toFixed(1) + 's (' + frameToTime(start)
    + ' -> ' + frameToTime(end) + '), ' + shots.length + ' angle(s).';
  redrawTimeline();
  stewardHooks.planChecklist.refresh(r);
}

export function drawAngleBoxes(shots) {
  fill('angleBoxes', shots.map((s) => el('label', { class: 'check chip' },
    el('input', { type: 'checkbox', value: s.name, checked: true }), ' ' + (s.label || s.name) + ' (' + s.camera_group + ')')));
}

function shotCarText(s) {
  if (s.car_number) return '#' + s.car_number;
  return s.car_idx == null ? '-' : '#' + s.car_idx;
}

export function drawShotTable(shots) {
  fill($('shotTable').querySelector('tbody'), shots.map((s) => {
    const lines = s.caption_lines && s.caption_lines.length ? s.caption_lines : null;
    const caption = lines ? lines.flatMap((line, i) => (i ? [el('br'), line] : [line])) : ['Auto role/car caption'];
    return el('tr', {}, el('td', { text: (s.label || s.name) + (s.slow_motion ? ' (0.25x slow-mo)' : '') }),
      el('td', { text: s.camera_group }), el('td', { text: shotCarText(s) }),
      el('td', { text: Number(s.duration_sec || 0).toFixed(1) + 's' }), el('td', {}, caption));
  }));
  drawPlannedUpload(shots);
}

// drawPlannedUpload names what the package will hold, from the planned
// shots. Its size in bytes is known only after encoding, so it is not
// guessed here; Saved Packages shows the measured sizes.
function drawPlannedUpload(shots) {
  const skipAll = $('snapPreset').value === 'none';
  let seconds = 0;
  let snapshots = 0;
  for (const s of shots) {
    seconds += Number(s.duration_sec) || 0;
    if (!skipAll && !s.skip_snapshots) snapshots += (s.extract_frames_frac && s.extract_frames_frac.length) || 3;
  }
  const snapText = snapshots ? snapshots + ' snapshots' : '0 snapshots (video only)';
  $('sizeEstimate').textContent = shots.length ? 'Planned upload (' + shots.length + ' angles + mashup + ' + snapText + '): '
    + seconds.toFixed(1) + 's of angle video; its size is measured after rendering, in Saved Packages.' : '';
  $('sizeEstimate').className = 'dim';
}

export function clearPlanViews() {
  fill('angleBoxes');
  fill($('shotTable').querySelector('tbody'));
  $('sizeEstimate').textContent = '';
  $('rationale').textContent = '';
  fill('dossierPreview');
  $('shotListRaw').textContent = '';
  stewardHooks.planChecklist.refresh(null);
}

export function drawContextLine() {
  const w = windowFrames();
  const file = (wz.audit && wz.audit.file_name) || (wz.fallbackLoaded && wz.restoredPkg ? wz.restoredPkg.replay_file : '') || '-';
  $('contextLine').textContent = 'Summary: ' + file + ' · Violation: ' + spaced($('violationSelect').value) + ' · Accused: '
    + accusedText() + ' · Clip: ' + frameToTime(w.start) + ' → ' + frameToTime(w.end) + ' (' + clipSeconds(w.start, w.end).toFixed(1) + 's)';
}

export function tickSavedAngles(names) {
  let changed = false;
  for (const box of document.querySelectorAll('#angleBoxes input')) {
    const want = names.includes(box.value);
    if (box.checked !== want) changed = true;
    box.checked = want;
  }
  return changed;
}

export function wirePlan() {
  $('slowMo').addEventListener('change', () => requestPlan(true));
  $('snapPreset').addEventListener('change', onSnapshotPresetChange);
  $('snapCustom').addEventListener('input', () => schedulePlan(false));
  $('angleBoxes').addEventListener('change', () => { refreshWizardControls(); requestPlan(false); });
}

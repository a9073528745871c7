'use strict';
// Planning requests for the wizard: snapshot choices, the plan body, the
// shot table, the size estimate and the angle boxes of step 4.

// ---- snapshots -------------------------------------------------------------

// parseSnapshotFracs reads "25, 55, 80"-style text into clip fractions.
function parseSnapshotFracs(text) {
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
  state.skipSnapshots = $('snapPreset').value === 'none';
  requestPlan(false);
}

// ---- planning --------------------------------------------------------------

function accusedValue() {
  const v = $('accusedSelect').value;
  return v === '' ? null : Number(v);
}

function tickedAngles() {
  return [...document.querySelectorAll('#angleBoxes input:checked')].map((b) => b.value);
}

function addSnapshotFields(body) {
  const snap = snapshotChoice();
  if (snap.skip) body.skip_snapshots = true;
  else if (snap.fracs.length) body.snapshot_fracs = snap.fracs;
}

function buildPlanBody(resetAngles) {
  const body = {
    replay_path: state.replayPath, accused_car_idx: accusedValue(), violation_type: $('violationSelect').value,
    description: $('description').value, include_slow_mo: $('slowMo').checked,
  };
  const w = windowFrames();
  if (w.end > w.start && state.shotList) {
    body.window_start_frame = w.start;
    body.window_peak_frame = w.peak;
    body.window_end_frame = w.end;
    body.window_user_override = state.windowUserOverride;
  }
  if (!resetAngles) {
    const angles = tickedAngles();
    if (angles.length) body.enabled_angles = angles;
  }
  addSnapshotFields(body);
  return body;
}

function schedulePlan(resetAngles) {
  clearTimeout(wizard.planTimer);
  wizard.planGen += 1; // an answer to an earlier request must not undo this edit
  wizard.planTimer = setTimeout(() => requestPlan(resetAngles), 350);
}

// requestPlan asks the server to plan the current choices; answers that
// arrive after a newer request are dropped.
async function requestPlan(resetAngles) {
  if (!state.replayPath) return;
  clearTimeout(wizard.planTimer);
  const gen = ++wizard.planGen;
  try {
    const r = await postJSON('/api/plan', buildPlanBody(resetAngles));
    if (gen !== wizard.planGen) return;
    drawPlan(r, resetAngles || !document.querySelector('#angleBoxes input'));
  } catch (err) {
    if (gen !== wizard.planGen) return;
    if (err.status === 413) $('trimHelp').open = true;
    showError(err);
  }
}

function drawPlan(r, rebuildAngles) {
  state.shotList = r.shot_list || null;
  if (Array.isArray(r.timeline)) state.timeline = r.timeline;
  const w = r.window || {};
  setWindowFields(w.start_frame ?? 0, w.peak_frame ?? 0, w.end_frame ?? 0);
  $('rationale').textContent = 'Window rationale: ' + (w.rationale || 'Custom / auto-selected window');
  $('shotListRaw').textContent = JSON.stringify(state.shotList, null, 2);
  $('dossierPreview').textContent = r.dossier_md || '';
  const shots = (state.shotList && state.shotList.shots) || [];
  if (rebuildAngles) drawAngleBoxes(shots);
  drawShotTable(shots);
  if (window.stewardPlanChecklist) window.stewardPlanChecklist.refresh(r);
  refreshWizardControls();
  $('step3Status').textContent = 'Clip window: ' + Number(w.duration_sec || 0).toFixed(1) + 's (' + frameToTime(w.start_frame)
    + ' -> ' + frameToTime(w.end_frame) + '), ' + shots.length + ' angle(s).';
  redrawTimeline();
}

function drawAngleBoxes(shots) {
  $('angleBoxes').innerHTML = shots.map((s) => `<label class="check chip"><input type="checkbox" value="${escapeHtml(s.name)}" checked>
    ${escapeHtml(s.label || s.name)} (${escapeHtml(s.camera_group)})</label>`).join('');
}

function shotCarText(s) {
  if (s.car_number) return '#' + s.car_number;
  return s.car_idx == null ? '-' : '#' + s.car_idx;
}

function drawShotTable(shots) {
  $('shotTable').querySelector('tbody').innerHTML = shots.map((s) => {
    const angle = (s.label || s.name) + (s.slow_motion ? ' (0.25x slow-mo)' : '');
    const caption = s.caption_lines && s.caption_lines.length ? s.caption_lines.map(escapeHtml).join('<br>') : 'Auto role/car caption';
    return `<tr><td>${escapeHtml(angle)}</td><td>${escapeHtml(s.camera_group)}</td><td>${escapeHtml(shotCarText(s))}</td>
      <td>${escapeHtml(Number(s.duration_sec || 0).toFixed(1))}s</td><td>${caption}</td></tr>`;
  }).join('');
  drawSizeEstimate(shots);
}

function drawSizeEstimate(shots) {
  const skipAll = $('snapPreset').value === 'none';
  let seconds = 0;
  let snapshots = 0;
  for (const s of shots) {
    seconds += Number(s.duration_sec) || 0;
    if (!skipAll && !s.skip_snapshots) snapshots += (s.extract_frames_frac && s.extract_frames_frac.length) || 3;
  }
  const mb = seconds * 0.48 * 2 + snapshots * 0.15;
  const snapText = snapshots ? snapshots + ' snapshots' : '0 snapshots (video only)';
  let line = 'Estimated upload size (' + shots.length + ' angles + mashup + ' + snapText + '): ~' + mb.toFixed(1) + ' MB';
  const big = mb > 90;
  if (big) line += ' — consider unchecking extra angles or shortening the clip';
  $('sizeEstimate').textContent = line;
  $('sizeEstimate').className = big ? 'warn-text' : 'dim';
}

function drawContextLine() {
  const w = windowFrames();
  const accused = $('accusedSelect').value === '' ? 'Auto-detect from telemetry'
    : $('accusedSelect').selectedOptions[0].textContent;
  const file = (state.audit && state.audit.file_name) || (state.fallbackLoaded && wizard.restoredPkg ? wizard.restoredPkg.replay_file : '') || '-';
  $('contextLine').textContent = 'Summary: ' + file + ' · Violation: ' + spaced($('violationSelect').value) + ' · Accused: '
    + accused + ' · Clip: ' + frameToTime(w.start) + ' → ' + frameToTime(w.end) + ' (' + ((w.end - w.start) / 60).toFixed(1) + 's)';
}

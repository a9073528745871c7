'use strict';
// The New Protest wizard: replay choice, details, clip window, angles and
// render. The timeline canvas of step 3 is in timeline.js.

const wizard = { planGen: 0, planTimer: 0, lastDisplay: null, renderPollTimer: 0, restoredPkg: null };

const MAX_CLIP_SEC = 30.0;
const DEFAULT_SNAPSHOTS = '25, 55, 80';

// ---- step 1: replays -------------------------------------------------------

function limitMb() { return Math.round(state.maxReplayBytes / 1048576); }

async function loadReplays() {
  try {
    const r = await api('/api/replays');
    state.replays = r.replays || [];
    if (r.max_replay_bytes) state.maxReplayBytes = r.max_replay_bytes;
  } catch (err) {
    state.replays = [];
    showError(err);
  }
  drawReplayList();
}

function drawReplayList() {
  const list = $('replayList');
  if (!state.replays.length) {
    list.innerHTML = '<li class="dim">No .rpy files found in this environment\'s replay folder.</li>';
    return;
  }
  list.innerHTML = state.replays.map((r, i) => {
    const classes = [r.path === state.replayPath ? 'active' : '', r.too_large ? 'too-large' : ''].join(' ');
    const hint = r.too_large ? ` <span class="pill bad">Too large (limit ${limitMb()} MB)</span>
      <div class="dim">Trim to under ${limitMb()} MB using Korvane's Scissors (Cut) tool</div>` : '';
    const captured = r.has_capture ? ' <span class="pill ok">captured</span>' : '';
    return `<li data-idx="${i}" class="${classes}"><strong>${escapeHtml(r.name)}</strong>${captured}
      <span class="dim">${escapeHtml(formatBytes(r.size_bytes))}</span>${hint}</li>`;
  }).join('');
  if (state.replays.some((r) => r.too_large)) $('trimHelp').open = true;
}

function onReplayListClick(event) {
  const li = event.target.closest('li[data-idx]');
  if (!li) return;
  const item = state.replays[Number(li.dataset.idx)];
  if (item) selectReplay(item.path, item);
}

function refuseOversize(item) {
  $('trimHelp').open = true;
  showMessage(item.name + ' is ' + (item.size_bytes / 1048576).toFixed(1) + ' MB (limit is ' + limitMb()
    + ' MB). Trim it around the incident with Korvane\'s Scissors tool first.', true);
}

// inspectReplay loads the audit of one replay into the wizard state.
async function inspectReplay(path, accusedCarIdx) {
  const body = { replay_path: path };
  if (accusedCarIdx != null) body.accused_car_idx = accusedCarIdx;
  const r = await postJSON('/api/replays/inspect', body);
  state.replayPath = r.replay_path || path;
  state.audit = r.audit || null;
  state.drivers = r.drivers || [];
  state.timeline = r.timeline || [];
  state.shotList = null;
  state.activeClusterKey = '';
  state.windowUserOverride = false;
  state.fallbackLoaded = false;
  const listed = state.replays.find((x) => x.path === path || x.path === state.replayPath);
  state.capturesAvailable = !!(listed && listed.has_capture);
  $('importBtn').hidden = !state.capturesAvailable;
  fillDriverFields();
  drawClusterChips();
  drawReplaySummary();
  drawReplayList();
  redrawTimeline();
}

async function selectReplay(path, item) {
  if (item && item.too_large) return refuseOversize(item);
  try {
    await inspectReplay(path, null);
    wizard.restoredPkg = null;
    setWindowFields(0, 0, 0);
    await requestPlan(true);
    await pollSim();
    showMessage('Replay ready: ' + (state.audit.file_name || path) + ' (' + Number(state.audit.duration_sec || 0).toFixed(1)
      + 's). Click Next to continue.');
  } catch (err) {
    if (err.status === 413) $('trimHelp').open = true;
    showError(err);
  }
  refreshWizardControls();
}

async function matchSimReplay() {
  await withBusy($('matchSimBtn'), 'Matching...', async () => {
    try {
      const r = await api('/api/sim/match-replay');
      if (r.max_replay_bytes) state.maxReplayBytes = r.max_replay_bytes;
      if (!r.found || !r.replay) {
        return showMessage(r.error || 'Could not match any .rpy file in your replay folder to the active Korvane session.', true);
      }
      await selectReplay(r.replay.path, r.replay);
      if (state.replayPath) {
        showMessage('Matched live Korvane session to ' + r.replay.name + ' (Session #' + r.replay.session_id + ').');
      }
    } catch (err) {
      showError(err);
    }
  });
}

function useManualPath() {
  const path = $('manualPath').value.trim();
  if (!path) return showMessage('Paste a .rpy file path first.', true);
  selectReplay(path, null);
}

function driverLabel(d) {
  let text = '#' + d.car_number;
  if (d.name) text += ' — ' + d.name;
  const carPath = String(d.car_path || '').split(/[\\/]/).pop();
  if (carPath) text += ' (' + carPath + ')';
  return text;
}

function protesterDriver() {
  const idx = state.audit ? state.audit.protester_car_idx : null;
  return idx == null ? null : state.drivers.find((d) => d.car_idx === idx) || null;
}

function fillDriverFields() {
  const p = protesterDriver();
  let submitted = '(No primary driver recorded in replay)';
  if (p) submitted = driverLabel(p);
  else if (state.audit && state.audit.protester_car_number != null) {
    submitted = '#' + state.audit.protester_car_number + (state.audit.protester_name ? ' — ' + state.audit.protester_name : '');
  }
  $('submittedBy').value = submitted;
  const options = ['<option value="">-- Auto-detect from telemetry --</option>'];
  for (const d of state.drivers) {
    const primary = p && d.car_idx === p.car_idx ? ' [PRIMARY]' : '';
    options.push(`<option value="${escapeHtml(d.car_idx)}">${escapeHtml(driverLabel(d) + primary)}</option>`);
  }
  $('accusedSelect').innerHTML = options.join('');
}

function drawReplaySummary() {
  const a = state.audit;
  const box = $('replaySummary');
  if (!a) {
    box.hidden = true;
    $('sessionLine').value = '';
    return;
  }
  let line = a.file_name + ' (' + Number(a.duration_sec || 0).toFixed(1) + 's) · ' + (a.track_layout || '') + ' · Sess #' + a.session_id;
  const rec = simReconciliation();
  if (simConnected() && state.sim.subsession_id && !(rec && rec.status === 'mismatch')) line += ' / Sub #' + state.sim.subsession_id;
  if (a.timestamp) line += ' · ' + a.timestamp;
  box.textContent = line;
  box.hidden = false;
  $('sessionLine').value = line;
}

function drawLiveMatch() {
  const box = $('liveMatch');
  if (!state.replayPath && !state.fallbackLoaded) {
    box.innerHTML = '';
    return;
  }
  const rec = simReconciliation();
  let pill = '<span class="pill">Korvane Offline</span> <span class="dim">Planning offline is fine.</span>';
  if (simConnected() && rec) {
    const kind = rec.status === 'matched' ? ['ok', 'Live Sim Match'] : rec.status === 'mismatch'
      ? ['bad', 'Different Session in Korvane'] : ['warn', 'Session Check Unverified'];
    pill = `<span class="pill ${kind[0]}">${kind[1]}</span> <span class="${kind[0]}-text">${escapeHtml(rec.message)}</span>`;
  } else if (simConnected()) {
    pill = '<span class="pill warn">Session Check Unverified</span>';
  }
  box.innerHTML = pill;
}

// ---- step gating -----------------------------------------------------------

function stepComplete(step) {
  const replayOk = !!state.replayPath || state.fallbackLoaded;
  if (step === 1) return replayOk;
  if (step === 2) return replayOk && $('description').value.trim().length >= 5;
  if (step === 3) return stepComplete(2) && validateWindow().ok;
  return false;
}

function stepRefusal(step) {
  if (step === 1) return 'Complete Step 1 first by choosing a valid replay.';
  if (step === 2) return 'Complete Step 2 first: enter a short factual incident description (at least 5 characters).';
  return 'Fix the Step 3 clip window before advancing: ' + validateWindow().message;
}

function goToStep(target) {
  for (let s = 1; s < target; s++) {
    if (!stepComplete(s) && !(state.fallbackLoaded && s >= 2)) {
      showMessage(stepRefusal(s), true);
      target = s;
      break;
    }
  }
  state.wizardStep = target;
  refreshWizardControls();
  if (target === 3) redrawTimeline();
}

function refreshWizardControls() {
  for (let s = 1; s <= 4; s++) $('step' + s).hidden = state.wizardStep !== s;
  for (const b of document.querySelectorAll('#stepNav button')) {
    const s = Number(b.dataset.step);
    let reachable = true;
    for (let k = 1; k < s; k++) if (!stepComplete(k) && !(state.fallbackLoaded && s >= 3)) reachable = false;
    if (!shell.stopped) b.disabled = !reachable;
    b.classList.toggle('current', s === state.wizardStep);
    const done = s < 4 && stepComplete(s);
    b.classList.toggle('done', done);
    b.querySelector('.num').textContent = done ? '✓' : String(s);
  }
  $('step1Status').textContent = state.replayPath ? 'Replay selected.' : 'Choose a replay to begin.';
  $('step2Status').textContent = stepComplete(2) ? 'Incident description ready.'
    : 'Enter a short factual description (at least 5 characters) to unlock Step 3.';
  const check = validateWindow();
  $('windowCheck').textContent = check.message;
  $('windowCheck').className = check.ok ? 'ok-text' : 'warn-text';
  $('step3Status').textContent = check.message;
  drawContextLine();
}

// ---- clip window -----------------------------------------------------------

function highestFrame() {
  if (state.audit && state.audit.frame_count) return state.audit.frame_count - 1;
  const summary = wizard.restoredPkg && wizard.restoredPkg.audit_summary;
  if (state.fallbackLoaded && summary && summary.frame_count) return summary.frame_count - 1;
  if (state.timeline.length) return state.timeline[state.timeline.length - 1].frame;
  return null;
}

function frameCount() {
  const h = highestFrame();
  return h == null ? 0 : h + 1;
}

function readWindowFields() {
  return { start: $('winStart').value.trim(), peak: $('winPeak').value.trim(), end: $('winEnd').value.trim() };
}

function windowFrames() {
  const f = readWindowFields();
  return { start: Number(f.start) || 0, peak: Number(f.peak) || 0, end: Number(f.end) || 0 };
}

function setWindowFields(start, peak, end) {
  $('winStart').value = String(start);
  $('winPeak').value = String(peak);
  $('winEnd').value = String(end);
}

// validateWindow checks the three window fields; the first failed rule wins.
function validateWindow() {
  if (!state.replayPath && !state.fallbackLoaded) return { ok: false, message: 'Select a replay in Step 1 first.' };
  const f = readWindowFields();
  if (![f.start, f.peak, f.end].every((v) => /^\d+$/.test(v))) {
    return { ok: false, message: 'Frame inputs must be whole numbers (0 or greater).' };
  }
  const highest = highestFrame();
  if (highest == null && !state.fallbackLoaded) return { ok: false, message: 'Waiting for replay frame length metadata...' };
  const start = Number(f.start), peak = Number(f.peak), end = Number(f.end);
  if (highest != null && Math.max(start, peak, end) > highest) {
    return { ok: false, message: 'Frame numbers cannot exceed replay length (' + highest + ' frames / ' + frameToTime(highest) + ').' };
  }
  if (end <= start) return { ok: false, message: 'Clip End Frame must be greater than Clip Start Frame.' };
  if (peak < start || peak > end) return { ok: false, message: 'Point of Impact Frame must fall between Clip Start and Clip End.' };
  const seconds = (end - start) / 60;
  if (seconds > MAX_CLIP_SEC) {
    return { ok: false, message: 'Clip length (' + seconds.toFixed(1) + 's) exceeds the 30.0s maximum — shorten your Start/End window.' };
  }
  const minimum = highest != null && highest + 1 < 120 ? 0.5 : 2.0;
  if (seconds < minimum) {
    return { ok: false, message: 'Clip length (' + seconds.toFixed(1) + 's) is too short — select at least ' + minimum.toFixed(1) + 's.' };
  }
  return { ok: true, message: 'Valid ' + seconds.toFixed(1) + 's clip (' + frameToTime(start) + ' → ' + frameToTime(end) + ').' };
}

function onWindowFieldEdit() {
  state.windowUserOverride = true;
  refreshWizardControls();
  redrawTimeline();
  if (validateWindow().ok) schedulePlan(false);
}

function resetWindowToAuto() {
  setWindowFields(0, 0, 0);
  state.windowUserOverride = false;
  state.activeClusterKey = '';
  drawClusterChips();
  requestPlan(false);
}

// markFromSim sets a window marker from the simulator's current frame.
function markFromSim(marker) {
  if (!simConnected()) return showMessage('Korvane Sim is offline — open Korvane and load the replay first.', true);
  const rec = simReconciliation();
  const f = Number(state.sim.replay_frame_num) || 0;
  let { start, peak, end } = windowFrames();
  let name;
  if (marker === 'start') {
    name = 'Clip Start';
    start = f;
    if (end <= f) end = f + 360;
    if (peak < start || peak > end) peak = Math.round((f + end) / 2);
  } else if (marker === 'impact') {
    name = 'Impact Moment';
    peak = f;
    if (start >= f || start === 0) start = Math.max(0, f - 180);
    if (end <= f) end = f + 150;
  } else {
    name = 'Clip End';
    end = f;
    if (start >= f) start = Math.max(0, f - 360);
    if (peak < start || peak > end) peak = Math.round((start + f) / 2);
  }
  setWindowFields(start, peak, end);
  state.windowUserOverride = true;
  state.activeClusterKey = '';
  drawClusterChips();
  refreshWizardControls();
  redrawTimeline();
  requestPlan(false);
  if (rec && rec.status === 'mismatch') {
    showMessage('Warning: Sim has a different replay open — marked frame anyway, verify replay selection.', true);
  } else {
    showMessage('Set ' + name + ' to ' + frameToTime(f) + ' from live Sim.');
  }
}

async function simControl(body, button) {
  await withBusy(button, '', async () => {
    try {
      await postJSON('/api/sim/control', body);
      await pollSim();
    } catch (err) {
      showError(err);
    }
  });
}

function jumpSim(marker, button) {
  const { start, peak, end } = windowFrames();
  const frame = marker === 'start' ? start : marker === 'end' ? end : peak;
  simControl({ action: 'seek', frame }, button);
}

function readFocusedCar() {
  if (!simConnected()) return showMessage('Korvane Sim is offline — open Korvane and load the replay first.', true);
  const idx = state.sim.cam_car_idx;
  const number = state.sim.cam_car_number || String(idx);
  const option = [...$('accusedSelect').options].find((o) => o.value !== '' && Number(o.value) === idx);
  if (!option) return showMessage('Sim is watching Car #' + number + ', which isn\'t in the selected replay\'s driver list.', true);
  $('accusedSelect').value = option.value;
  requestPlan(false);
  showMessage('Set Accused Driver to Car #' + number + ' (watched in Sim).');
}

// ---- incident clusters -----------------------------------------------------

function topClusters() { return (state.audit && state.audit.top_clusters) || []; }

function clusterKey(c) { return c.start_frame + '-' + c.peak_frame + '-' + c.end_frame; }

function clusterLabel(c) {
  let who = 'Incident';
  if (c.primary_car_idx != null) {
    const d = state.drivers.find((x) => x.car_idx === c.primary_car_idx);
    who = d ? 'Car #' + d.car_number : 'Car idx ' + c.primary_car_idx;
  }
  return frameToTime(c.peak_frame) + ' · ' + who + (c.involves_protester ? ' ★' : '');
}

function drawClusterChips() {
  const box = $('clusterChips');
  const clusters = topClusters();
  if (!clusters.length) {
    box.innerHTML = '<span class="dim">No telemetry anomalies auto-detected — scrub in Korvane above or use Substep 3b graph clicks.</span>';
    return;
  }
  const chips = [`<button type="button" class="chip${state.activeClusterKey ? '' : ' active'}" data-key="">None (Manual Window)</button>`];
  for (const c of clusters) {
    const key = clusterKey(c);
    chips.push(`<button type="button" class="chip${key === state.activeClusterKey ? ' active' : ''}" data-key="${escapeHtml(key)}"
      title="${escapeHtml(c.summary)}">${escapeHtml(clusterLabel(c))}</button>`);
  }
  box.innerHTML = chips.join('');
}

function pickCluster(key) {
  const cluster = topClusters().find((c) => clusterKey(c) === key);
  if (!cluster || key === state.activeClusterKey) {
    state.activeClusterKey = '';
    state.windowUserOverride = true;
  } else {
    const highest = highestFrame() ?? cluster.end_frame + 150;
    setWindowFields(Math.max(0, cluster.start_frame - 180), Math.min(highest, Math.max(0, cluster.peak_frame)),
      Math.min(highest, cluster.end_frame + 150));
    if (cluster.primary_car_idx != null && [...$('accusedSelect').options].some((o) => o.value === String(cluster.primary_car_idx))) {
      $('accusedSelect').value = String(cluster.primary_car_idx);
    }
    state.activeClusterKey = key;
    state.windowUserOverride = false;
  }
  drawClusterChips();
  refreshWizardControls();
  redrawTimeline();
  requestPlan(false);
}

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

// ---- live simulator in the wizard ------------------------------------------

function drawWizardSim() {
  const line = $('simLine');
  const msg = $('simLineMsg');
  const rec = simReconciliation();
  if (!simConnected()) {
    line.textContent = 'Offline';
    line.className = 'pill';
    msg.textContent = 'Start Korvane and load a replay from My Replays to scrub & render.';
  } else if (rec && rec.status === 'matched') {
    line.textContent = 'Matched';
    line.className = 'pill ok';
    msg.textContent = rec.message;
  } else if (rec && rec.status === 'mismatch') {
    line.textContent = 'Mismatch';
    line.className = 'pill bad';
    msg.textContent = rec.message;
  } else {
    line.textContent = 'Connected';
    line.className = 'pill';
    msg.textContent = rec ? rec.message : '';
  }
  drawDisplayBox(simConnected() ? state.sim.display : null);
  drawLiveMatch();
  drawReplaySummary();
  redrawTimeline();
}

function drawDisplayBox(display) {
  const box = $('displayBox');
  wizard.lastDisplay = display || null;
  if (!display) {
    box.hidden = true;
    $('renderBtn').disabled = state.rendering || shell.stopped;
    return;
  }
  const kind = display.status === 'blocked' ? ['bad', 'Capture Refused'] : display.status === 'warn'
    ? ['warn', 'Display Warning'] : ['ok', 'Preferred Mode'];
  const size = display.width ? ' · ' + display.width + 'x' + display.height : '';
  box.innerHTML = `<span class="pill ${kind[0]}">${kind[1]}</span> <strong>${escapeHtml(display.label || display.mode)}</strong>${escapeHtml(size)}
    <div>${escapeHtml(display.message)}</div>${display.guidance ? `<div class="dim">${escapeHtml(display.guidance)}</div>` : ''}`;
  box.hidden = false;
  $('renderBtn').disabled = display.status === 'blocked' || state.rendering || shell.stopped;
}

// ---- render ----------------------------------------------------------------

function buildRenderBody(importExisting) {
  const rec = simReconciliation();
  const matched = simConnected() && rec && rec.status === 'matched';
  const w = windowFrames();
  const body = {
    replay_path: state.replayPath, accused_car_idx: accusedValue(),
    subsession_id: matched ? Number(state.sim.subsession_id) || 0 : 0,
    replay_timestamp: (state.audit && state.audit.timestamp) || '', violation_type: $('violationSelect').value,
    description: $('description').value, window_start_frame: w.start, window_peak_frame: w.peak, window_end_frame: w.end,
    window_user_override: state.windowUserOverride, include_slow_mo: $('slowMo').checked,
    ignore_sim_mismatch: $('ignoreMismatch').checked, import_existing: !!importExisting,
  };
  const angles = tickedAngles();
  if (angles.length) body.enabled_angles = angles;
  addSnapshotFields(body);
  return body;
}

function drawRenderProgress(p) {
  const box = $('renderProgress');
  box.hidden = false;
  const percent = Math.max(0, Math.min(100, Number(p.percent) || 0));
  box.querySelector('.bar').style.width = percent + '%';
  let text = p.message || '';
  if (p.current_shot && p.total_shots) text = '[Angle ' + p.current_shot + '/' + p.total_shots + '] ' + text;
  box.querySelector('.label').textContent = percent + '% ' + text;
  box.className = 'progress' + (p.phase === 'aborted' || p.cancelled ? ' warn' : p.phase === 'error' ? ' bad'
    : p.phase === 'done' ? ' ok' : '');
}

function setProgressText(box, text, kind) {
  box.hidden = false;
  box.querySelector('.label').textContent = text;
  box.className = 'progress' + (kind ? ' ' + kind : '');
}

async function pollRenderProgress() {
  if (!state.rendering) return;
  try {
    drawRenderProgress(await api('/api/render/progress'));
  } catch (err) {
    // The render answer itself reports failures; a missed poll is harmless.
  }
}

function setRenderingControls(on, recording) {
  state.rendering = on;
  $('renderBtn').disabled = on || (wizard.lastDisplay && wizard.lastDisplay.status === 'blocked');
  $('importBtn').disabled = on;
  $('abortBtn').hidden = !(on && recording);
  $('abortBtn').disabled = false;
  $('abortBtn').textContent = 'Abort Capture';
}

async function renderPackage(importExisting) {
  if (!stepComplete(3) && !state.fallbackLoaded) return showMessage(stepRefusal(stepComplete(2) ? 3 : stepComplete(1) ? 2 : 1), true);
  if (!state.replayPath) return showMessage('Complete Step 1 first by choosing a valid replay.', true);
  setRenderingControls(true, !importExisting);
  state.abortingRender = false;
  drawRenderProgress({ percent: 1, message: 'Analyzing replay & planning camera shots...' });
  if (!importExisting) wizard.renderPollTimer = setInterval(pollRenderProgress, 450);
  try {
    const r = await postJSON('/api/render', buildRenderBody(importExisting));
    const id = r.package && r.package.id;
    drawRenderProgress({ percent: 100, phase: 'done', message: 'Package ' + id + ' created.' });
    await loadPackages();
    showView('packages');
    await openPackage(id);
    showMessage('Package ' + id + ' created — preview, run AI pre-check, and submit here.');
  } catch (err) {
    const data = err.data || {};
    if (data.code === 'render_aborted') {
      setProgressText($('renderProgress'), 'Capture aborted by user — Korvane restored and partial files removed.', 'warn');
      showMessage('Capture aborted — Korvane was restored cleanly and partial files were removed.', true);
    } else {
      if (data.display) drawDisplayBox(data.display);
      setProgressText($('renderProgress'), err.message, 'bad');
      showError(err);
    }
  } finally {
    clearInterval(wizard.renderPollTimer);
    setRenderingControls(false, false);
  }
}

async function abortRender() {
  state.abortingRender = true;
  $('abortBtn').disabled = true;
  $('abortBtn').textContent = 'Aborting capture and restoring Korvane...';
  try {
    await postJSON('/api/render/abort', {});
  } catch (err) {
    showError(err);
  }
}

'use strict';
// The New Protest wizard: shared wizard state, step 1 (the replay), the
// details of step 2 and the step gating. The clip window is in
// clip_window.js, planning in plan.js, the render in render.js and the
// timeline canvas of step 3 in timeline.js.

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
    wizard.restoredPkg = null;
    setWindowFields(0, 0, 0);
    await requestPlan(true);
    await pollSim();
    showMessage('Replay ready: ' + (state.audit.file_name || path) + ' (' + Number(state.audit.duration_sec || 0).toFixed(1)
      + 's). Click Next to continue.');
    selected = true;
  } catch (err) {
    if (err.status === 413) $('trimHelp').open = true;
    showError(err);
  }
  refreshWizardControls();
  return selected;
}

async function matchSimReplay() {
  await withBusy($('matchSimBtn'), 'Matching...', async () => {
    try {
      const r = await api('/api/sim/match-replay');
      if (r.max_replay_bytes) state.maxReplayBytes = r.max_replay_bytes;
      if (!r.found || !r.replay) {
        return showMessage(r.error || 'Could not match any .rpy file in your replay folder to the active Korvane session.', true);
      }
      if (await selectReplay(r.replay.path, r.replay)) {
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

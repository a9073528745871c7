'use strict';
// Step 3 of the wizard: the clip window fields and their validation, the
// markers read from the simulator, simulator controls and incident chips.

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
  showMessage('Set ' + name + ' to ' + frameToTime(f) + ' from live Sim.');
  // The warning comes last so that it is the one left in the banner.
  if (rec && rec.status === 'mismatch') {
    showMessage('Warning: Sim has a different replay open — marked frame anyway, verify replay selection.', true);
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

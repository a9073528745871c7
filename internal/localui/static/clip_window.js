// Step 3 of the wizard: the clip window fields with their times and their
// validation, the markers read from the simulator, the simulator controls
// (locked while a render records) and the incident chips.
import { $, el, fill, frameToTime, clipSeconds, showMessage, showError, withBusy, api } from './studio.js';
import { pollSim, simConnected, simReconciliation, simState } from './sim_poll.js';
import { wz } from './wizard_state.js';
import { refreshWizardControls, setAccusedFromIncident } from './wizard.js';
import { requestPlan, schedulePlan } from './plan.js';
import { redrawTimeline } from './timeline.js';

const MAX_CLIP_SEC = 30.0;

// ---- clip window -----------------------------------------------------------

export function highestFrame() {
  if (wz.audit && wz.audit.frame_count) return wz.audit.frame_count - 1;
  const summary = wz.restoredPkg && wz.restoredPkg.audit_summary;
  if (wz.fallbackLoaded && summary && summary.frame_count) return summary.frame_count - 1;
  if (wz.timeline.length) return wz.timeline[wz.timeline.length - 1].frame;
  return null;
}

function readWindowFields() {
  return { start: $('winStart').value.trim(), peak: $('winPeak').value.trim(), end: $('winEnd').value.trim() };
}

export function windowFrames() {
  const f = readWindowFields();
  return { start: Number(f.start) || 0, peak: Number(f.peak) || 0, end: Number(f.end) || 0 };
}

export function setWindowFields(start, peak, end) {
  $('winStart').value = String(start);
  $('winPeak').value = String(peak);
  $('winEnd').value = String(end);
  drawWindowTimes();
}

// drawWindowTimes shows each field's frame as a replay time beside it.
export function drawWindowTimes() {
  const f = readWindowFields();
  for (const [id, value] of [['winStartTime', f.start], ['winPeakTime', f.peak], ['winEndTime', f.end]]) {
    $(id).textContent = /^\d+$/.test(value) ? frameToTime(value) : '--:--.-';
  }
}

// validateWindow checks the three window fields; the first failed rule wins.
export function validateWindow() {
  if (!wz.replayPath && !wz.fallbackLoaded) return { ok: false, message: 'Select a replay in Step 1 first.' };
  const f = readWindowFields();
  if (![f.start, f.peak, f.end].every((v) => /^\d+$/.test(v))) {
    return { ok: false, message: 'Frame inputs must be whole numbers (0 or greater).' };
  }
  const highest = highestFrame();
  if (highest == null && !wz.fallbackLoaded) return { ok: false, message: 'Waiting for replay frame length metadata...' };
  const start = Number(f.start), peak = Number(f.peak), end = Number(f.end);
  if (highest != null && Math.max(start, peak, end) > highest) {
    return { ok: false, message: 'Frame numbers cannot exceed replay length (' + highest + ' frames / ' + frameToTime(highest) + ').' };
  }
  if (end <= start) return { ok: false, message: 'Clip End Frame must be greater than Clip Start Frame.' };
  if (peak < start || peak > end) return { ok: false, message: 'Point of Impact Frame must fall between Clip Start and Clip End.' };
  const seconds = clipSeconds(start, end);
  if (seconds > MAX_CLIP_SEC) {
    return { ok: false, message: 'Clip length (' + seconds.toFixed(1) + 's) exceeds the 30.0s maximum — shorten your Start/End window.' };
  }
  const minimum = highest != null && highest + 1 < 120 ? 0.5 : 2.0;
  if (seconds < minimum) {
    return { ok: false, message: 'Clip length (' + seconds.toFixed(1) + 's) is too short — select at least ' + minimum.toFixed(1) + 's.' };
  }
  return { ok: true, message: 'Valid ' + seconds.toFixed(1) + 's clip (' + frameToTime(start) + ' → ' + frameToTime(end) + ').' };
}

// windowPlacedByHand records that the user placed the window (in the
// fields, from the simulator, on the timeline or by a steward fix) and
// redraws what shows it.
export function windowPlacedByHand() {
  wz.windowUserOverride = true;
  wz.activeClusterKey = '';
  drawClusterChips();
  refreshWizardControls();
  redrawTimeline();
}

function onWindowFieldEdit() {
  windowPlacedByHand();
  if (validateWindow().ok) schedulePlan(false);
}

function resetWindowToAuto() {
  setWindowFields(0, 0, 0);
  wz.windowUserOverride = false;
  wz.activeClusterKey = '';
  drawClusterChips();
  requestPlan(false);
}

// markFromSim sets a window marker from the simulator's current frame.
function markFromSim(marker) {
  if (!simConnected()) return showMessage('Korvane Sim is offline — open Korvane and load the replay first.', true);
  const rec = simReconciliation();
  const f = Number(simState.sim.replay_frame_num) || 0;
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
  windowPlacedByHand();
  requestPlan(false);
  showMessage('Set ' + name + ' to ' + frameToTime(f) + ' from live Sim.');
  // The warning comes last so that it is the one left in the banner.
  if (rec && rec.status === 'mismatch') {
    showMessage('Warning: Sim has a different replay open — marked frame anyway, verify replay selection.', true);
  }
}

// The controls that drive the simulator; none may run while a render
// records from it.
export function simControlButtons() {
  return [...document.querySelectorAll('button.jump'), $('pauseSimBtn'), $('playSimBtn')];
}

export function lockSimControls(locked) {
  for (const b of simControlButtons()) {
    b.disabled = locked;
    b.title = locked ? 'Locked while the render records clips from the simulator.' : '';
  }
}

async function simControl(body, button) {
  if (wz.rendering) return;
  await withBusy(button, '', async () => {
    try {
      await api('POST', '/api/sim/control', body);
      await pollSim();
    } catch (err) {
      showError(err);
    }
  });
  if (wz.rendering) lockSimControls(true);
}

function jumpSim(marker, button) {
  const { start, peak, end } = windowFrames();
  const frame = marker === 'start' ? start : marker === 'end' ? end : peak;
  simControl({ action: 'seek', frame }, button);
}

function readFocusedCar() {
  if (!simConnected()) return showMessage('Korvane Sim is offline — open Korvane and load the replay first.', true);
  const idx = simState.sim.cam_car_idx;
  const number = simState.sim.cam_car_number || String(idx);
  const option = [...$('accusedSelect').options].find((o) => o.value !== '' && Number(o.value) === idx);
  if (!option) return showMessage('Sim is watching Car #' + number + ', which isn\'t in the selected replay\'s driver list.', true);
  $('accusedSelect').value = option.value;
  wz.accusedChange = null;
  requestPlan(false);
  showMessage('Set Accused Driver to Car #' + number + ' (watched in Sim).');
}

// ---- incident clusters -----------------------------------------------------

export function topClusters() { return (wz.audit && wz.audit.top_clusters) || []; }

export function clusterKey(c) { return c.start_frame + '-' + c.peak_frame + '-' + c.end_frame; }

// What each detector found, in the words a driver uses.
const INCIDENT_KINDS = {
  spin_v2: 'spin', sudden_decel_v2: 'sudden slowdown', extreme_offtrack_jump: 'off-track excursion',
  unsafe_rejoin_v2: 'unsafe rejoin', wrong_direction_v2: 'driving the wrong way', proximity_v2: 'contact',
  roll_anomaly_v2: 'car lifted or rolled', player_impact_decel: 'impact on your car', player_hard_brake: 'your hard braking',
  player_spin: 'your spin',
};

export function incidentKinds(c) {
  const words = [];
  for (const d of c.detectors || []) {
    const w = INCIDENT_KINDS[d] || String(d).replace(/_v\d+$/, '').replace(/_/g, ' ');
    if (!words.includes(w)) words.push(w);
  }
  return words.length ? words.join(', ') : 'incident';
}

function clusterCar(c) {
  if (c.primary_car_idx == null) return 'Incident';
  const d = wz.drivers.find((x) => x.car_idx === c.primary_car_idx);
  return d ? 'Car #' + d.car_number : 'Car idx ' + c.primary_car_idx;
}

export function clusterLabel(c) {
  return frameToTime(c.peak_frame) + ' · ' + clusterCar(c) + ' · ' + incidentKinds(c) + (c.involves_protester ? ' ★' : '');
}

// orderedClusters lists the incidents by rank (as the audit ranks them) or
// by time.
export function orderedClusters() {
  const list = [...topClusters()];
  if (wz.clusterOrder === 'time') list.sort((a, b) => a.peak_frame - b.peak_frame);
  return list;
}

export function drawClusterChips() {
  const box = $('clusterChips');
  const clusters = orderedClusters();
  $('clusterTools').hidden = !clusters.length;
  if (!clusters.length) {
    fill(box, el('span', { class: 'dim', text: 'No telemetry anomalies auto-detected — scrub in Korvane above or use Substep 3b graph clicks.' }));
    return;
  }
  for (const b of document.querySelectorAll('#clusterOrder button')) b.classList.toggle('active', b.dataset.order === wz.clusterOrder);
  $('clusterStarNote').hidden = !clusters.some((c) => c.involves_protester);
  fill(box, el('button', { type: 'button', class: 'chip' + (wz.activeClusterKey ? '' : ' active'), 'data-key': '', text: 'None (Manual Window)' }),
    clusters.map((c, i) => el('button', {
      type: 'button', class: 'chip' + (clusterKey(c) === wz.activeClusterKey ? ' active' : ''), 'data-key': clusterKey(c),
      title: (wz.clusterOrder === 'rank' ? 'Rank ' + (i + 1) + ': ' : '') + (c.summary || ''), text: clusterLabel(c),
    })));
}

function setClusterOrder(order) {
  wz.clusterOrder = order;
  drawClusterChips();
}

// pickCluster moves the window onto an incident. Picking it from a chip
// also takes the incident's car as the accused (visibly, see wizard.js);
// stepping with the keyboard moves only the window.
export function pickCluster(key, { takeAccused = true } = {}) {
  const cluster = topClusters().find((c) => clusterKey(c) === key);
  if (!cluster || key === wz.activeClusterKey) {
    wz.activeClusterKey = '';
    wz.windowUserOverride = true;
  } else {
    const highest = highestFrame() ?? cluster.end_frame + 150;
    setWindowFields(Math.max(0, cluster.start_frame - 180), Math.min(highest, Math.max(0, cluster.peak_frame)),
      Math.min(highest, cluster.end_frame + 150));
    if (takeAccused && cluster.primary_car_idx != null) setAccusedFromIncident(cluster.primary_car_idx, frameToTime(cluster.peak_frame));
    wz.activeClusterKey = key;
    wz.windowUserOverride = false;
  }
  drawClusterChips();
  refreshWizardControls();
  redrawTimeline();
  requestPlan(false);
}

export function activeCluster() { return topClusters().find((c) => clusterKey(c) === wz.activeClusterKey) || null; }

export function wireClipWindow() {
  for (const b of document.querySelectorAll('button.mark')) b.addEventListener('click', () => markFromSim(b.dataset.mark));
  for (const b of document.querySelectorAll('button.jump')) b.addEventListener('click', () => jumpSim(b.dataset.jump, b));
  $('pauseSimBtn').addEventListener('click', () => simControl({ action: 'pause' }, $('pauseSimBtn')));
  $('playSimBtn').addEventListener('click', () => simControl({ action: 'play', speed: 1 }, $('playSimBtn')));
  $('readFocusBtn').addEventListener('click', readFocusedCar);
  $('clusterChips').addEventListener('click', (e) => { const chip = e.target.closest('button[data-key]'); if (chip) pickCluster(chip.dataset.key); });
  for (const b of document.querySelectorAll('#clusterOrder button')) b.addEventListener('click', () => setClusterOrder(b.dataset.order));
  for (const id of ['winStart', 'winPeak', 'winEnd']) $(id).addEventListener('input', onWindowFieldEdit);
  $('resetWindowBtn').addEventListener('click', resetWindowToAuto);
}

'use strict';
// Edit & Re-Render: loads a saved package back into the wizard, with its
// replay when that is still available locally, else as a read-only preview.

const SNAPSHOT_PRESETS = ['25, 55, 80', '35, 70', '15, 35, 55, 75, 90'];

function restoreReplayPath(pkg, storedPath) {
  if (storedPath) return storedPath;
  const byName = state.replays.find((r) => r.name === pkg.replay_file);
  return byName ? byName.path : '';
}

function restoreAccused(pkg) {
  const select = $('accusedSelect');
  if (pkg.accused_car_idx == null) {
    select.value = '';
    return;
  }
  const value = String(pkg.accused_car_idx);
  if (![...select.options].some((o) => o.value === value)) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = '#' + (pkg.accused_car_number || '?') + (pkg.accused_name ? ' — ' + pkg.accused_name : '');
    select.appendChild(option);
  }
  select.value = value;
}

function restoreSnapshots(shots) {
  const first = shots[0];
  let text = DEFAULT_SNAPSHOTS;
  let preset = DEFAULT_SNAPSHOTS;
  if (first && first.skip_snapshots) preset = 'none';
  else if (first && first.extract_frames_frac && first.extract_frames_frac.length) {
    text = first.extract_frames_frac.map((f) => Math.round(f * 100)).join(', ');
    preset = SNAPSHOT_PRESETS.includes(text) ? text : 'custom';
  }
  $('snapPreset').value = preset;
  $('snapCustom').value = text;
  $('snapCustomBox').hidden = preset !== 'custom';
  state.skipSnapshots = preset === 'none';
}

function tickSavedAngles(names) {
  let changed = false;
  for (const box of document.querySelectorAll('#angleBoxes input')) {
    const want = names.includes(box.value);
    if (box.checked !== want) changed = true;
    box.checked = want;
  }
  return changed;
}

function fillFallbackPreview(pkg) {
  const shots = (pkg.shot_list && pkg.shot_list.shots) || [];
  state.shotList = pkg.shot_list || null;
  const line = (pkg.replay_file || '') + ' (read-only settings preview)';
  $('replaySummary').textContent = (pkg.track_layout || '') + ' · ' + line;
  $('replaySummary').hidden = false;
  $('sessionLine').value = line;
  $('submittedBy').value = '#' + (pkg.protester_car_number || '?') + (pkg.protester_name ? ' — ' + pkg.protester_name : '');
  $('rationale').textContent = 'Window rationale: ' + ((pkg.window && pkg.window.rationale) || 'Restored from ' + pkg.id);
  drawAngleBoxes(shots);
  drawShotTable(shots);
  $('shotListRaw').textContent = JSON.stringify(pkg.shot_list, null, 2);
}

async function restorePackageIntoWizard(id) {
  const gen = ++state.restoreGen;
  let r;
  try {
    r = await api('/api/packages/' + encodeURIComponent(id));
  } catch (err) {
    return showError(err);
  }
  if (gen !== state.restoreGen) return;
  const pkg = r.package || {};
  const path = restoreReplayPath(pkg, r.replay_path);
  let loaded = false;
  if (path) {
    try {
      await inspectReplay(path, pkg.accused_car_idx);
      loaded = true;
    } catch (err) {
      loaded = false;
    }
    if (gen !== state.restoreGen) return;
  }
  wizard.restoredPkg = pkg;
  if (!loaded) {
    state.replayPath = '';
    state.audit = null;
    state.drivers = [];
    state.timeline = [];
    state.capturesAvailable = false;
    $('importBtn').hidden = true;
    fillDriverFields();
    drawClusterChips();
  }
  state.fallbackLoaded = !loaded;
  if ([...$('violationSelect').options].some((o) => o.value === pkg.violation_type)) $('violationSelect').value = pkg.violation_type;
  $('description').value = pkg.description || '';
  restoreAccused(pkg);
  const w = pkg.window || {};
  setWindowFields(w.start_frame ?? 0, w.peak_frame ?? 0, w.end_frame ?? 0);
  state.windowUserOverride = (w.end_frame ?? 0) > (w.start_frame ?? 0);
  const shots = (pkg.shot_list && pkg.shot_list.shots) || [];
  restoreSnapshots(shots);
  if (pkg.violation_type === 'intentional_wrecking') {
    $('slowMo').checked = shots.some((s) => s.slow_motion || s.name === 'impact_slowmo');
  }
  const span = frameToTime(w.start_frame) + ' -> ' + frameToTime(w.end_frame);
  if (loaded) {
    state.shotList = pkg.shot_list || null;
    await requestPlan(true);
    if (gen !== state.restoreGen) return;
    if (tickSavedAngles(shots.map((s) => s.name))) await requestPlan(false);
    if (gen !== state.restoreGen) return;
    await pollSim();
    showMessage('Loaded from ' + id + ' (' + span + ').');
  } else {
    fillFallbackPreview(pkg);
    $('dossierPreview').textContent = r.dossier_md || '';
    showMessage('Loaded ' + id + ' fields (original .rpy not available locally to re-render).');
  }
  showView('wizard');
  state.wizardStep = loaded ? 3 : 2;
  refreshWizardControls();
  redrawTimeline();
  showMessage('Loaded ' + id + ' into the wizard — edit details, clip window, or camera angles and render a fresh package.');
}

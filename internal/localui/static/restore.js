// Edit & Re-Render: loads a saved package back into the wizard, with its
// replay when that is still available locally, else as a read-only preview.
import { $, el, api, showMessage, showError, showView } from './studio.js';
import { pollSim } from './sim_poll.js';
import { wz } from './wizard_state.js';
import { inspectReplay, forgetReplay, refreshWizardControls, setStep, DEFAULT_SNAPSHOTS } from './wizard.js';
import { setWindowFields } from './clip_window.js';
import { requestPlan, drawAngleBoxes, drawShotTable, tickSavedAngles } from './plan.js';
import { redrawTimeline } from './timeline.js';
import { drawDossier } from './dossier_view.js';
import { stewardHooks } from './wizard_steward.js';

const SNAPSHOT_PRESETS = ['25, 55, 80', '35, 70', '15, 35, 55, 75, 90'];

function restoreReplayPath(pkg, storedPath) {
  if (storedPath) return storedPath;
  const byName = wz.replays.find((r) => r.name === pkg.replay_file);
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
    select.append(el('option', { value, text: '#' + (pkg.accused_car_number || '?') + (pkg.accused_name ? ' — ' + pkg.accused_name : '') }));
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
}

function fillFallbackPreview(pkg) {
  const shots = (pkg.shot_list && pkg.shot_list.shots) || [];
  wz.shotList = pkg.shot_list || null;
  const line = (pkg.replay_file || '') + ' (read-only settings preview)';
  $('replaySummary').textContent = (pkg.track_layout || '') + ' · ' + line;
  $('replaySummary').hidden = false;
  $('sessionLine').value = line;
  $('submittedBy').value = '#' + (pkg.protester_car_number || '?') + (pkg.protester_name ? ' — ' + pkg.protester_name : '');
  $('rationale').textContent = 'Window rationale: ' + ((pkg.window && pkg.window.rationale) || 'Restored from ' + pkg.id);
  drawAngleBoxes(shots);
  drawShotTable(shots);
  $('shotListRaw').textContent = JSON.stringify(pkg.shot_list, null, 2);
  // Without its replay nothing can be planned or fixed here: the checklist
  // of an earlier plan goes; the package's own is in Saved Packages.
  stewardHooks.planChecklist.refresh(null);
}

export async function restorePackageIntoWizard(id) {
  const gen = ++wz.restoreGen;
  let r;
  try {
    r = await api('GET', '/api/packages/' + encodeURIComponent(id));
  } catch (err) {
    return showError(err);
  }
  if (gen !== wz.restoreGen) return;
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
    if (gen !== wz.restoreGen) return;
  }
  wz.restoredPkg = pkg;
  if (!loaded) forgetReplay();
  wz.fallbackLoaded = !loaded;
  if ([...$('violationSelect').options].some((o) => o.value === pkg.violation_type)) $('violationSelect').value = pkg.violation_type;
  $('description').value = pkg.description || '';
  restoreAccused(pkg);
  const w = pkg.window || {};
  setWindowFields(w.start_frame ?? 0, w.peak_frame ?? 0, w.end_frame ?? 0);
  wz.windowUserOverride = (w.end_frame ?? 0) > (w.start_frame ?? 0);
  const shots = (pkg.shot_list && pkg.shot_list.shots) || [];
  restoreSnapshots(shots);
  if (pkg.violation_type === 'intentional_wrecking') {
    $('slowMo').checked = shots.some((s) => s.slow_motion || s.name === 'impact_slowmo');
  }
  if (loaded) {
    wz.shotList = pkg.shot_list || null;
    await requestPlan(true);
    if (gen !== wz.restoreGen) return;
    if (tickSavedAngles(shots.map((s) => s.name))) await requestPlan(false);
    if (gen !== wz.restoreGen) return;
    await pollSim();
  } else {
    fillFallbackPreview(pkg);
    drawDossier('dossierPreview', r.dossier_md || '');
  }
  showView('wizard');
  setStep(loaded ? 3 : 2);
  refreshWizardControls();
  redrawTimeline();
  showMessage('Loaded ' + id + ' into the wizard — edit details, clip window, or camera angles and render a fresh package.');
}

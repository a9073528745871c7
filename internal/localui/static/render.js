// Step 4 of the wizard: the live simulator line and display-mode box, and
// rendering a package with progress and abort. While a render records, the
// simulator controls of step 3 are locked.
import { $, el, fill, api, shell, showMessage, showError, showView } from './studio.js';
import { simConnected, simReconciliation, simState } from './sim_poll.js';
import { wz, saveDraft } from './wizard_state.js';
import { stepComplete, stepRefusal, drawLiveMatch, drawReplaySummary } from './wizard.js';
import { windowFrames, lockSimControls } from './clip_window.js';
import { accusedValue, tickedAngles, addSnapshotFields } from './plan.js';
import { redrawTimeline } from './timeline.js';
import { loadPackages, openPackage } from './packages.js';

const RENDER_POLL_MS = 450;

// ---- live simulator in the wizard ------------------------------------------

export function drawWizardSim() {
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
  drawDisplayBox(simConnected() ? simState.sim.display : null);
  drawLiveMatch();
  drawReplaySummary();
  redrawTimeline();
}

function drawDisplayBox(display) {
  const box = $('displayBox');
  wz.lastDisplay = display || null;
  if (!display) {
    box.hidden = true;
    $('renderBtn').disabled = wz.rendering || shell.stopped;
    return;
  }
  const kind = display.status === 'blocked' ? ['bad', 'Capture Refused'] : display.status === 'warn'
    ? ['warn', 'Display Warning'] : ['ok', 'Preferred Mode'];
  const size = display.width ? ' · ' + display.width + 'x' + display.height : '';
  fill(box, el('span', { class: 'pill ' + kind[0], text: kind[1] }), ' ', el('strong', { text: display.label || display.mode }), size,
    el('div', { text: display.message }), display.guidance ? el('div', { class: 'dim', text: display.guidance }) : null);
  box.hidden = false;
  $('renderBtn').disabled = display.status === 'blocked' || wz.rendering || shell.stopped;
}

// ---- render ----------------------------------------------------------------

function buildRenderBody(importExisting) {
  const rec = simReconciliation();
  const matched = simConnected() && rec && rec.status === 'matched';
  const w = windowFrames();
  const body = {
    replay_path: wz.replayPath, accused_car_idx: accusedValue(),
    subsession_id: matched ? Number(simState.sim.subsession_id) || 0 : 0,
    replay_timestamp: (wz.audit && wz.audit.timestamp) || '', violation_type: $('violationSelect').value,
    description: $('description').value, window_start_frame: w.start, window_peak_frame: w.peak, window_end_frame: w.end,
    window_user_override: wz.windowUserOverride, include_slow_mo: $('slowMo').checked,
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
  if (!wz.rendering) return;
  try {
    drawRenderProgress(await api('GET', '/api/render/progress'));
  } catch (err) {
    // The render answer itself reports failures; a missed poll is harmless.
  }
}

export function setRenderingControls(on, recording) {
  wz.rendering = on;
  saveDraft();
  if (shell.stopped) return; // the stopped page keeps every control disabled
  $('renderBtn').disabled = on || (wz.lastDisplay && wz.lastDisplay.status === 'blocked');
  $('importBtn').disabled = on;
  $('abortBtn').hidden = !(on && recording);
  $('abortBtn').disabled = false;
  $('abortBtn').textContent = 'Abort Capture';
  lockSimControls(on);
}

async function renderPackage(importExisting) {
  if (!stepComplete(3) && !wz.fallbackLoaded) {
    return showMessage(stepRefusal(stepComplete(2) ? 3 : stepComplete(1) ? 2 : 1), true, { scope: 'wizard:4' });
  }
  if (!wz.replayPath) return showMessage('Complete Step 1 first by choosing a valid replay.', true, { scope: 'wizard:4' });
  setRenderingControls(true, !importExisting);
  drawRenderProgress({ percent: 1, message: 'Analyzing replay & planning camera shots...' });
  if (!importExisting) wz.renderPollTimer = setInterval(pollRenderProgress, RENDER_POLL_MS);
  try {
    const r = await api('POST', '/api/render', buildRenderBody(importExisting));
    const id = r.package && r.package.id;
    drawRenderProgress({ percent: 100, phase: 'done', message: 'Package ' + id + ' created.' });
    clearInterval(wz.renderPollTimer);
    setRenderingControls(false, false);
    await loadPackages();
    showView('packages');
    await openPackage(id);
    showMessage('Package ' + id + ' created — preview, run AI pre-check, and submit here.');
  } catch (err) {
    const data = err.data || {};
    if (data.code === 'render_aborted') {
      setProgressText($('renderProgress'), 'Capture aborted by user — Korvane restored and partial files removed.', 'warn');
      showMessage('Capture aborted — Korvane was restored cleanly and partial files were removed.', true, { scope: 'wizard:4' });
    } else {
      if (data.display) drawDisplayBox(data.display);
      setProgressText($('renderProgress'), err.message, 'bad');
      showError(err, { scope: 'wizard:4' });
    }
  } finally {
    clearInterval(wz.renderPollTimer);
    setRenderingControls(false, false);
  }
}

// showEndedRender tells, after a reload, how the render this tab had
// started ended: the server's own progress message, once it is final.
export async function showEndedRender() {
  for (let tries = 0; tries < 120; tries++) {
    let p;
    try {
      p = await api('GET', '/api/render/progress');
    } catch (err) {
      return;
    }
    if (['done', 'aborted', 'error'].includes(p.phase) || p.cancelled || !p.phase || p.phase === 'idle') {
      if (!p.message) return;
      drawRenderProgress(p);
      showMessage(p.message, p.phase !== 'done', { scope: 'wizard:' + wz.step });
      return;
    }
    drawRenderProgress(p);
    await new Promise((resolve) => setTimeout(resolve, RENDER_POLL_MS));
  }
}

async function abortRender() {
  $('abortBtn').disabled = true;
  $('abortBtn').textContent = 'Aborting capture and restoring Korvane...';
  try {
    await api('POST', '/api/render/abort', {});
  } catch (err) {
    showError(err, { scope: 'wizard:4' });
  }
}

export function wireRender() {
  $('renderBtn').addEventListener('click', () => renderPackage(false));
  $('importBtn').addEventListener('click', () => renderPackage(true));
  $('abortBtn').addEventListener('click', abortRender);
}

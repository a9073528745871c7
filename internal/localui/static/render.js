'use strict';
// Step 4 of the wizard: the live simulator line and display-mode box, and
// rendering a package with progress and abort.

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
  if (shell.stopped) return; // the stopped page keeps every control disabled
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

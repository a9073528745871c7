'use strict';
// The simulator poll every 1.5 s, and the stopped states of the page: a
// newer session, a vanished server, and Close App.

const SIM_POLL_MS = 1500;

// ---- simulator poll --------------------------------------------------------

async function pollSim() {
  if (shell.pollInFlight || shell.stopped || document.hidden) return;
  shell.pollInFlight = true;
  try {
    const query = state.replayPath ? '?replay_path=' + encodeURIComponent(state.replayPath) : '';
    const sim = await api('/api/sim/status' + query);
    shell.pollFailures = 0;
    state.sim = sim;
    drawSim();
  } catch (err) {
    if (!err.status) {
      shell.pollFailures += 1;
      if (shell.pollFailures >= 3) {
        enterStoppedState('stewdesk Server Disconnected', 'The local stewdesk server is no longer running. You can close this tab.',
          '[Stopped] stewdesk Studio', false);
      }
    }
  } finally {
    shell.pollInFlight = false;
  }
}

function simConnected() { return !!(state.sim && state.sim.connected); }

function simReconciliation() { return (state.sim && state.sim.reconciliation) || null; }

function drawSim() {
  const pill = $('simPill');
  const sim = state.sim || {};
  if (!sim.connected) {
    pill.textContent = 'Korvane Sim Offline (Offline Planning OK)';
    pill.className = 'pill warn';
    $('playhead').textContent = 'Frame -';
  } else {
    pill.textContent = 'Korvane Connected (Sess #' + sim.session_id + ')';
    pill.className = 'pill ok';
    const car = sim.cam_car_number ? 'Car #' + sim.cam_car_number : 'car_idx ' + sim.cam_car_idx;
    const cam = sim.cam_group_name ? sim.cam_group_name : 'cam #' + sim.cam_group_number;
    $('playhead').textContent = [frameToTime(sim.replay_frame_num), car, cam].join(' · ');
  }
  drawWizardSim();
}

function startSimPoll() {
  shell.pollTimer = setInterval(pollSim, SIM_POLL_MS);
  document.addEventListener('visibilitychange', () => { if (!document.hidden) pollSim(); });
}

// ---- stopped states and Close App -------------------------------------------

function enterNewerSessionState() {
  enterStoppedState('Newer stewdesk Session Detected',
    'This tab belongs to an older session. Close this tab and use the new tab, or click Switch to New Session below.',
    '[Old Tab] stewdesk Studio', true);
}

function enterStoppedState(title, message, tabTitle, offerReload) {
  if (shell.stopped) return;
  shell.stopped = true;
  clearInterval(shell.pollTimer);
  document.body.classList.add('stopped');
  $('stoppedTitle').textContent = title;
  $('stoppedMessage').textContent = message;
  $('stoppedReload').hidden = !offerReload;
  $('stoppedOverlay').hidden = false;
  document.title = tabTitle;
  const overlay = $('stoppedOverlay');
  for (const el of document.querySelectorAll('button, input, select, textarea')) {
    if (!overlay.contains(el)) el.disabled = true;
  }
}

function setCloseButtons(label, disabled) {
  for (const b of [$('closeAppBtn'), $('updateCloseBtn')]) {
    b.textContent = label;
    b.disabled = disabled;
  }
}

async function closeApp() {
  setCloseButtons('Closing...', true);
  let reply = null;
  try {
    reply = await postJSON('/api/shutdown', {});
  } catch (err) {
    if (isTokenMismatch(err)) return;
    if (err.status) {
      setCloseButtons('Close App', false);
      $('updateCloseBtn').textContent = 'Close App Now';
      return showMessage('Failed to stop server: ' + err.message, true);
    }
    reply = { shutting_down: true };
  }
  if (!reply.shutting_down) {
    setCloseButtons('Close App', false);
    $('updateCloseBtn').textContent = 'Close App Now';
    return showMessage('Server shutdown is not available in this mode.', true);
  }
  enterStoppedState('stewdesk Studio Stopped (' + $('versionPill').textContent + ')',
    'The local server has stopped cleanly. You can close this tab — when you launch a new version, use the new tab it opens.',
    '[Closed] stewdesk Studio', false);
  window.close();
}

// The simulator poll every 1.5 s, and the stopped states of the page that
// follow from it: a vanished server, and Close App.
import { $, api, shell, frameToTime, showMessage, isTokenMismatch, enterStoppedState, onStopped } from './studio.js';

const SIM_POLL_MS = 1500;

export const simState = { sim: null };

const poll = { timer: 0, inFlight: false, failures: 0, replayPath: () => '', listeners: [] };

// setSimReplayPath names the replay whose match the poll asks about.
export function setSimReplayPath(fn) { poll.replayPath = fn; }

// onSimUpdate calls fn after every successful poll.
export function onSimUpdate(fn) { poll.listeners.push(fn); }

export function simConnected() { return !!(simState.sim && simState.sim.connected); }

export function simReconciliation() { return (simState.sim && simState.sim.reconciliation) || null; }

export async function pollSim() {
  if (poll.inFlight || shell.stopped || document.hidden) return;
  poll.inFlight = true;
  try {
    const path = poll.replayPath();
    const query = path ? '?replay_path=' + encodeURIComponent(path) : '';
    simState.sim = await api('GET', '/api/sim/status' + query);
    poll.failures = 0;
    drawSim();
  } catch (err) {
    if (!err.status) {
      poll.failures += 1;
      if (poll.failures >= 3) {
        enterStoppedState('stewdesk Server Disconnected', 'The local stewdesk server is no longer running. You can close this tab.',
          '[Stopped] stewdesk Studio', false);
      }
    }
  } finally {
    poll.inFlight = false;
  }
}

function drawSim() {
  const pill = $('simPill');
  const sim = simState.sim || {};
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
  pill.title = pill.textContent;
  for (const fn of poll.listeners) fn(simState.sim);
}

export function startSimPoll() {
  poll.timer = setInterval(pollSim, SIM_POLL_MS);
  document.addEventListener('visibilitychange', () => { if (!document.hidden) pollSim(); });
  onStopped(() => clearInterval(poll.timer));
}

// ---- Close App -------------------------------------------------------------

function setCloseButtons(label, disabled) {
  for (const b of [$('closeAppBtn'), $('updateCloseBtn')]) {
    b.textContent = label;
    b.disabled = disabled;
  }
}

export async function closeApp() {
  setCloseButtons('Closing...', true);
  let reply = null;
  try {
    reply = await api('POST', '/api/shutdown', {});
  } catch (err) {
    if (isTokenMismatch(err)) return;
    if (err.status) {
      setCloseButtons('Close App', false);
      $('updateCloseBtn').textContent = 'Close App Now';
      return showMessage('Failed to stop server: ' + err.message, true, { scope: 'shell' });
    }
    reply = { shutting_down: true };
  }
  if (!reply.shutting_down) {
    setCloseButtons('Close App', false);
    $('updateCloseBtn').textContent = 'Close App Now';
    return showMessage('Server shutdown is not available in this mode.', true, { scope: 'shell' });
  }
  enterStoppedState('stewdesk Studio Stopped (' + $('versionPill').textContent + ')',
    'The local server has stopped cleanly. You can close this tab — when you launch a new version, use the new tab it opens.',
    '[Closed] stewdesk Studio', false);
  window.close();
}

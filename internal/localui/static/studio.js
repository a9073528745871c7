'use strict';
// The Studio page frame: shared state, formatting, the request wrapper,
// messages, theme, environment drawer, sign-in, update banner, simulator
// poll and the stopped states. The views live in wizard.js, timeline.js,
// packages.js and setups.js; start.js wires everything up.

const state = {
  replayPath: '', audit: null, drivers: [], timeline: [], shotList: null, pkg: null, manifest: null,
  files: [], sizeSummary: null, auth: null, snapshots: [], activeSnapIdx: -1, stageMode: 'video',
  capturesAvailable: false, replays: [], sim: null, activeClusterKey: '', windowUserOverride: false,
  rendering: false, submitting: false, submittingPkgId: '', restoreGen: 0, pkgLoadGen: 0,
  maxReplayBytes: 30 * 1024 * 1024, wizardStep: 1, fallbackLoaded: false, tlClickTarget: 'peak',
  skipSnapshots: false, abortingRender: false,
};

// Frame-local bookkeeping that is not part of the shared page state.
const shell = {
  token: '', version: '', envName: 'members', stopped: false, pollTimer: 0, pollInFlight: false,
  pollFailures: 0, violations: [],
};

const KNOWN_ENVS = ['members', 'staging', 'alpha', 'beta', 'gamma', 'secure'];
const SIM_POLL_MS = 1500;

function $(id) { return document.getElementById(id); }

// escapeHtml makes any text safe to place inside markup or an attribute.
function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (c) => (
    { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

function formatBytes(n) {
  const v = Number(n) || 0;
  if (v >= 1048576) return (v / 1048576).toFixed(1) + ' MB';
  if (v >= 1024) return Math.round(v / 1024) + ' KB';
  return v + ' B';
}

// frameToTime shows a replay frame (60 per second) as mm:ss.s.
function frameToTime(frame) {
  const tenths = Math.round((Number(frame) || 0) / 6);
  const minutes = Math.floor(tenths / 600);
  const seconds = ((tenths % 600) / 10).toFixed(1).padStart(4, '0');
  return String(minutes).padStart(2, '0') + ':' + seconds;
}

function formatLocalDateTime(ms) {
  if (!ms) return '-';
  return new Date(Number(ms)).toLocaleString();
}

function formatLocalDate(ms) {
  if (!ms) return '-';
  return new Date(Number(ms)).toLocaleDateString();
}

function spaced(value) { return String(value ?? '').replace(/_/g, ' '); }

// ---- request wrapper -------------------------------------------------------

class ApiError extends Error {
  constructor(message, status, data) {
    super(message);
    this.status = status;
    this.data = data;
  }
}

function isTokenMismatch(err) {
  return err && err.status === 403 && String(err.message).includes('X-KV-CSRF');
}

// api sends one request to the Studio server with the page token and gives
// the parsed JSON answer, or throws an ApiError carrying status and body.
async function api(path, options = {}) {
  const opts = { ...options, headers: { ...(options.headers || {}) } };
  if (shell.token) opts.headers['X-KV-CSRF'] = shell.token;
  let res;
  try {
    res = await fetch(path, opts);
  } catch (e) {
    throw new ApiError(e.message || 'network error', 0, {});
  }
  let data = {};
  try {
    data = await res.json();
  } catch (e) {
    data = {};
  }
  if (data === null || typeof data !== 'object') data = {};
  if (!res.ok) {
    const err = new ApiError(data.error || ('HTTP ' + res.status), res.status, data);
    if (res.status === 426) raiseUpgradeRequired(data);
    if (isTokenMismatch(err)) enterNewerSessionState();
    throw err;
  }
  return data;
}

function postJSON(path, body) {
  return api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}) });
}

function apiDelete(path) { return api(path, { method: 'DELETE' }); }

// ---- messages --------------------------------------------------------------

function showMessage(text, isError = false) {
  const banner = $('statusBanner');
  banner.textContent = text;
  banner.className = 'banner ' + (isError ? 'bad' : 'ok');
  banner.hidden = false;
  showToast(text, isError);
}

function showError(err) { showMessage(err && err.message ? err.message : String(err), true); }

function showToast(text, isError) {
  const toast = document.createElement('div');
  toast.className = 'toast' + (isError ? ' bad' : '');
  toast.textContent = text;
  $('toasts').appendChild(toast);
  setTimeout(() => toast.remove(), isError ? 6500 : 4000);
}

// withBusy disables a button (showing a busy label) while a request runs.
async function withBusy(button, busyLabel, work) {
  const saved = button ? button.innerHTML : '';
  if (button) {
    button.disabled = true;
    if (busyLabel) button.textContent = busyLabel;
  }
  try {
    return await work();
  } finally {
    if (button && !shell.stopped) {
      button.innerHTML = saved;
      button.disabled = false;
    }
  }
}

// ---- theme -----------------------------------------------------------------

function applyTheme(theme) {
  const light = theme === 'light';
  if (light) document.documentElement.setAttribute('data-theme', 'light');
  else document.documentElement.removeAttribute('data-theme');
  $('themeBtn').textContent = light ? 'Dark Mode' : 'Light Mode';
  redrawTimeline();
}

function toggleTheme() {
  const next = document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
  try { localStorage.setItem('kv_theme', next); } catch (e) { /* storage may be off */ }
  applyTheme(next);
}

function savedTheme() {
  try { return localStorage.getItem('kv_theme') || 'dark'; } catch (e) { return 'dark'; }
}

// ---- tabs ------------------------------------------------------------------

function showView(name) {
  for (const view of ['wizard', 'packages', 'setups']) $('view-' + view).hidden = view !== name;
  for (const tab of document.querySelectorAll('#tabs .tab')) tab.classList.toggle('active', tab.dataset.view === name);
  if (name === 'wizard') refreshWizardControls();
  if (name === 'packages') loadPackages().catch(showError);
  if (name === 'setups') { loadLocalSetups(); loadCloudSetups(); }
}

// ---- configuration and environment -----------------------------------------

async function loadConfig() {
  const cfg = await api('/api/config');
  shell.version = cfg.version || '';
  $('versionPill').textContent = 'v' + shell.version;
  const ff = $('ffmpegPill');
  ff.textContent = cfg.ffmpeg_available ? 'ffmpeg ready' : 'ffmpeg missing';
  ff.className = 'pill ' + (cfg.ffmpeg_available ? 'ok' : 'bad');
  if (cfg.worker_url) $('workerUrl').value = cfg.worker_url;
  shell.violations = cfg.violations || [];
  fillViolationSelect(shell.violations);
}

function fillViolationSelect(values) {
  const select = $('violationSelect');
  select.innerHTML = values.map((v) => `<option value="${escapeHtml(v)}">${escapeHtml(spaced(v))}</option>`).join('');
}

function drawEnv(view) {
  const name = String(view.active || 'members');
  shell.envName = name;
  const pill = $('envPill');
  pill.textContent = name.toUpperCase();
  pill.className = 'pill env-' + (KNOWN_ENVS.includes(name) ? name : 'members');
  if (KNOWN_ENVS.includes(name)) $('envSelect').value = name;
  const p = view.profile || {};
  $('workerUrl').value = p.worker_url || '';
  $('setupsDir').value = p.setups_dir || '';
  $('telemetryDir').value = p.telemetry_dir || '';
  $('replayDir').value = p.replay_dir || '';
}

async function loadEnv() {
  drawEnv(await api('/api/env'));
}

async function switchEnv() {
  const name = $('envSelect').value;
  try {
    drawEnv(await postJSON('/api/env', { active: name }));
    clearCloudSetupDetail();
    await Promise.all([loadAuthStatus(true), loadReplays(), loadLocalSetups(), loadCloudSetups()]);
    showMessage('Switched active environment to ' + name.toUpperCase() + '.');
  } catch (err) {
    showError(err);
  }
}

async function saveWorkerUrl() {
  try {
    drawEnv(await postJSON('/api/env', { worker_url: $('workerUrl').value.trim() }));
    await Promise.all([checkUpdate(), loadAuthStatus(true)]);
  } catch (err) {
    showError(err);
  }
}

async function saveEnvSettings() {
  const body = {
    worker_url: $('workerUrl').value.trim(), setups_dir: $('setupsDir').value, telemetry_dir: $('telemetryDir').value,
    replay_dir: $('replayDir').value,
  };
  await withBusy($('saveEnvBtn'), 'Saving...', async () => {
    try {
      drawEnv(await postJSON('/api/env', body));
      await Promise.all([loadReplays(), loadLocalSetups()]);
      showMessage('Saved paths and Worker URL for ' + shell.envName.toUpperCase() + '.');
    } catch (err) {
      showError(err);
    }
  });
}

// ---- sign-in ---------------------------------------------------------------

function workerUrlQuery(prefix) {
  const url = $('workerUrl').value.trim();
  return url ? prefix + 'worker_url=' + encodeURIComponent(url) : '';
}

async function loadAuthStatus(verify) {
  try {
    const query = '?verify=' + (verify ? '1' : '0') + workerUrlQuery('&');
    drawAuth(await api('/api/auth/status' + query));
  } catch (err) {
    showError(err);
  }
}

function drawAuth(status) {
  state.auth = status;
  if (status.worker_url && !$('workerUrl').value.trim()) $('workerUrl').value = status.worker_url;
  const pill = $('authPill');
  const signedIn = !!status.authenticated;
  $('signinForm').hidden = signedIn;
  $('signedInButtons').hidden = !signedIn;
  $('quotaLine').hidden = !signedIn;
  if (!signedIn) {
    pill.textContent = 'Not Verified';
    pill.className = 'pill pill-btn warn';
    $('authDetail').textContent = status.reason ? 'Verification needed: ' + status.reason
      : 'Enter your one-time verification code to enable AI check & upload.';
  } else {
    pill.textContent = status.label ? 'Verified: ' + status.label : 'Verified';
    pill.className = 'pill pill-btn ok';
    let detail = 'Session active · Expires ' + formatLocalDateTime(status.expires_at);
    if (Array.isArray(status.allowed_envs) && status.allowed_envs.length) detail += ' · Allowed envs: ' + status.allowed_envs.join(', ');
    $('authDetail').textContent = detail;
    $('quotaLine').textContent = quotaText(status.quotas || {});
  }
  if (state.pkg) drawSizeBar();
}

function quotaText(q) {
  const part = (used, max) => (Number(used) || 0) + '/' + (max == null ? '-' : max);
  const usedMb = ((Number(q.used_upload_bytes) || 0) / 1048576).toFixed(1);
  const maxMb = q.max_upload_bytes == null ? '-' : Math.round(q.max_upload_bytes / 1048576);
  return 'Protests: ' + part(q.used_protests, q.max_protests) + ' · AI Checks: ' + part(q.used_prechecks, q.max_prechecks)
    + ' · Setups: ' + part(q.used_setups, q.max_setups) + ' · Upload: ' + usedMb + '/' + maxMb + ' MB';
}

async function redeemCode() {
  const url = $('workerUrl').value.trim();
  const code = $('codeInput').value.trim().toUpperCase();
  if (!url) return showMessage('Enter the Cloudflare Worker URL first.', true);
  if (!code) return showMessage('Enter your one-time verification code.', true);
  await withBusy($('verifyBtn'), 'Verifying...', async () => {
    try {
      drawAuth(await postJSON('/api/auth/redeem', { worker_url: url, code }));
      $('codeInput').value = '';
      showMessage('Verification succeeded! Session saved automatically.');
    } catch (err) {
      showError(err);
    }
  });
}

async function signOut() {
  await withBusy($('signOutBtn'), 'Signing out...', async () => {
    try {
      await postJSON('/api/auth/logout', { worker_url: $('workerUrl').value.trim() });
      await loadAuthStatus(false);
      showMessage('Signed out and local verification session cleared.');
    } catch (err) {
      showError(err);
    }
  });
}

function openSigninPanel() {
  if ($('view-packages').hidden) showView('packages');
  $('signinPanel').scrollIntoView({ block: 'center' });
  $('codeInput').focus();
}

// ---- update banner ---------------------------------------------------------

async function checkUpdate() {
  try {
    drawUpdateBanner(await api('/api/update/check' + workerUrlQuery('?')));
  } catch (err) {
    // A failed update check is not worth bothering the user with.
  }
}

function drawUpdateBanner(info) {
  const banner = $('updateBanner');
  if (!info.update_available && !info.upgrade_required) {
    banner.hidden = true;
    return;
  }
  const current = 'v' + (info.current_version || shell.version);
  let text;
  if (info.upgrade_required) {
    text = 'Update required: server requires v' + (info.min_client_version || info.latest_version) + ' (you have ' + current + ').';
    banner.className = 'banner bad';
  } else {
    const latest = info.latest_version ? 'v' + info.latest_version : 'a newer release';
    text = 'Update available: ' + latest + ' is ready (you have ' + current + ').';
    banner.className = 'banner ok';
  }
  $('updateText').textContent = text;
  $('updateApplyBtn').hidden = info.can_self_update === false;
  $('updateCloseBtn').hidden = true;
  const link = $('updateLink');
  const safeLink = /^https?:\/\//i.test(String(info.download_url || ''));
  link.hidden = !safeLink;
  if (safeLink) link.href = info.download_url;
  else link.removeAttribute('href');
  banner.hidden = false;
}

function raiseUpgradeRequired(body) {
  drawUpdateBanner({
    upgrade_required: true, min_client_version: body.min_client_version, latest_version: body.min_client_version,
    download_url: body.download_url, current_version: shell.version, can_self_update: true,
  });
}

async function applyUpdate() {
  await withBusy($('updateApplyBtn'), 'Updating...', async () => {
    try {
      const r = await postJSON('/api/update/apply', { worker_url: $('workerUrl').value.trim() });
      if (r.updated) {
        $('updateText').textContent = 'Updated binary on disk (' + r.current_version + ' -> ' + r.target_version + ') at '
          + r.executable_path + '. Close the old app and launch the updated executable.';
        $('updateCloseBtn').hidden = false;
        $('updateApplyBtn').hidden = true;
        showToast('Close this app before launching the new version.', false);
      } else {
        $('updateText').textContent = 'stewdesk ' + r.current_version + ' is already up to date.';
      }
    } catch (err) {
      showMessage('In-place update failed: ' + err.message, true);
    }
  });
}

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

'use strict';
// The Studio page frame: shared state, formatting, the request wrapper,
// messages, theme, tabs and the environment drawer. The sign-in panel is in
// signin.js, the update banner in update_banner.js, the simulator poll and
// the stopped states in sim_poll.js; the views live in wizard.js (with
// clip_window.js, plan.js, render.js, timeline.js), packages.js (with
// restore.js) and setups.js; start.js wires everything up.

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
    if (KNOWN_ENVS.includes(shell.envName)) $('envSelect').value = shell.envName;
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

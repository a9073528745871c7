// The Studio page frame: the element helper, formats, the request wrapper,
// messages, theme, tabs and the stopped states. Every view is a module of
// its own (wizard.js, packages.js, setups.js) that registers with the frame;
// start.js wires them together. This module imports none of them, so any
// module may import its helpers.

export const shell = {
  token: '', version: '', envName: 'members', environments: [], stopped: false, view: 'wizard',
  singleFileLimitBytes: 95 * 1024 * 1024,
};

export function $(id) { return document.getElementById(id); }

// el builds an element. Attributes: "class", "text" (its text), "data-*" and
// "aria-*" attributes, functions under "on…" names become listeners, and any
// other key is set as a property (value, hidden, disabled, title, href...).
// Children are nodes or strings; strings become text nodes, so nothing given
// to el is ever parsed as markup. null, undefined and false are skipped.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value == null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = String(value);
    else if (key.startsWith('on') && typeof value === 'function') node.addEventListener(key.slice(2), value);
    else if (key.includes('-') || ['role', 'for', 'list', 'tabindex'].includes(key)) {
      node.setAttribute(key, String(value));
    } else node[key] = value;
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children) {
    if (child == null || child === false) continue;
    if (Array.isArray(child)) append(node, child);
    else node.append(child instanceof Node ? child : String(child));
  }
}

// onItemChosen makes the items of a list (the elements under it matching
// selector) act as buttons: a click on one, or Enter or Space while it has
// the focus, calls choose(item).
export function onItemChosen(list, selector, choose) {
  list.addEventListener('click', (event) => {
    const item = event.target.closest(selector);
    if (item) choose(item);
  });
  list.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    const item = event.target.closest(selector);
    if (!item) return;
    event.preventDefault();
    choose(item);
  });
}

// fill replaces the children of a node (an id or the node itself).
export function fill(target, ...children) {
  const node = typeof target === 'string' ? $(target) : target;
  node.replaceChildren();
  append(node, children);
  return node;
}

export function formatBytes(n) {
  const v = Number(n) || 0;
  if (v >= 1048576) return (v / 1048576).toFixed(1) + ' MB';
  if (v >= 1024) return Math.round(v / 1024) + ' KB';
  return v + ' B';
}

export const FRAMES_PER_SECOND = 60;

// frameToTime shows a replay frame (60 per second) as mm:ss.s.
export function frameToTime(frame) {
  const tenths = Math.round((Number(frame) || 0) / 6);
  const minutes = Math.floor(tenths / 600);
  const seconds = ((tenths % 600) / 10).toFixed(1).padStart(4, '0');
  return String(minutes).padStart(2, '0') + ':' + seconds;
}

// clipSeconds is the one length of a window that every line shows.
export function clipSeconds(start, end) { return ((Number(end) || 0) - (Number(start) || 0)) / FRAMES_PER_SECOND; }

export function formatLocalDateTime(value) {
  if (!value) return '-';
  const d = new Date(typeof value === 'number' || /^\d+$/.test(String(value)) ? Number(value) : String(value));
  return Number.isNaN(d.getTime()) ? String(value) : d.toLocaleString();
}

export function formatLocalDate(ms) {
  if (!ms) return '-';
  return new Date(Number(ms)).toLocaleDateString();
}

export function spaced(value) { return String(value ?? '').replace(/_/g, ' '); }

export function mb(bytes) { return Math.round((Number(bytes) || 0) / 1048576); }

// ---- request wrapper -------------------------------------------------------

export class ApiError extends Error {
  constructor(message, status, data) {
    super(message);
    this.status = status;
    this.data = data;
  }
}

export function isTokenMismatch(err) {
  return !!err && err.status === 403 && String(err.message).includes('X-KV-CSRF');
}

const hooks = { upgradeRequired: () => {} };

export function onUpgradeRequired(fn) { hooks.upgradeRequired = fn; }

function isRawBody(body) {
  return body instanceof Blob || body instanceof ArrayBuffer || ArrayBuffer.isView(body);
}

async function send(method, path, body) {
  const opts = { method, headers: {} };
  if (shell.token) opts.headers['X-KV-CSRF'] = shell.token;
  if (isRawBody(body)) {
    opts.headers['Content-Type'] = 'application/octet-stream';
    opts.body = body;
  } else if (method !== 'GET' && method !== 'DELETE') {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body ?? {});
  }
  try {
    return await fetch(path, opts);
  } catch (e) {
    throw new ApiError(e.message || 'network error', 0, {});
  }
}

async function jsonOf(res) {
  let data = {};
  try {
    data = await res.json();
  } catch (e) {
    data = {};
  }
  return data === null || typeof data !== 'object' ? {} : data;
}

function failure(res, data) {
  const err = new ApiError(data.error || ('HTTP ' + res.status), res.status, data);
  if (res.status === 426) hooks.upgradeRequired(data);
  if (isTokenMismatch(err)) enterNewerSessionState();
  return err;
}

// api sends one request to the Studio server with the page token and gives
// the parsed JSON answer, or throws an ApiError carrying status and body.
// A body that is a file or bytes is sent as it is; any other is sent as JSON.
export async function api(method, path, body) {
  const res = await send(method, path, body);
  const data = await jsonOf(res);
  if (!res.ok) throw failure(res, data);
  return data;
}

// apiBlob is api for a download: it gives the answer's bytes as a Blob.
export async function apiBlob(method, path) {
  const res = await send(method, path);
  if (!res.ok) throw failure(res, await jsonOf(res));
  return res.blob();
}

// ---- messages --------------------------------------------------------------
// A message belongs to a scope: a wizard step ("wizard:2"), a view
// ("packages", "setups") or the frame ("shell"). It is cleared when the user
// leaves that scope, and messages raised for a cause ("auth", "window",
// "description"...) are cleared when the cause is gone.

const banner = { scope: '', cause: '' };

export function currentScope() { return shell.view === 'wizard' ? 'wizard:' + (shell.wizardStep || 1) : shell.view; }

export function showMessage(text, isError = false, opts = {}) {
  const node = $('statusBanner');
  banner.scope = opts.scope || currentScope();
  banner.cause = opts.cause || '';
  node.textContent = text;
  node.className = 'banner ' + (isError ? 'bad' : 'ok');
  node.dataset.scope = banner.scope;
  node.hidden = false;
  showToast(text, isError);
}

export function showError(err, opts = {}) {
  const message = err && err.message ? err.message : String(err);
  const cause = opts.cause || (err && err.status === 401 ? 'auth' : '');
  showMessage(message, true, { ...opts, cause });
}

export function hideBanner() {
  const node = $('statusBanner');
  node.hidden = true;
  node.textContent = '';
  banner.scope = '';
  banner.cause = '';
  for (const t of document.querySelectorAll('#toasts .toast')) t.remove();
}

// clearMessages hides the banner when it belongs to the given cause, or to a
// scope other than the one now on screen.
export function clearMessages({ cause = '', leaving = false } = {}) {
  if ($('statusBanner').hidden) return;
  if (cause && banner.cause === cause) return hideBanner();
  if (leaving && banner.scope && banner.scope !== 'shell' && banner.scope !== currentScope()) hideBanner();
}

// Notices are shown one at a time, where they cover no button or field:
// at the bottom right, else the top right, else not at all (the banner
// still holds the text).
export function showToast(text, isError) {
  const box = $('toasts');
  box.replaceChildren(el('div', { class: 'toast' + (isError ? ' bad' : ''), text }));
  placeToasts();
  const toast = box.firstChild;
  setTimeout(() => toast.remove(), isError ? 6500 : 4000);
}

function overlapsControl(rect) {
  for (const c of document.querySelectorAll('button, input, select, textarea, a[href], video')) {
    if (c.closest('#toasts')) continue;
    const r = c.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    if (r.left < rect.right && r.right > rect.left && r.top < rect.bottom && r.bottom > rect.top) return true;
  }
  return false;
}

export function placeToasts() {
  const box = $('toasts');
  if (!box.firstChild) return;
  box.hidden = false;
  for (const where of ['bottom', 'top']) {
    box.dataset.place = where;
    if (!overlapsControl(box.getBoundingClientRect())) return;
  }
  box.hidden = true;
}

// withBusy disables a button (showing a busy label) while a request runs.
export async function withBusy(button, busyLabel, work) {
  const saved = button ? [...button.childNodes] : [];
  if (button) {
    button.disabled = true;
    if (busyLabel) button.textContent = busyLabel;
  }
  try {
    return await work();
  } finally {
    if (button && !shell.stopped) {
      button.replaceChildren(...saved);
      button.disabled = false;
    }
  }
}

// ---- theme -----------------------------------------------------------------

const themeListeners = [];

export function onThemeChange(fn) { themeListeners.push(fn); }

export function applyTheme(theme) {
  const light = theme === 'light';
  if (light) document.documentElement.setAttribute('data-theme', 'light');
  else document.documentElement.removeAttribute('data-theme');
  $('themeBtn').textContent = light ? 'Dark Mode' : 'Light Mode';
  for (const fn of themeListeners) fn();
}

export function toggleTheme() {
  const next = document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light';
  try { localStorage.setItem('kv_theme', next); } catch (e) { /* storage may be off */ }
  applyTheme(next);
}

export function savedTheme() {
  try { return localStorage.getItem('kv_theme') || 'dark'; } catch (e) { return 'dark'; }
}

// ---- views -----------------------------------------------------------------
// Each view registers { show(), envChanged() }; the frame calls them.

const views = {};

export function registerView(name, hooksOfView) { views[name] = hooksOfView; }

export function showView(name) {
  shell.view = name;
  for (const view of ['wizard', 'packages', 'setups']) $('view-' + view).hidden = view !== name;
  for (const tab of document.querySelectorAll('#tabs .tab')) tab.classList.toggle('active', tab.dataset.view === name);
  clearMessages({ leaving: true });
  if (views[name] && views[name].show) views[name].show();
}

const envListeners = [];

// onEnvChange registers a part of the page that is not a view but shows
// something of the active environment.
export function onEnvChange(fn) { envListeners.push(fn); }

export async function notifyEnvChanged() {
  await Promise.all([...Object.values(views).map((v) => (v.envChanged ? v.envChanged() : null)), ...envListeners.map((fn) => fn())]);
}

// ---- stopped states --------------------------------------------------------

const stopListeners = [];

export function onStopped(fn) { stopListeners.push(fn); }

export function enterNewerSessionState() {
  enterStoppedState('Newer stewdesk Session Detected',
    'This tab belongs to an older session. Close this tab and use the new tab, or click Switch to New Session below.',
    '[Old Tab] stewdesk Studio', true);
}

export function enterStoppedState(title, message, tabTitle, offerReload) {
  if (shell.stopped) return;
  shell.stopped = true;
  for (const fn of stopListeners) fn();
  document.body.classList.add('stopped');
  $('stoppedTitle').textContent = title;
  $('stoppedMessage').textContent = message;
  $('stoppedReload').hidden = !offerReload;
  $('stoppedOverlay').hidden = false;
  document.title = tabTitle;
  const overlay = $('stoppedOverlay');
  for (const node of document.querySelectorAll('button, input, select, textarea')) {
    if (!overlay.contains(node)) node.disabled = true;
  }
}

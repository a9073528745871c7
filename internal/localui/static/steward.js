// Steward checks in the Studio: the evidence-profile selector, the checklist
// of the planned shots in the wizard (with its one-click fixes), a saved
// package's checklist with its export and form text, and the confirmation
// before a package that fails a check is submitted. Self-contained: its own
// request wrapper and DOM helper, so that any view can import it.
'use strict';

const PROFILE_EVENT = 'stewdesk-steward-profile';

function token() {
  const meta = document.querySelector('meta[name="kv-csrf"]');
  return meta ? meta.content : '';
}

class StewardError extends Error {}

// request sends one call to the Studio with the page token and gives the
// Response; a failed answer throws with the server's message.
async function request(method, path, body) {
  const opts = { method, headers: { 'X-KV-CSRF': token() } };
  if (body !== undefined) {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, opts);
  } catch (e) {
    throw new StewardError(e.message || 'network error');
  }
  if (!res.ok) {
    let message = 'HTTP ' + res.status;
    try {
      const data = await res.json();
      if (data && typeof data.error === 'string') message = data.error;
    } catch (e) { /* not JSON */ }
    throw new StewardError(message);
  }
  return res;
}

async function requestJSON(method, path, body) {
  const data = await (await request(method, path, body)).json();
  return data && typeof data === 'object' ? data : {};
}

// el builds an element; text children are set as text, never as markup.
function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key.startsWith('on') && typeof value === 'function') node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function packagePath(packageId, what) {
  return '/api/steward/packages/' + encodeURIComponent(packageId) + '/' + what;
}

const STATUS_TEXT = { pass: 'PASS', warn: 'WARN', fail: 'FAIL' };

function checkRow(check, actionButton) {
  const status = STATUS_TEXT[check.status] ? check.status : 'fail';
  return el('li', { class: 'steward-check ' + status, 'data-id': check.id, 'data-status': status },
    el('span', { class: 'pill steward-status ' + (status === 'pass' ? 'ok' : status === 'warn' ? 'warn' : 'bad') }, STATUS_TEXT[status]),
    ' ', el('strong', {}, check.id), ': ', check.message,
    check.fix ? el('div', { class: 'dim steward-fix' }, 'Fix: ', check.fix) : null,
    actionButton || null);
}

function summaryLine(report) {
  const failed = (report.checks || []).filter((c) => c.status === 'fail').length;
  const warned = (report.checks || []).filter((c) => c.status === 'warn').length;
  let text = 'Steward-ready (profile ' + report.profile + '): ';
  if (failed) text += failed + ' check' + (failed === 1 ? '' : 's') + ' failed';
  else text += 'all checks passed';
  if (warned) text += ', ' + warned + ' warning' + (warned === 1 ? '' : 's');
  return el('p', { class: 'steward-summary ' + (failed ? 'bad-text' : 'ok-text'), 'data-ok': String(!failed) }, text);
}

// ---- profile selector -------------------------------------------------------

// mountProfileSelector draws the evidence-profile selector; a change is
// remembered for the active environment and redraws every checklist.
export function mountProfileSelector(container) {
  if (!container) return;
  const select = el('select', { class: 'steward-profile-select', 'aria-label': 'Evidence profile' });
  const note = el('span', { class: 'dim steward-profile-note' });
  container.replaceChildren(el('label', { class: 'steward-profile' }, 'Steward profile ', select), ' ', note);

  function draw(data) {
    const profiles = Array.isArray(data.profiles) ? data.profiles : [];
    select.replaceChildren(...profiles.map((p) => el('option', { value: p.name },
      p.name + ' — ' + p.context_before_s + ' s / ' + p.context_after_s + ' s'
      + (p.deadline_hours ? ', ' + p.deadline_hours + ' h deadline' : ''))));
    select.value = data.selected || 'standard';
    note.textContent = data.error ? 'evidence_profiles.json: ' + data.error : '';
    note.className = data.error ? 'bad-text steward-profile-note' : 'dim steward-profile-note';
  }

  select.addEventListener('change', async () => {
    try {
      draw(await requestJSON('POST', '/api/steward/profile', { name: select.value }));
      document.dispatchEvent(new CustomEvent(PROFILE_EVENT, { detail: select.value }));
    } catch (err) {
      note.textContent = err.message;
      note.className = 'bad-text steward-profile-note';
    }
  });
  requestJSON('GET', '/api/steward/profiles').then(draw).catch((err) => { note.textContent = err.message; });
}

// ---- the wizard's checklist -------------------------------------------------

// mountPlanChecklist draws the checklist of the planned shots; the wizard
// calls refresh with every /api/plan answer. One-click fixes go through
// wizard.widenWindow(start, peak, end) and wizard.tickAngle(shotName).
export function mountPlanChecklist(container, wizard) {
  let lastPlan = null;
  let gen = 0;
  const box = el('div', { class: 'steward-checklist', 'aria-live': 'polite' });
  if (container) container.replaceChildren(el('h3', {}, 'Is this protest steward-ready?'), box);

  function actionButton(check) {
    const a = check.action;
    if (!a || !wizard) return null;
    if (a.kind === 'widen') {
      const seconds = ((a.end_frame - a.start_frame) / 60).toFixed(1);
      return el('button', {
        type: 'button', class: 'steward-action', 'data-action': 'widen',
        onclick: () => wizard.widenWindow(a.start_frame, a.peak_frame, a.end_frame),
      }, 'Widen the window to ' + seconds + ' s');
    }
    if (a.kind === 'tick') {
      return el('button', {
        type: 'button', class: 'steward-action', 'data-action': 'tick',
        onclick: () => wizard.tickAngle(a.shot),
      }, 'Tick this angle');
    }
    return null;
  }

  async function refresh(planResponse) {
    lastPlan = planResponse || null;
    const mine = ++gen;
    if (!lastPlan || !lastPlan.shot_list) {
      box.replaceChildren();
      return;
    }
    try {
      const report = await requestJSON('POST', '/api/steward/plan-check', {
        shot_list: lastPlan.shot_list, audit: { duration_sec: (lastPlan.audit || {}).duration_sec || 0 },
      });
      if (mine !== gen) return;
      box.replaceChildren(summaryLine(report),
        el('ul', { class: 'steward-list' }, (report.checks || []).map((c) => checkRow(c, c.status === 'pass' ? null : actionButton(c)))));
    } catch (err) {
      if (mine !== gen) return;
      box.replaceChildren(el('p', { class: 'bad-text' }, 'Steward check unavailable: ' + err.message));
    }
  }

  document.addEventListener(PROFILE_EVENT, () => { if (lastPlan) refresh(lastPlan); });
  return { refresh };
}

// ---- a saved package --------------------------------------------------------

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    const area = el('textarea', { class: 'steward-copy-area', readonly: true });
    area.value = text;
    document.body.append(area);
    area.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch (e2) { ok = false; }
    area.remove();
    return ok;
  }
}

// mountPackageChecklist draws the package's checklist with "Export for a
// league form" (downloads the archive) and "Copy form text".
export function mountPackageChecklist(container, packageId) {
  if (!container) return;
  container.dataset.stewardPackage = packageId;
  const box = el('div', { class: 'steward-checklist', 'aria-live': 'polite' });
  const status = el('span', { class: 'dim steward-export-status' });
  const exportBtn = el('button', { type: 'button', class: 'steward-export' }, 'Export for a league form');
  const copyBtn = el('button', { type: 'button', class: 'steward-copy' }, 'Copy form text');
  const formText = el('textarea', { class: 'steward-form-text', readonly: true, rows: '10', hidden: true, 'aria-label': 'Form text' });
  container.replaceChildren(el('h3', {}, 'Is this protest steward-ready?'), box,
    el('div', { class: 'row' }, exportBtn, copyBtn, status), formText);

  async function load() {
    try {
      const report = await requestJSON('GET', packagePath(packageId, 'check'));
      box.replaceChildren(summaryLine(report), el('ul', { class: 'steward-list' }, (report.checks || []).map((c) => checkRow(c))));
    } catch (err) {
      box.replaceChildren(el('p', { class: 'bad-text' }, 'Steward check unavailable: ' + err.message));
    }
  }

  exportBtn.addEventListener('click', async () => {
    exportBtn.disabled = true;
    status.textContent = 'Writing the archive...';
    try {
      const res = await request('GET', packagePath(packageId, 'export'));
      const blob = await res.blob();
      const url = URL.createObjectURL(blob);
      const link = el('a', { href: url, download: packageId + '-steward.zip', hidden: true });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      status.textContent = 'Saved ' + packageId + '-steward.zip (' + Math.round(blob.size / 1024) + ' KB).';
    } catch (err) {
      status.textContent = 'Export failed: ' + err.message;
    } finally {
      exportBtn.disabled = false;
    }
  });

  copyBtn.addEventListener('click', async () => {
    try {
      const data = await requestJSON('GET', packagePath(packageId, 'form-text'));
      formText.value = data.text || '';
      formText.hidden = false;
      status.textContent = (await copyText(formText.value)) ? 'Form text copied.' : 'Select the text below and copy it.';
    } catch (err) {
      status.textContent = 'Form text unavailable: ' + err.message;
    }
  });

  const onProfile = () => {
    if (container.dataset.stewardPackage !== packageId) {
      document.removeEventListener(PROFILE_EVENT, onProfile);
      return;
    }
    load();
  };
  document.addEventListener(PROFILE_EVENT, onProfile);
  load();
}

// confirmSubmitIfChecksFail asks before a package that fails a steward
// check is submitted; true when submitting may go on. It never blocks:
// when the check cannot be run, submitting goes on.
export async function confirmSubmitIfChecksFail(packageId) {
  let report;
  try {
    report = await requestJSON('GET', packagePath(packageId, 'check'));
  } catch (err) {
    return true;
  }
  const failed = (report.checks || []).filter((c) => c.status === 'fail');
  if (!failed.length) return true;
  const lines = failed.map((c) => '- ' + c.id + ': ' + c.message);
  return window.confirm('This package fails ' + failed.length + ' steward check' + (failed.length === 1 ? '' : 's')
    + ' (profile ' + report.profile + '):\n' + lines.join('\n') + '\n\nSubmit anyway?');
}

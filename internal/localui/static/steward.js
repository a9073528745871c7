// Steward checks in the Studio: the evidence-profile selector, the checklist
// of the planned shots in the wizard (with its one-click fixes), a saved
// package's checklist with its export and form text, and the confirmation
// before a package that fails a check is submitted. Requests, elements and
// messages go through the page frame (studio.js); a message belongs to the
// step or view its control is in.
import {
  el, fill, api, apiBlob, clipSeconds, formatBytes, showMessage, showError, clearMessages, onEnvChange, withBusy,
} from './studio.js';

// Everything drawn for the chosen profile redraws when the choice changes.
const profileListeners = new Set();

function profileChanged() { for (const fn of profileListeners) fn(); }

// The selector says when evidence_profiles.json cannot be read. A check
// answers from the same file, so when a check's answer and the selector
// disagree about it (the file was mended, or broken), the selector reads
// the profiles again.
const selector = { failed: false, reload: () => {} };

function profilesRead(ok) { if (selector.failed === ok) selector.reload(); }

function packagePath(packageId, what) {
  return '/api/steward/packages/' + encodeURIComponent(packageId) + '/' + what;
}

const STATUS_TEXT = { pass: 'PASS', warn: 'WARN', fail: 'FAIL' };
const STATUS_PILL = { pass: 'ok', warn: 'warn', fail: 'bad' };

function checkRow(check, actionButton) {
  const status = STATUS_TEXT[check.status] ? check.status : 'fail';
  return el('li', { class: 'steward-check ' + status, 'data-id': check.id, 'data-status': status },
    el('span', { class: 'pill steward-status ' + STATUS_PILL[status], text: STATUS_TEXT[status] }),
    ' ', el('strong', { text: check.id }), ': ', check.message,
    check.fix ? el('div', { class: 'dim steward-fix' }, 'Fix: ', check.fix) : null,
    actionButton || null);
}

function plural(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }

function failedChecks(report) { return (report.checks || []).filter((c) => c.status === 'fail'); }

function summaryLine(report) {
  const failed = failedChecks(report).length;
  const warned = (report.checks || []).filter((c) => c.status === 'warn').length;
  const text = 'Steward-ready (profile ' + report.profile + '): ' + (failed ? plural(failed, 'check') + ' failed' : 'all checks passed')
    + (warned ? ', ' + plural(warned, 'warning') : '');
  return el('p', { class: 'steward-summary ' + (failed ? 'bad-text' : 'ok-text'), 'data-ok': String(!failed), tabindex: -1, text });
}

// drawReport fills a checklist box with a report; actionFor gives the
// button of a check that is not passed, if any; checks that share one fix
// (a window that gives both sides their context) show its button once.
function drawReport(box, report, actionFor) {
  const drawn = new Set();
  const button = (c) => {
    const key = JSON.stringify(c.action || null);
    if (c.status === 'pass' || !actionFor || drawn.has(key)) return null;
    drawn.add(key);
    return actionFor(c);
  };
  fill(box, summaryLine(report), el('ul', { class: 'steward-list' }, (report.checks || []).map((c) => checkRow(c, button(c)))));
}

function drawUnavailable(box, err) {
  fill(box, el('p', { class: 'bad-text', text: 'Steward check unavailable: ' + err.message }));
}

// Draws the report that request() answers into box, or why there is
// none, and tells the selector whether the profiles could be read. An
// answer that comes once isCurrent() is false (a newer request started)
// draws nothing.
async function showReport(box, request, actionFor, isCurrent) {
  try {
    const report = await request();
    if (!isCurrent()) return;
    drawReport(box, report, actionFor);
    profilesRead(true);
  } catch (err) {
    if (!isCurrent()) return;
    drawUnavailable(box, err);
    profilesRead(false);
  }
}

// ---- profile selector -------------------------------------------------------

// mountProfileSelector draws the evidence-profile selector. The choice is
// remembered for the active environment, so the selector reads it again
// when the environment changes; a change redraws every checklist.
export function mountProfileSelector(container) {
  if (!container) return;
  const select = el('select', { class: 'steward-profile-select', 'aria-label': 'Evidence profile' });
  const note = el('span', { class: 'steward-profile-note bad-text' });
  fill(container, el('label', { class: 'steward-profile' }, 'Steward profile ', select), ' ', note);

  function draw(data) {
    const profiles = Array.isArray(data.profiles) ? data.profiles : [];
    fill(select, profiles.map((p) => el('option', {
      value: p.name,
      text: p.name + ' — ' + p.context_before_s + ' s / ' + p.context_after_s + ' s' + (p.deadline_hours ? ', ' + p.deadline_hours + ' h deadline' : ''),
    })));
    select.value = data.selected || 'standard';
    note.textContent = data.error || '';
    selector.failed = !!data.error;
  }

  async function load() {
    try {
      draw(await api('GET', '/api/steward/profiles'));
    } catch (err) {
      note.textContent = 'Steward profiles unavailable: ' + err.message;
      selector.failed = true;
    }
  }

  select.addEventListener('change', async () => {
    try {
      draw(await api('POST', '/api/steward/profile', { name: select.value }));
      clearMessages({ cause: 'steward-profile' });
      profileChanged();
    } catch (err) {
      showError(err, { scope: 'wizard:4', cause: 'steward-profile' });
      load();
    }
  });
  selector.reload = load;
  onEnvChange(async () => {
    await load();
    profileChanged();
  });
  load();
}

// ---- the wizard's checklist -------------------------------------------------

// mountPlanChecklist draws the checklist of the planned shots; the wizard
// calls refresh with every /api/plan answer. One-click fixes go through
// wizard.widenWindow(start, peak, end) and wizard.tickAngle(shotName); as
// the list is drawn again, the focus goes to its summary so that a keyboard
// user who pressed a fix is not left nowhere.
export function mountPlanChecklist(container, wizard) {
  let lastPlan = null;
  let gen = 0;
  let focusSummary = false;
  const box = el('div', { class: 'steward-checklist', 'aria-live': 'polite' });
  if (container) fill(container, el('h3', { text: 'Is this protest steward-ready?' }), box);

  function fixed(action) {
    return () => {
      focusSummary = true;
      action();
    };
  }

  function actionButton(check) {
    const a = check.action;
    if (!a || !wizard) return null;
    if (a.kind === 'widen') {
      return el('button', {
        type: 'button', class: 'steward-action', 'data-action': 'widen',
        onclick: fixed(() => wizard.widenWindow(a.start_frame, a.peak_frame, a.end_frame)),
      }, 'Widen the window to ' + clipSeconds(a.start_frame, a.end_frame).toFixed(1) + ' s');
    }
    if (a.kind === 'tick') {
      return el('button', {
        type: 'button', class: 'steward-action', 'data-action': 'tick', onclick: fixed(() => wizard.tickAngle(a.shot)),
      }, 'Tick this angle');
    }
    return null;
  }

  async function refresh(planResponse) {
    lastPlan = planResponse || null;
    const mine = ++gen;
    if (!lastPlan || !lastPlan.shot_list) {
      fill(box);
      return;
    }
    await showReport(box, () => api('POST', '/api/steward/plan-check', {
      shot_list: lastPlan.shot_list, audit: { duration_sec: (lastPlan.audit || {}).duration_sec || 0 },
    }), actionButton, () => mine === gen);
    if (mine !== gen) return;
    if (focusSummary && box.firstChild) box.firstChild.focus();
    focusSummary = false;
  }

  profileListeners.add(() => { if (lastPlan) refresh(lastPlan); });
  return { refresh };
}

// ---- a saved package --------------------------------------------------------

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    const area = el('textarea', { class: 'steward-copy-area', readOnly: true, value: text });
    document.body.append(area);
    area.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch (e2) { ok = false; }
    area.remove();
    return ok;
  }
}

function saveBlob(blob, filename) {
  const url = URL.createObjectURL(blob);
  const link = el('a', { href: url, download: filename, hidden: true });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The package whose checklist is on screen; one at a time, so a profile
// change reloads only the one shown.
let shownPackage = { id: '', load: () => {} };
profileListeners.add(() => shownPackage.load());

// mountPackageChecklist draws the package's checklist with "Export for a
// league form" (downloads the archive) and "Copy form text". Their results
// are messages of Saved Packages; those of another package go when this one
// is shown.
export function mountPackageChecklist(container, packageId) {
  if (!container) return;
  if (shownPackage.id !== packageId) {
    clearMessages({ cause: 'steward-export' });
    clearMessages({ cause: 'steward-form' });
  }
  const box = el('div', { class: 'steward-checklist', 'aria-live': 'polite' });
  const exportBtn = el('button', { type: 'button', class: 'steward-export', text: 'Export for a league form' });
  const copyBtn = el('button', { type: 'button', class: 'steward-copy', text: 'Copy form text' });
  const formText = el('textarea', { class: 'steward-form-text', readOnly: true, rows: 10, hidden: true, 'aria-label': 'Form text' });
  fill(container, el('h3', { text: 'Is this protest steward-ready?' }), box, el('div', { class: 'row' }, exportBtn, copyBtn), formText);

  let gen = 0;
  async function load() {
    const mine = ++gen;
    await showReport(box, () => api('GET', packagePath(packageId, 'check')), null, () => mine === gen);
  }

  // The button is disabled while the archive is written, which takes the
  // focus from it; a keyboard user gets it back when the button is free.
  exportBtn.addEventListener('click', async () => {
    const filename = packageId + '-steward.zip';
    const focused = document.activeElement === exportBtn;
    await withBusy(exportBtn, 'Writing the archive...', async () => {
      try {
        const blob = await apiBlob('GET', packagePath(packageId, 'export'));
        saveBlob(blob, filename);
        showMessage('Saved ' + filename + ' (' + formatBytes(blob.size) + ').', false, { scope: 'packages', cause: 'steward-export' });
      } catch (err) {
        showMessage('Export failed: ' + err.message, true, { scope: 'packages', cause: 'steward-export' });
      }
    });
    if (focused && exportBtn.isConnected && (!document.activeElement || document.activeElement === document.body)) exportBtn.focus();
  });

  copyBtn.addEventListener('click', async () => {
    try {
      const data = await api('GET', packagePath(packageId, 'form-text'));
      formText.value = data.text || '';
      formText.hidden = false;
      const copied = await copyText(formText.value);
      showMessage(copied ? 'Form text copied.' : 'Select the form text below and copy it.', false, { scope: 'packages', cause: 'steward-form' });
      if (!copied) formText.select();
    } catch (err) {
      showMessage('Form text unavailable: ' + err.message, true, { scope: 'packages', cause: 'steward-form' });
    }
  });

  shownPackage = { id: packageId, load };
  load();
}

// confirmSubmitIfChecksFail asks before a package that fails a steward
// check is submitted; true when submitting may go on. It never blocks:
// when the check cannot be run, submitting goes on.
export async function confirmSubmitIfChecksFail(packageId) {
  let report;
  try {
    report = await api('GET', packagePath(packageId, 'check'));
  } catch (err) {
    return true;
  }
  const failed = failedChecks(report);
  if (!failed.length) return true;
  const lines = failed.map((c) => '- ' + c.id + ': ' + c.message);
  return window.confirm('This package fails ' + plural(failed.length, 'steward check') + ' (profile ' + report.profile + '):\n'
    + lines.join('\n') + '\n\nSubmit anyway?');
}

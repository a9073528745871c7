// The Saved Packages view: the package list, clips and snapshots, the size
// check, the AI first-run check, submission with progress and deletion.
// Restoring a package into the wizard is in restore.js.
import {
  $, el, fill, api, shell, formatBytes, formatLocalDateTime, spaced, mb, showMessage, showError, withBusy, registerView,
  clearMessages, onItemChosen,
} from './studio.js';
import { auth, loadAuthStatus, openSigninPanel, onAuthChange, signedIn } from './signin.js';
import { drawDossier } from './dossier_view.js';
import { mountPackageChecklist, confirmSubmitIfChecksFail } from './steward.js';
import { restorePackageIntoWizard } from './restore.js';

const SUBMIT_POLL_MS = 350;

const pv = {
  list: [], sizes: {}, pkg: null, files: [], sizeSummary: null, snapshots: [], activeSnapIdx: -1, stageMode: 'video',
  clips: [], activeClip: -1, submitting: false, submittingPkgId: '', submitPollTimer: 0, pkgLoadGen: 0, stewardUrls: {},
};

function packageFileUrl(id, rel) {
  return '/api/packages/' + encodeURIComponent(id) + '/files/' + String(rel).split('/').map(encodeURIComponent).join('/');
}

export async function loadPackages() {
  const r = await api('GET', '/api/packages');
  pv.list = r.packages || [];
  pv.sizes = r.package_sizes || {};
  drawPackageList();
}

// packageWhen shows when a package was made, and when it was submitted.
function packageWhen(p) {
  const made = 'Made ' + formatLocalDateTime(p.created_at);
  if (p.status === 'submitted') return made + ' · Submitted' + (p.submitted_at ? ' ' + formatLocalDateTime(p.submitted_at) : '');
  return made + ' · Not submitted';
}

function drawPackageList() {
  $('pkgCount').textContent = String(pv.list.length);
  const list = $('packageList');
  if (!pv.list.length) {
    fill(list, el('li', { class: 'dim', text: 'None yet.' }));
    return;
  }
  const openId = pv.pkg && pv.pkg.id;
  fill(list, pv.list.map((p) => {
    const size = pv.sizes[p.id];
    return el('li', { 'data-id': p.id, class: p.id === openId ? 'active' : '', tabindex: 0, role: 'button' },
      el('strong', { text: p.id + ' · ' + p.violation_type }),
      el('div', { class: 'dim' }, (p.track_layout || '') + ' · Car #' + (p.accused_car_number || '?') + ' · ' + p.status,
        size ? ' · ' + formatBytes(size.total_upload_bytes) : '', size && size.has_oversize ? [' ', el('span', { class: 'pill bad', text: 'TOO LARGE' })] : null),
      el('div', { class: 'when ' + (p.status === 'submitted' ? 'ok-text' : 'dim'), text: packageWhen(p) }));
  }));
}

// openPackage shows one package; an answer for an older open is ignored.
export async function openPackage(id) {
  const gen = ++pv.pkgLoadGen;
  let r;
  try {
    r = await api('GET', '/api/packages/' + encodeURIComponent(id));
  } catch (err) {
    if (gen === pv.pkgLoadGen) showError(err);
    return;
  }
  if (gen !== pv.pkgLoadGen) return;
  pv.pkg = r.package || { id };
  if (!pv.pkg.id) pv.pkg.id = id;
  pv.files = r.files || [];
  pv.sizeSummary = r.size_summary || null;
  $('pkgEmpty').hidden = true;
  $('pkgDetail').hidden = false;
  $('submitProgress').hidden = !(pv.submitting && pv.submittingPkgId === id);
  drawDossier('pkgDossier', r.dossier_md || '');
  drawPrecheckCard(r.ai_precheck);
  drawPackageHeader();
  drawSizeBar();
  drawPackageActions();
  drawClipTabs();
  drawSnapshotRail();
  drawPackageList();
  mountPackageChecklist($('stewardPackageChecklist'), pv.pkg.id);
}

function hasRemoteDraft() { return !!(pv.pkg && pv.pkg.remote_protest_id); }

function isSubmitted() { return !!(pv.pkg && pv.pkg.status === 'submitted'); }

function drawPackageHeader() {
  const p = pv.pkg;
  $('pkgTitle').textContent = p.id + ' · ' + spaced(p.violation_type || '');
  const steward = pv.stewardUrls[p.id];
  fill('pkgPills', el('span', { class: 'pill', text: p.track_layout || '' }), ' ',
    el('span', { class: 'pill', text: 'Accused Car #' + (p.accused_car_number || '?') + (p.accused_name ? ' — ' + p.accused_name : '') }), ' ',
    el('span', { class: 'pill', text: 'Made ' + formatLocalDateTime(p.created_at) }),
    isSubmitted() ? [' ', el('span', { class: 'pill ok', text: p.remote_protest_id ? 'Submitted (' + p.remote_protest_id + ')' : 'Submitted' })] : null,
    isSubmitted() && steward ? [' ', el('a', { href: steward, target: '_blank', rel: 'noopener noreferrer', text: 'Open on the stewards\' site' })] : null,
    p.description ? [' ', el('span', { class: 'dim', text: p.description })] : null);
}

// drawPackageActions sets the action buttons. Before sign-in the primary
// action is the sign-in; the submit button opens it.
export function drawPackageActions() {
  if (shell.stopped || !pv.pkg) return; // the stopped page keeps every control disabled
  const busy = pv.submitting;
  const submit = $('submitBtn');
  const ok = signedIn();
  submit.classList.toggle('primary', ok && !isSubmitted());
  $('verifyBtn').classList.toggle('primary', !ok);
  if (isSubmitted()) {
    submit.textContent = '✓ Submitted';
    submit.disabled = true;
  } else if (!ok) {
    submit.textContent = 'Sign In to Submit';
    submit.disabled = busy;
  } else {
    submit.textContent = busy && pv.submittingPkgId === pv.pkg.id ? 'Submitting...' : 'Submit Completed Protest Package';
    submit.disabled = busy;
  }
  $('precheckBtn').disabled = busy;
  $('deleteBtn').disabled = busy;
}

// ---- clips and snapshots ---------------------------------------------------

function sizeOfFile(rel) {
  const files = (pv.sizeSummary && pv.sizeSummary.files) || [];
  const f = files.find((x) => x.path === rel);
  return f ? f.size_bytes : null;
}

function drawClipTabs() {
  pv.clips = pv.files.filter((f) => /\.mp4$/i.test(f));
  pv.activeClip = -1;
  fill('angleTabs', pv.clips.map((f, i) => {
    const size = sizeOfFile(f);
    const label = f.replace(/^clips\//, '').replace(/\.mp4$/i, '') + (size != null ? ' (' + formatBytes(size) + ')' : '');
    return el('button', { type: 'button', class: 'chip', 'data-clip': i, text: label });
  }));
  showVideoStage();
  if (pv.clips.length) playClip(0);
  else $('pkgVideo').removeAttribute('src');
}

// playClip switches the video, keeping the position when the clip is long enough.
function playClip(index) {
  const video = $('pkgVideo');
  const keep = pv.activeClip >= 0 ? video.currentTime : 0;
  pv.activeClip = index;
  for (const b of document.querySelectorAll('#angleTabs .chip')) b.classList.toggle('active', Number(b.dataset.clip) === index);
  video.src = packageFileUrl(pv.pkg.id, pv.clips[index]);
  video.addEventListener('loadedmetadata', () => {
    if (keep && video.duration > keep) video.currentTime = keep;
    video.play().catch(() => {});
  }, { once: true });
  showVideoStage();
}

function drawSnapshotRail() {
  pv.snapshots = pv.files.filter((f) => /\.(png|jpe?g)$/i.test(f));
  pv.activeSnapIdx = -1;
  $('snapCount').textContent = 'Snapshots (' + pv.snapshots.length + ')';
  fill('snapRail', pv.snapshots.length ? pv.snapshots.map((f, i) => el('button', { type: 'button', class: 'thumb', 'data-snap': i },
    el('img', { loading: 'lazy', src: packageFileUrl(pv.pkg.id, f), alt: '' }), f.split('/').pop()))
    : el('p', { class: 'dim', text: 'No snapshots in package.' }));
}

function showSnapshot(index) {
  const n = pv.snapshots.length;
  if (!n) return;
  pv.activeSnapIdx = ((index % n) + n) % n;
  pv.stageMode = 'snapshot';
  const url = packageFileUrl(pv.pkg.id, pv.snapshots[pv.activeSnapIdx]);
  $('pkgVideo').pause();
  $('pkgVideo').hidden = true;
  $('snapStage').hidden = false;
  $('snapImage').src = url;
  $('snapRaw').href = url;
  $('snapPos').textContent = (pv.activeSnapIdx + 1) + ' / ' + n;
  for (const b of document.querySelectorAll('#snapRail .thumb')) b.classList.toggle('active', Number(b.dataset.snap) === pv.activeSnapIdx);
}

function showVideoStage() {
  pv.stageMode = 'video';
  $('snapStage').hidden = true;
  $('pkgVideo').hidden = false;
  for (const b of document.querySelectorAll('#snapRail .thumb')) b.classList.remove('active');
}

function onSnapshotKey(event) {
  if (pv.stageMode !== 'snapshot' || $('view-packages').hidden) return;
  const tag = (document.activeElement && document.activeElement.tagName) || '';
  if (['INPUT', 'TEXTAREA', 'SELECT'].includes(tag)) return;
  if (event.key === 'ArrowLeft') showSnapshot(pv.activeSnapIdx - 1);
  else if (event.key === 'ArrowRight') showSnapshot(pv.activeSnapIdx + 1);
  else if (event.key === 'Escape') showVideoStage();
  else return;
  event.preventDefault();
}

// ---- size check ------------------------------------------------------------

function remainingQuota() {
  const q = signedIn() ? auth.status.quotas : null;
  if (!q || q.max_upload_bytes == null) return null;
  return { remaining: Math.max(0, q.max_upload_bytes - (q.used_upload_bytes || 0)), max: q.max_upload_bytes };
}

function drawSizeBar() {
  const box = $('sizeBar');
  const s = pv.sizeSummary;
  if (!s) {
    fill(box, el('span', { class: 'dim', text: 'Size check unavailable for this package.' }));
    return;
  }
  const limit = shell.singleFileLimitBytes;
  const quota = remainingQuota();
  const quotaApplies = quota && !isSubmitted() && !hasRemoteDraft();
  const oversize = s.oversize_files || [];
  let verdict = ['ok', 'Size OK'];
  if (oversize.length || (quotaApplies && s.total_upload_bytes > quota.remaining)) verdict = ['bad', 'Too Large'];
  else if (quotaApplies && s.total_upload_bytes > 0.75 * quota.remaining) verdict = ['warn', 'Near Quota'];
  const files = s.files || [];
  fill(box, el('span', { class: 'pill ' + verdict[0], text: verdict[1] }),
    ' Total upload: ' + formatBytes(s.total_upload_bytes) + ' · clips ' + formatBytes(s.clips_bytes) + ' · mashup ' + formatBytes(s.mashup_bytes)
    + ' · snapshots ' + formatBytes(s.screenshots_bytes)
    + (quota ? ' · remaining quota ' + formatBytes(quota.remaining) + ' of ' + formatBytes(quota.max) : '')
    + (hasRemoteDraft() ? ' (remote draft exists — resume skips matching media)' : ''),
    oversize.length ? el('div', { class: 'bad-text', text: 'Single-file ' + mb(limit) + ' MB limit exceeded by: '
      + oversize.map((f) => f.path + ' (' + formatBytes(f.size_bytes) + ')').join(', ') + '. Re-render this package to compress video & JPEG keyframes.' }) : null,
    quotaApplies && s.total_upload_bytes > quota.remaining ? el('div', { class: 'bad-text', text: 'Total package size (' + formatBytes(s.total_upload_bytes)
      + ') exceeds remaining upload quota (' + formatBytes(quota.remaining) + '). Re-render compressed clips or ask a Steward for more upload quota.' }) : null,
    el('details', {}, el('summary', { text: 'File breakdown (' + files.length + ' files)' }), el('table', { class: 'table' }, el('tbody', {},
      files.map((f) => el('tr', {}, el('td', { text: f.path }), el('td', { text: f.kind }), el('td', {}, formatBytes(f.size_bytes),
        f.exceeds_single_limit ? [' ', el('span', { class: 'pill bad', text: '> ' + mb(limit) + ' MB' })] : null)))))));
}

// ---- AI first-run check ----------------------------------------------------

function qualityColour(q) {
  if (['complete', 'good', 'excellent'].includes(q)) return 'ok';
  return ['insufficient', 'poor', 'unusable'].includes(q) ? 'bad' : 'warn';
}

function listBlock(title, items) {
  if (!Array.isArray(items) || !items.length) return null;
  return [el('h3', { text: title }), el('ul', {}, items.map((x) => el('li', { text: x })))];
}

function drawPrecheckCard(result) {
  const card = $('precheckCard');
  if (!result || typeof result !== 'object') {
    card.hidden = true;
    return;
  }
  const quality = result.capture_quality || 'unknown';
  const verdict = result.advisory_verdict || 'inconclusive';
  const pct = Math.round((Number(result.confidence) || 0) * 100);
  fill(card, el('div', { class: 'row' }, el('span', { class: 'pill ' + qualityColour(quality), text: 'Capture: ' + spaced(quality) }),
    el('span', { class: 'pill', text: 'Advisory Verdict: ' + spaced(verdict) }), el('span', { class: 'pill', text: 'Confidence: ' + pct + '%' }),
    el('span', { class: 'dim', text: result.model })),
  el('p', {}, el('strong', { text: result.summary })), el('p', { text: result.capture_feedback }),
  listBlock('Key Observations', result.key_observations), listBlock('Suggested Extra Angles', result.recommended_angles),
  el('details', {}, el('summary', { text: 'Raw result' }), el('pre', { class: 'pre', text: JSON.stringify(result, null, 2) })));
  card.hidden = false;
}

async function handleServiceFailure(err) {
  showError(err, { scope: 'packages', cause: err.status === 401 ? 'auth' : '' });
  if (err.status === 401) {
    await loadAuthStatus(false);
    openSigninPanel();
  }
}

async function runPrecheck() {
  const id = pv.pkg.id;
  await withBusy($('precheckBtn'), 'Checking...', async () => {
    try {
      const r = await api('POST', '/api/packages/' + encodeURIComponent(id) + '/precheck', { worker_url: $('workerUrl').value.trim() });
      if (pv.pkg && pv.pkg.id === id) drawPrecheckCard(r);
      await loadAuthStatus(true);
      showMessage('AI First-Run Check: ' + spaced(r.advisory_verdict || 'inconclusive') + ' (' + Math.round((Number(r.confidence) || 0) * 100) + '%)');
    } catch (err) {
      await handleServiceFailure(err);
    }
  });
}

// ---- submission ------------------------------------------------------------

function drawSubmitProgress(p) {
  const box = $('submitProgress');
  box.hidden = false;
  const percent = Math.max(0, Math.min(100, Number(p.percent) || 0));
  box.querySelector('.bar').style.width = percent + '%';
  let text;
  let kind = '';
  if (p.phase === 'error') {
    text = p.message || 'Submission failed.';
    kind = 'bad';
  } else if (p.phase === 'done') {
    text = p.message || 'Submitted.';
    kind = 'ok';
  } else {
    text = p.message || 'Uploading...';
    if (p.total_bytes) text += ' — ' + formatBytes(p.bytes_uploaded) + ' / ' + formatBytes(p.total_bytes);
    if (p.skipped_files) text += ' (' + p.skipped_files + ' resumed)';
  }
  box.querySelector('.label').textContent = percent + '% ' + text;
  box.className = 'progress' + (kind ? ' ' + kind : '');
}

async function pollSubmitProgress(id) {
  if (!pv.submitting || pv.submittingPkgId !== id) return;
  try {
    const p = await api('GET', '/api/packages/' + encodeURIComponent(id) + '/submit-progress');
    if (pv.submitting && pv.pkg && pv.pkg.id === id) drawSubmitProgress(p);
  } catch (err) {
    // The submit answer reports failures; a missed poll is harmless.
  }
}

async function onSubmitClick() {
  if (!signedIn() && !isSubmitted()) return openSigninPanel();
  await submitPackage();
}

async function submitPackage() {
  const pkg = pv.pkg;
  if (isSubmitted()) {
    return showMessage('Package ' + pkg.id + ' is already submitted' + (pkg.remote_protest_id ? ' as ' + pkg.remote_protest_id : '') + '.', true);
  }
  const id = pkg.id;
  if (!(await confirmSubmitIfChecksFail(id))) return;
  pv.submitting = true;
  pv.submittingPkgId = id;
  drawPackageActions();
  drawSubmitProgress({ percent: 2, message: 'Starting upload...' });
  pv.submitPollTimer = setInterval(() => pollSubmitProgress(id), SUBMIT_POLL_MS);
  try {
    const r = await api('POST', '/api/packages/' + encodeURIComponent(id) + '/submit', { worker_url: $('workerUrl').value.trim(), run_ai: true });
    clearInterval(pv.submitPollTimer);
    if (/^https?:\/\//i.test(String(r.steward_url || ''))) pv.stewardUrls[id] = r.steward_url;
    if (pv.pkg && pv.pkg.id === id) {
      pv.pkg = r.package || { ...pv.pkg, status: 'submitted', remote_protest_id: r.remote_protest_id };
      if (r.precheck) drawPrecheckCard(r.precheck);
      drawSubmitProgress({ phase: 'done', percent: 100, message: 'Submitted! Remote ID: ' + r.remote_protest_id });
      drawPackageHeader();
    }
    showMessage('Submitted! Remote ID: ' + r.remote_protest_id + ' (' + r.steward_url + ')');
    await Promise.all([loadPackages(), loadAuthStatus(true)]);
  } catch (err) {
    clearInterval(pv.submitPollTimer);
    if (pv.pkg && pv.pkg.id === id) drawSubmitProgress({ phase: 'error', percent: 100, message: err.message });
    await handleServiceFailure(err);
  } finally {
    clearInterval(pv.submitPollTimer);
    pv.submitting = false;
    pv.submittingPkgId = '';
    if (pv.pkg) drawPackageActions();
    if (pv.pkg) drawSizeBar();
  }
}

// ---- delete ----------------------------------------------------------------

async function deletePackage() {
  if (pv.submitting) return;
  const id = pv.pkg.id;
  if (!window.confirm('Delete local saved package ' + id + ' from disk? (Submitted remote protests on Cloudflare are not affected.)')) return;
  try {
    await api('DELETE', '/api/packages/' + encodeURIComponent(id));
    clearPackageView();
    await loadPackages();
    showMessage('Deleted local package ' + id + '.');
  } catch (err) {
    showError(err);
  }
}

function clearPackageView() {
  pv.pkg = null;
  pv.files = [];
  pv.sizeSummary = null;
  pv.snapshots = [];
  pv.activeSnapIdx = -1;
  $('pkgVideo').pause();
  $('pkgVideo').removeAttribute('src');
  $('pkgDetail').hidden = true;
  $('pkgEmpty').hidden = false;
}

export function wirePackages() {
  onItemChosen($('packageList'), 'li[data-id]', (li) => openPackage(li.dataset.id));
  $('angleTabs').addEventListener('click', (e) => { const b = e.target.closest('button[data-clip]'); if (b) playClip(Number(b.dataset.clip)); });
  $('snapRail').addEventListener('click', (e) => { const b = e.target.closest('button[data-snap]'); if (b) showSnapshot(Number(b.dataset.snap)); });
  $('snapPrev').addEventListener('click', () => showSnapshot(pv.activeSnapIdx - 1));
  $('snapNext').addEventListener('click', () => showSnapshot(pv.activeSnapIdx + 1));
  $('snapBack').addEventListener('click', showVideoStage);
  document.addEventListener('keydown', onSnapshotKey);
  $('precheckBtn').addEventListener('click', runPrecheck);
  $('submitBtn').addEventListener('click', onSubmitClick);
  $('editBtn').addEventListener('click', () => restorePackageIntoWizard(pv.pkg.id));
  $('deleteBtn').addEventListener('click', deletePackage);
  onAuthChange(() => {
    if (!pv.pkg) {
      $('verifyBtn').classList.toggle('primary', true);
      return;
    }
    drawSizeBar();
    drawPackageActions();
  });
  registerView('packages', { show: () => loadPackages().catch((err) => showError(err)), envChanged: () => clearMessages({ leaving: true }) });
}

'use strict';
// The Saved Packages view: the package list, clips and snapshots, the size
// check, the AI first-run check, submission with progress, deletion and
// restoring a package into the wizard.

const pkgView = { list: [], sizes: {}, submitPollTimer: 0, clips: [], activeClip: -1 };

const SINGLE_FILE_LIMIT = 95 * 1024 * 1024;

function packageFileUrl(id, rel) {
  return '/api/packages/' + encodeURIComponent(id) + '/files/' + String(rel).split('/').map(encodeURIComponent).join('/');
}

async function loadPackages() {
  const r = await api('/api/packages');
  pkgView.list = r.packages || [];
  pkgView.sizes = r.package_sizes || {};
  drawPackageList();
}

function drawPackageList() {
  $('pkgCount').textContent = String(pkgView.list.length);
  const list = $('packageList');
  if (!pkgView.list.length) {
    list.innerHTML = '<li class="dim">None yet.</li>';
    return;
  }
  const openId = state.pkg && state.pkg.id;
  list.innerHTML = pkgView.list.map((p) => {
    const size = pkgView.sizes[p.id];
    const sizeText = size ? ' · ' + escapeHtml(formatBytes(size.total_upload_bytes))
      + (size.has_oversize ? ' <span class="pill bad">TOO LARGE</span>' : '') : '';
    return `<li data-id="${escapeHtml(p.id)}" class="${p.id === openId ? 'active' : ''}">
      <strong>${escapeHtml(p.id)} · ${escapeHtml(p.violation_type)}</strong>
      <div class="dim">${escapeHtml(p.track_layout)} · Car #${escapeHtml(p.accused_car_number || '?')} · ${escapeHtml(p.status)}${sizeText}</div></li>`;
  }).join('');
}

function onPackageListClick(event) {
  const li = event.target.closest('li[data-id]');
  if (li) openPackage(li.dataset.id);
}

// openPackage shows one package; an answer for an older open is ignored.
async function openPackage(id) {
  const gen = ++state.pkgLoadGen;
  let r;
  try {
    r = await api('/api/packages/' + encodeURIComponent(id));
  } catch (err) {
    if (gen === state.pkgLoadGen) showError(err);
    return;
  }
  if (gen !== state.pkgLoadGen) return;
  state.pkg = r.package || { id };
  if (!state.pkg.id) state.pkg.id = id;
  state.manifest = r.manifest || null;
  state.files = r.files || [];
  state.sizeSummary = r.size_summary || null;
  $('pkgEmpty').hidden = true;
  $('pkgDetail').hidden = false;
  $('submitProgress').hidden = !(state.submitting && state.submittingPkgId === id);
  $('pkgDossier').textContent = r.dossier_md || '';
  drawPrecheckCard(r.ai_precheck);
  drawPackageHeader();
  drawSizeBar();
  drawPackageActions();
  drawClipTabs();
  drawSnapshotRail();
  drawPackageList();
  if (window.stewardPackageChecklist) window.stewardPackageChecklist(id);
}

function hasRemoteDraft() { return !!(state.pkg && state.pkg.remote_protest_id); }

function isSubmitted() { return !!(state.pkg && state.pkg.status === 'submitted'); }

function drawPackageHeader() {
  const p = state.pkg;
  $('pkgTitle').textContent = p.id + ' · ' + spaced(p.violation_type || '');
  let pills = `<span class="pill">${escapeHtml(p.track_layout || '')}</span>
    <span class="pill">Accused Car #${escapeHtml(p.accused_car_number || '?')}${p.accused_name ? ' — ' + escapeHtml(p.accused_name) : ''}</span>`;
  if (isSubmitted()) {
    pills += `<span class="pill ok">${p.remote_protest_id ? 'Submitted (' + escapeHtml(p.remote_protest_id) + ')' : 'Submitted'}</span>`;
  }
  if (p.description) pills += `<span class="dim">${escapeHtml(p.description)}</span>`;
  $('pkgPills').innerHTML = pills;
}

function drawPackageActions() {
  if (shell.stopped) return; // the stopped page keeps every control disabled
  const busy = state.submitting;
  const submitted = isSubmitted();
  const submit = $('submitBtn');
  if (submitted) {
    submit.textContent = '✓ Submitted';
    submit.disabled = true;
  } else {
    submit.textContent = busy && state.submittingPkgId === (state.pkg && state.pkg.id) ? 'Submitting...' : 'Submit Completed Protest Package';
    submit.disabled = busy;
  }
  $('precheckBtn').disabled = busy;
  $('deleteBtn').disabled = busy;
}

// ---- clips and snapshots ---------------------------------------------------

function sizeOfFile(rel) {
  const files = (state.sizeSummary && state.sizeSummary.files) || [];
  const f = files.find((x) => x.path === rel);
  return f ? f.size_bytes : null;
}

function drawClipTabs() {
  pkgView.clips = state.files.filter((f) => /\.mp4$/i.test(f));
  pkgView.activeClip = -1;
  $('angleTabs').innerHTML = pkgView.clips.map((f, i) => {
    const size = sizeOfFile(f);
    const label = f.replace(/^clips\//, '').replace(/\.mp4$/i, '') + (size != null ? ' (' + formatBytes(size) + ')' : '');
    return `<button type="button" class="chip" data-clip="${i}">${escapeHtml(label)}</button>`;
  }).join('');
  showVideoStage();
  if (pkgView.clips.length) playClip(0);
  else $('pkgVideo').removeAttribute('src');
}

// playClip switches the video, keeping the position when the clip is long enough.
function playClip(index) {
  const video = $('pkgVideo');
  const keep = pkgView.activeClip >= 0 ? video.currentTime : 0;
  pkgView.activeClip = index;
  for (const b of document.querySelectorAll('#angleTabs .chip')) b.classList.toggle('active', Number(b.dataset.clip) === index);
  video.src = packageFileUrl(state.pkg.id, pkgView.clips[index]);
  video.addEventListener('loadedmetadata', () => {
    if (keep && video.duration > keep) video.currentTime = keep;
    video.play().catch(() => {});
  }, { once: true });
  showVideoStage();
}

function drawSnapshotRail() {
  state.snapshots = state.files.filter((f) => /\.(png|jpe?g)$/i.test(f));
  state.activeSnapIdx = -1;
  $('snapCount').textContent = 'Snapshots (' + state.snapshots.length + ')';
  $('snapRail').innerHTML = state.snapshots.length ? state.snapshots.map((f, i) => `<button type="button" class="thumb" data-snap="${i}">
    <img loading="lazy" src="${escapeHtml(packageFileUrl(state.pkg.id, f))}" alt="">${escapeHtml(f.split('/').pop())}</button>`).join('')
    : '<p class="dim">No snapshots in package.</p>';
}

function showSnapshot(index) {
  const n = state.snapshots.length;
  if (!n) return;
  state.activeSnapIdx = ((index % n) + n) % n;
  state.stageMode = 'snapshot';
  const url = packageFileUrl(state.pkg.id, state.snapshots[state.activeSnapIdx]);
  $('pkgVideo').pause();
  $('pkgVideo').hidden = true;
  $('snapStage').hidden = false;
  $('snapImage').src = url;
  $('snapRaw').href = url;
  $('snapPos').textContent = (state.activeSnapIdx + 1) + ' / ' + n;
  for (const b of document.querySelectorAll('#snapRail .thumb')) b.classList.toggle('active', Number(b.dataset.snap) === state.activeSnapIdx);
}

function showVideoStage() {
  state.stageMode = 'video';
  $('snapStage').hidden = true;
  $('pkgVideo').hidden = false;
  for (const b of document.querySelectorAll('#snapRail .thumb')) b.classList.remove('active');
}

function onSnapshotKey(event) {
  if (state.stageMode !== 'snapshot' || $('view-packages').hidden) return;
  const tag = (document.activeElement && document.activeElement.tagName) || '';
  if (['INPUT', 'TEXTAREA', 'SELECT'].includes(tag)) return;
  if (event.key === 'ArrowLeft') showSnapshot(state.activeSnapIdx - 1);
  else if (event.key === 'ArrowRight') showSnapshot(state.activeSnapIdx + 1);
  else if (event.key === 'Escape') showVideoStage();
  else return;
  event.preventDefault();
}

// ---- size check ------------------------------------------------------------

function remainingQuota() {
  const q = state.auth && state.auth.authenticated ? state.auth.quotas : null;
  if (!q || q.max_upload_bytes == null) return null;
  return { remaining: Math.max(0, q.max_upload_bytes - (q.used_upload_bytes || 0)), max: q.max_upload_bytes };
}

function drawSizeBar() {
  const box = $('sizeBar');
  const s = state.sizeSummary;
  if (!s) {
    box.innerHTML = '<span class="dim">Size check unavailable for this package.</span>';
    return;
  }
  const quota = remainingQuota();
  const quotaApplies = quota && !isSubmitted() && !hasRemoteDraft();
  const oversize = s.oversize_files || [];
  let verdict = ['ok', 'Size OK'];
  if (oversize.length || (quotaApplies && s.total_upload_bytes > quota.remaining)) verdict = ['bad', 'Too Large'];
  else if (quotaApplies && s.total_upload_bytes > 0.75 * quota.remaining) verdict = ['warn', 'Near Quota'];
  let html = `<span class="pill ${verdict[0]}">${verdict[1]}</span> Total upload: ${escapeHtml(formatBytes(s.total_upload_bytes))}
    · clips ${escapeHtml(formatBytes(s.clips_bytes))} · mashup ${escapeHtml(formatBytes(s.mashup_bytes))}
    · snapshots ${escapeHtml(formatBytes(s.screenshots_bytes))}`;
  if (quota) html += ` · remaining quota ${escapeHtml(formatBytes(quota.remaining))} of ${escapeHtml(formatBytes(quota.max))}`;
  if (hasRemoteDraft()) html += ' (remote draft exists — resume skips matching media)';
  if (oversize.length) {
    html += '<div class="bad-text">Single-file 95 MB limit exceeded by: ' + oversize.map((f) => escapeHtml(f.path) + ' ('
      + escapeHtml(formatBytes(f.size_bytes)) + ')').join(', ') + '. Re-render this package to compress video &amp; JPEG keyframes.</div>';
  }
  if (quotaApplies && s.total_upload_bytes > quota.remaining) {
    html += '<div class="bad-text">Total package size (' + escapeHtml(formatBytes(s.total_upload_bytes)) + ') exceeds remaining upload quota ('
      + escapeHtml(formatBytes(quota.remaining)) + '). Re-render compressed clips or ask a Steward for more upload quota.</div>';
  }
  const files = s.files || [];
  html += `<details><summary>File breakdown (${files.length} files)</summary><table class="table"><tbody>`
    + files.map((f) => `<tr><td>${escapeHtml(f.path)}</td><td>${escapeHtml(f.kind)}</td><td>${escapeHtml(formatBytes(f.size_bytes))}${
      f.size_bytes > SINGLE_FILE_LIMIT || f.exceeds_single_limit ? ' <span class="pill bad">&gt; 95 MB</span>' : ''}</td></tr>`).join('')
    + '</tbody></table></details>';
  box.innerHTML = html;
}

// ---- AI first-run check ----------------------------------------------------

function qualityColour(q) { return q === 'complete' ? 'ok' : q === 'insufficient' ? 'bad' : 'warn'; }

function listBlock(title, items) {
  if (!Array.isArray(items) || !items.length) return '';
  return `<h3>${title}</h3><ul>${items.map((x) => `<li>${escapeHtml(x)}</li>`).join('')}</ul>`;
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
  card.innerHTML = `<div class="row"><span class="pill ${qualityColour(quality)}">Capture: ${escapeHtml(spaced(quality))}</span>
    <span class="pill">Advisory Verdict: ${escapeHtml(spaced(verdict))}</span><span class="pill">Confidence: ${pct}%</span>
    <span class="dim">${escapeHtml(result.model)}</span></div>
    <p><strong>${escapeHtml(result.summary)}</strong></p><p>${escapeHtml(result.capture_feedback)}</p>
    ${listBlock('Key Observations', result.key_observations)}${listBlock('Suggested Extra Angles', result.recommended_angles)}
    <details><summary>Raw result</summary><pre class="pre">${escapeHtml(JSON.stringify(result, null, 2))}</pre></details>`;
  card.hidden = false;
}

async function handleServiceFailure(err) {
  showError(err);
  if (err.status === 401) {
    await loadAuthStatus(false);
    openSigninPanel();
  }
}

async function runPrecheck() {
  const id = state.pkg.id;
  await withBusy($('precheckBtn'), 'Checking...', async () => {
    try {
      const r = await postJSON('/api/packages/' + encodeURIComponent(id) + '/precheck', { worker_url: $('workerUrl').value.trim() });
      if (state.pkg && state.pkg.id === id) drawPrecheckCard(r);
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
  if (!state.submitting || state.submittingPkgId !== id) return;
  try {
    const p = await api('/api/packages/' + encodeURIComponent(id) + '/submit-progress');
    if (state.submitting && state.pkg && state.pkg.id === id) drawSubmitProgress(p);
  } catch (err) {
    // The submit answer reports failures; a missed poll is harmless.
  }
}

async function submitPackage() {
  const pkg = state.pkg;
  if (isSubmitted()) {
    return showMessage('Package ' + pkg.id + ' is already submitted' + (pkg.remote_protest_id ? ' as ' + pkg.remote_protest_id : '') + '.', true);
  }
  const id = pkg.id;
  if (window.stewardConfirmSubmit && !(await window.stewardConfirmSubmit(id))) return;
  state.submitting = true;
  state.submittingPkgId = id;
  drawPackageActions();
  drawSubmitProgress({ percent: 2, message: 'Starting upload...' });
  pkgView.submitPollTimer = setInterval(() => pollSubmitProgress(id), 350);
  try {
    const r = await postJSON('/api/packages/' + encodeURIComponent(id) + '/submit', { worker_url: $('workerUrl').value.trim(), run_ai: true });
    clearInterval(pkgView.submitPollTimer);
    if (state.pkg && state.pkg.id === id) {
      state.pkg = r.package || { ...state.pkg, status: 'submitted', remote_protest_id: r.remote_protest_id };
      if (r.precheck) drawPrecheckCard(r.precheck);
      drawSubmitProgress({ phase: 'done', percent: 100, message: 'Submitted! Remote ID: ' + r.remote_protest_id });
      drawPackageHeader();
    }
    showMessage('Submitted! Remote ID: ' + r.remote_protest_id + ' (' + r.steward_url + ')');
    await Promise.all([loadPackages(), loadAuthStatus(true)]);
  } catch (err) {
    clearInterval(pkgView.submitPollTimer);
    if (state.pkg && state.pkg.id === id) drawSubmitProgress({ phase: 'error', percent: 100, message: err.message });
    await handleServiceFailure(err);
  } finally {
    clearInterval(pkgView.submitPollTimer);
    state.submitting = false;
    state.submittingPkgId = '';
    if (state.pkg) drawPackageActions();
    if (state.pkg) drawSizeBar();
  }
}

// ---- delete ----------------------------------------------------------------

async function deletePackage() {
  if (state.submitting) return;
  const id = state.pkg.id;
  if (!window.confirm('Delete local saved package ' + id + ' from disk? (Submitted remote protests on Cloudflare are not affected.)')) return;
  try {
    await apiDelete('/api/packages/' + encodeURIComponent(id));
    clearPackageView();
    await loadPackages();
    showMessage('Deleted local package ' + id + '.');
  } catch (err) {
    showError(err);
  }
}

function clearPackageView() {
  state.pkg = null;
  state.manifest = null;
  state.files = [];
  state.sizeSummary = null;
  state.snapshots = [];
  state.activeSnapIdx = -1;
  $('pkgVideo').pause();
  $('pkgVideo').removeAttribute('src');
  $('pkgDetail').hidden = true;
  $('pkgEmpty').hidden = false;
}

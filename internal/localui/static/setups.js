'use strict';
// The Setup Manager view: local .sto files, installing a shared setup,
// uploading to the cloud vault, and a family's versions, diff and shares.

const setupView = { local: [], families: [], familyId: '', detail: null, sharePreviewCode: '' };

// ---- local setups ----------------------------------------------------------

async function loadLocalSetups() {
  const list = $('localSetupList');
  try {
    const r = await api('/api/setups/local');
    setupView.local = r.setups || [];
    $('localFolder').textContent = 'Folder: ' + (r.setups_dir || '(not configured)');
    if (!setupView.local.length) {
      list.innerHTML = '<li class="dim">No .sto files found in this environment\'s setups folder.</li>';
      return;
    }
    list.innerHTML = setupView.local.map((s, i) => `<li data-idx="${i}"><strong>${escapeHtml(s.filename)}</strong>
      <div class="dim">${escapeHtml(s.car_dir)}${s.subdir ? ' / ' + escapeHtml(s.subdir) : ''} · ${escapeHtml(s.size_bytes)} B${
      s.oversize ? ' · OVERSIZE' : ''}</div></li>`).join('');
  } catch (err) {
    setupView.local = [];
    list.innerHTML = `<li class="dim bad-text">${escapeHtml('Error scanning setups: ' + err.message)}</li>`;
  }
}

function onLocalSetupClick(event) {
  const li = event.target.closest('li[data-idx]');
  if (!li) return;
  const s = setupView.local[Number(li.dataset.idx)];
  $('upRelPath').value = s.rel_path;
  if (!$('upName').value.trim()) $('upName').value = s.filename.replace(/\.sto$/i, '');
}

// ---- shared setups ---------------------------------------------------------

function shareCode() { return $('shareCodeInput').value.trim().toUpperCase(); }

async function previewSharedSetup() {
  const code = shareCode();
  if (!code) return showMessage('Enter a setup share code first.', true);
  await withBusy($('previewShareBtn'), 'Resolving...', async () => {
    try {
      const r = await postJSON('/api/setups/shared/resolve', { code });
      const f = r.family || {};
      const v = r.version || {};
      $('sharePreviewLine').textContent = f.name + ' (' + f.car_dir + ') · v' + v.version_num + ' · ' + v.filename + ' ('
        + v.size_bytes + ' B) · Env: ' + r.korvane_env + ' · SHA256: ' + String(v.sha256 || '').slice(0, 16) + '...';
      setupView.sharePreviewCode = code;
      $('sharePreview').hidden = false;
    } catch (err) {
      $('sharePreview').hidden = true;
      await handleSetupFailure(err);
    }
  });
}

function installedText(prefix, r) {
  return prefix + r.installed_path + (r.backup_path ? ' (previous backed up)' : '');
}

async function installSharedSetup() {
  const code = setupView.sharePreviewCode || shareCode();
  await withBusy($('installShareBtn'), 'Installing...', async () => {
    try {
      const r = await postJSON('/api/setups/shared/install', { code, subdir: 'Shared' });
      showMessage(installedText('Installed shared setup (SHA-256 verified) to ', r));
      await loadLocalSetups();
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

// ---- upload ----------------------------------------------------------------

async function attachSimYaml() {
  await withBusy($('attachYamlBtn'), 'Reading...', async () => {
    try {
      const r = await api('/api/setups/sim-yaml');
      if (!r.car_setup_yaml) return showMessage('Korvane is connected, but no CarSetup YAML section was found.', true);
      $('upYaml').value = r.car_setup_yaml;
      if (!$('upTrack').value.trim() && r.track_display_name) $('upTrack').value = r.track_display_name;
      showMessage('Attached active CarSetup YAML from live Korvane session.');
    } catch (err) {
      showError(err);
    }
  });
}

function buildUploadBody() {
  const body = {
    rel_path: $('upRelPath').value.trim(), family_id: $('upFamily').value, name: $('upName').value, track_name: $('upTrack').value,
    season_tag: $('upSeason').value, notes: $('upNotes').value, car_setup_yaml: $('upYaml').value,
  };
  if ($('upTemp').value.trim() !== '') body.track_temp_c = Number($('upTemp').value);
  if ($('upLap').value.trim() !== '') body.lap_time_ms = Math.round(Number($('upLap').value));
  return body;
}

async function uploadSetup() {
  const body = buildUploadBody();
  if (!body.rel_path) return showMessage('Select or enter a local .sto relative path first.', true);
  await withBusy($('uploadBtn'), 'Uploading...', async () => {
    try {
      const r = await postJSON('/api/setups/upload', body);
      const familyId = (r.family && r.family.id) || r.family_id || body.family_id;
      const versionNum = (r.version && r.version.version_num) || r.latest_version || 1;
      showMessage('Uploaded verified setup (' + familyId + ') v' + versionNum + '.');
      await loadAuthStatus(true);
      await loadCloudSetups();
      if (familyId) await openFamily(familyId);
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

async function handleSetupFailure(err) {
  showError(err);
  if (err.status === 401) openSigninPanel();
}

// ---- cloud vault -----------------------------------------------------------

async function loadCloudSetups() {
  const list = $('vaultList');
  try {
    const r = await api('/api/setups/cloud');
    setupView.families = r.setups || [];
  } catch (err) {
    setupView.families = [];
    list.innerHTML = `<li class="dim">${escapeHtml(err.status === 401 ? 'Sign in with a verification code to sync or share setups.' : err.message)}</li>`;
    fillFamilySelect();
    return;
  }
  fillFamilySelect();
  drawVaultList();
}

function drawVaultList() {
  const list = $('vaultList');
  if (!setupView.families.length) {
    list.innerHTML = '<li class="dim">No cloud setups uploaded in this environment yet.</li>';
    return;
  }
  list.innerHTML = setupView.families.map((f) => `<li data-id="${escapeHtml(f.id)}" class="${f.id === setupView.familyId ? 'active' : ''}">
    <strong>${escapeHtml(f.name)}</strong> <span class="pill">v${escapeHtml(f.latest_version)} · ${escapeHtml(f.car_dir)}</span>
    <div class="dim">${escapeHtml(f.track_name || 'Any track')}${f.season_tag ? ' · ' + escapeHtml(f.season_tag) : ''} · ${escapeHtml(f.id)}</div></li>`).join('');
}

function fillFamilySelect() {
  const select = $('upFamily');
  const keep = select.value;
  select.innerHTML = '<option value="">-- Create New Setup Family (v1) --</option>' + setupView.families.map((f) => `<option value="${
    escapeHtml(f.id)}">${escapeHtml('Add Version -> ' + f.name + ' (' + f.car_dir + ' · v' + f.latest_version + ')')}</option>`).join('');
  if ([...select.options].some((o) => o.value === keep)) select.value = keep;
}

function onVaultClick(event) {
  const li = event.target.closest('li[data-id]');
  if (li) openFamily(li.dataset.id);
}

async function openFamily(id) {
  try {
    const r = await api('/api/setups/cloud/' + encodeURIComponent(id));
    if (setupView.familyId !== id) $('shareBanner').hidden = true;
    setupView.familyId = id;
    setupView.detail = r;
    drawFamilyDetail();
    drawVaultList();
  } catch (err) {
    await handleSetupFailure(err);
    throw err;
  }
}

function drawFamilyDetail() {
  const { family = {}, versions = [], shares = [] } = setupView.detail || {};
  $('familyDetail').hidden = false;
  $('familyTitle').textContent = family.name + ' (' + family.car_dir + ') · v' + family.latest_version;
  // Newest first, whatever order the service listed them in.
  const newestFirst = [...(versions || [])].sort((a, b) => b.version_num - a.version_num);
  $('versionTable').querySelector('tbody').innerHTML = newestFirst.map((v) => `<tr>
    <td>v${escapeHtml(v.version_num)}${v.blocked_at ? ' (BLOCKED)' : ''}</td><td>${escapeHtml(v.filename)}</td>
    <td class="mono">${escapeHtml(String(v.sha256 || '').slice(0, 12))}...</td><td>${escapeHtml(v.notes)}</td>
    <td><button type="button" data-install="${escapeHtml(v.version_num)}">Install</button></td></tr>`).join('');
  const options = newestFirst.map((v) => `<option value="${escapeHtml(v.version_num)}">v${escapeHtml(v.version_num)}</option>`).join('');
  $('diffFrom').innerHTML = options;
  $('diffTo').innerHTML = options;
  if (newestFirst.length >= 2) {
    $('diffFrom').value = String(newestFirst[1].version_num);
    $('diffTo').value = String(newestFirst[0].version_num);
  }
  $('diffResult').innerHTML = '';
  drawShareList(shares || []);
}

function drawShareList(shares) {
  const list = $('shareList');
  if (!shares.length) {
    list.innerHTML = '<li class="dim">No share codes created for this setup family yet.</li>';
    return;
  }
  list.innerHTML = shares.map((s) => {
    const version = s.version_num == null ? 'Latest' : 'v' + s.version_num;
    const status = s.revoked_at ? 'Revoked' : 'Active until ' + formatLocalDate(s.expires_at);
    const revoke = s.revoked_at ? '' : ` <button type="button" data-revoke="${escapeHtml(s.id)}">Revoke</button>`;
    return `<li class="dim">${escapeHtml(s.id)} · ${escapeHtml(version)} · ${escapeHtml(status)}${revoke}</li>`;
  }).join('');
}

async function installCloudVersion(versionNum, button) {
  await withBusy(button, 'Installing...', async () => {
    try {
      const r = await postJSON('/api/setups/cloud/' + encodeURIComponent(setupView.familyId) + '/install', { version_num: versionNum });
      showMessage(installedText('Installed v' + versionNum + ' (SHA-256 verified) to ', r));
      await loadLocalSetups();
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

async function compareVersions() {
  const from = Number($('diffFrom').value);
  const to = Number($('diffTo').value);
  await withBusy($('compareBtn'), 'Comparing...', async () => {
    try {
      const r = await api('/api/setups/cloud/' + encodeURIComponent(setupView.familyId) + '/diff?from=' + from + '&to=' + to);
      drawDiff(r);
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

function drawDiff(r) {
  const box = $('diffResult');
  if (!r.from_has_yaml || !r.to_has_yaml) {
    box.innerHTML = '<p class="dim">One or both versions were uploaded without a CarSetup YAML snapshot.</p>';
    return;
  }
  const changes = r.changes || [];
  if (!changes.length) {
    box.innerHTML = `<p class="dim">No CarSetup YAML parameter differences between v${escapeHtml(r.from_version)} and v${escapeHtml(r.to_version)}.</p>`;
    return;
  }
  const cell = (v) => escapeHtml(v == null ? '(unset)' : v);
  box.innerHTML = `<table class="table"><thead><tr><th>Parameter</th><th>v${escapeHtml(r.from_version)}</th><th>v${escapeHtml(r.to_version)}</th></tr></thead>
    <tbody>${changes.map((c) => `<tr><td>${escapeHtml(c.path)}</td><td>${cell(c.from)}</td><td>${cell(c.to)}</td></tr>`).join('')}</tbody></table>`;
}

async function mintShareCode() {
  const id = setupView.familyId;
  await withBusy($('mintShareBtn'), 'Minting...', async () => {
    try {
      const share = await postJSON('/api/setups/cloud/' + encodeURIComponent(id) + '/share', { expires_in_days: 7 });
      try { await openFamily(id); } catch (err) { /* the code is still shown below */ }
      const banner = $('shareBanner');
      banner.textContent = 'Share code created (copy now — hidden later): ' + share.code + ' (expires ' + formatLocalDateTime(share.expires_at) + ')';
      banner.hidden = false;
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

async function revokeShare(shareId) {
  try {
    await apiDelete('/api/setups/cloud/' + encodeURIComponent(setupView.familyId) + '/shares/' + encodeURIComponent(shareId));
    showMessage('Share code revoked.');
    await openFamily(setupView.familyId);
  } catch (err) {
    await handleSetupFailure(err);
  }
}

function onFamilyDetailClick(event) {
  const install = event.target.closest('button[data-install]');
  if (install) return installCloudVersion(Number(install.dataset.install), install);
  const revoke = event.target.closest('button[data-revoke]');
  if (revoke) revokeShare(revoke.dataset.revoke);
}

function clearCloudSetupDetail() {
  setupView.familyId = '';
  setupView.detail = null;
  setupView.sharePreviewCode = '';
  $('familyDetail').hidden = true;
  $('diffResult').innerHTML = '';
  $('shareList').innerHTML = '';
  $('shareBanner').hidden = true;
  $('sharePreview').hidden = true;
}

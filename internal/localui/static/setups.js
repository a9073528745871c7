// The Setup Manager view: local .sto files and adding one from a file
// picker or a drop, installing a shared setup, uploading to the cloud vault,
// and a family's versions, diff and shares.
import {
  $, el, fill, api, formatLocalDate, formatLocalDateTime, showMessage, showError, withBusy, registerView, clearMessages, onItemChosen,
} from './studio.js';
import { loadAuthStatus, openSigninPanel } from './signin.js';

const sv = { local: [], families: [], familyId: '', detail: null, sharePreviewCode: '', importFile: null };

// ---- local setups ----------------------------------------------------------

export async function loadLocalSetups() {
  const list = $('localSetupList');
  try {
    const r = await api('GET', '/api/setups/local');
    sv.local = r.setups || [];
    $('localFolder').textContent = 'Folder: ' + (r.setups_dir || '(not configured)');
    fillCarFolders();
    if (!sv.local.length) {
      fill(list, el('li', { class: 'dim', text: 'No .sto files found in this environment\'s setups folder.' }));
      return;
    }
    fill(list, sv.local.map((s, i) => el('li', { 'data-idx': i, tabindex: 0, role: 'button' }, el('strong', { text: s.filename }),
      el('div', { class: 'dim', text: s.car_dir + (s.subdir ? ' / ' + s.subdir : '') + ' · ' + s.size_bytes + ' B' + (s.oversize ? ' · OVERSIZE' : '') }))));
  } catch (err) {
    sv.local = [];
    fillCarFolders();
    fill(list, el('li', { class: 'dim bad-text', text: 'Error scanning setups: ' + err.message }));
  }
}

function useLocalSetup(s) {
  $('upRelPath').value = s.rel_path;
  if (!$('upName').value.trim()) $('upName').value = s.filename.replace(/\.sto$/i, '');
}

// ---- adding a setup file ---------------------------------------------------
// A chosen or dropped .sto file is copied into the setups folder under its
// car's folder; the server refuses names and folders outside it.

function fillCarFolders() {
  const cars = [...new Set(sv.local.map((s) => s.car_dir).filter(Boolean))].sort();
  fill('carFolderList', cars.map((c) => el('option', { value: c })));
}

function chooseImportFile(file) {
  sv.importFile = file || null;
  $('importFileName').textContent = file ? file.name + ' (' + file.size + ' B)' : 'No file chosen.';
  $('importBtnSetup').disabled = !file;
}

function onDrop(event) {
  event.preventDefault();
  $('setupDrop').classList.remove('over');
  const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
  if (file) chooseImportFile(file);
}

async function importSetupFile(replace) {
  const file = sv.importFile;
  const car = $('importCarDir').value.trim();
  if (!file) return showMessage('Choose a .sto file or drop one here first.', true, { cause: 'import' });
  if (!car) return showMessage('Enter the car folder the setup belongs to.', true, { cause: 'import' });
  const query = '?car_dir=' + encodeURIComponent(car) + '&filename=' + encodeURIComponent(file.name) + (replace ? '&replace=1' : '');
  await withBusy($('importBtnSetup'), 'Adding...', async () => {
    try {
      const r = await api('POST', '/api/setups/import' + query, file);
      clearMessages({ cause: 'import' });
      showMessage('Added ' + r.rel_path + ' to the setups folder.');
      chooseImportFile(null);
      $('importFile').value = '';
      await loadLocalSetups();
      const added = sv.local.find((s) => s.rel_path === r.rel_path);
      if (added) useLocalSetup(added);
      else $('upRelPath').value = r.rel_path;
    } catch (err) {
      if (err.status === 409 && !replace && window.confirm(err.message + ' Replace it?')) return importSetupFile(true);
      showError(err, { cause: 'import' });
    }
  });
  if (!sv.importFile) $('importBtnSetup').disabled = true;
}

// ---- shared setups ---------------------------------------------------------

function shareCode() { return $('shareCodeInput').value.trim().toUpperCase(); }

async function previewSharedSetup() {
  const code = shareCode();
  if (!code) return showMessage('Enter a setup share code first.', true);
  await withBusy($('previewShareBtn'), 'Resolving...', async () => {
    try {
      const r = await api('POST', '/api/setups/shared/resolve', { code });
      const f = r.family || {};
      const v = r.version || {};
      $('sharePreviewLine').textContent = f.name + ' (' + f.car_dir + ') · v' + v.version_num + ' · ' + v.filename + ' ('
        + v.size_bytes + ' B) · Env: ' + r.korvane_env + ' · SHA256: ' + String(v.sha256 || '').slice(0, 16) + '...';
      sv.sharePreviewCode = code;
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
  const code = sv.sharePreviewCode || shareCode();
  await withBusy($('installShareBtn'), 'Installing...', async () => {
    try {
      const r = await api('POST', '/api/setups/shared/install', { code, subdir: 'Shared' });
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
      const r = await api('GET', '/api/setups/sim-yaml');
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
      const r = await api('POST', '/api/setups/upload', body);
      const familyId = (r.family && r.family.id) || r.family_id || body.family_id;
      const versionNum = (r.version && r.version.version_num) || r.latest_version || 1;
      clearUploadForm();
      showMessage('Uploaded verified setup (' + familyId + ') v' + versionNum + '.');
      await loadAuthStatus(true);
      await loadCloudSetups();
      if (familyId) await openFamily(familyId);
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

function clearUploadForm() {
  for (const id of ['upRelPath', 'upName', 'upTrack', 'upSeason', 'upNotes', 'upTemp', 'upLap', 'upYaml']) $(id).value = '';
  $('upFamily').value = '';
}

async function handleSetupFailure(err) {
  showError(err);
  if (err.status === 401) openSigninPanel();
}

// ---- cloud vault -----------------------------------------------------------

export async function loadCloudSetups() {
  const list = $('vaultList');
  try {
    const r = await api('GET', '/api/setups/cloud');
    sv.families = r.setups || [];
  } catch (err) {
    sv.families = [];
    fill(list, el('li', { class: 'dim', text: err.status === 401 ? 'Sign in with a verification code to sync or share setups.' : err.message }));
    fillFamilySelect();
    return;
  }
  fillFamilySelect();
  drawVaultList();
}

function drawVaultList() {
  const list = $('vaultList');
  if (!sv.families.length) {
    fill(list, el('li', { class: 'dim', text: 'No cloud setups uploaded in this environment yet.' }));
    return;
  }
  fill(list, sv.families.map((f) => el('li', { 'data-id': f.id, class: f.id === sv.familyId ? 'active' : '', tabindex: 0, role: 'button' },
    el('strong', { text: f.name }), ' ', el('span', { class: 'pill', text: 'v' + f.latest_version + ' · ' + f.car_dir }),
    el('div', { class: 'dim', text: (f.track_name || 'Any track') + (f.season_tag ? ' · ' + f.season_tag : '') + ' · ' + f.id }))));
}

function fillFamilySelect() {
  const select = $('upFamily');
  const keep = select.value;
  fill(select, el('option', { value: '', text: '-- Create New Setup Family (v1) --' }), sv.families.map((f) => el('option', {
    value: f.id, text: 'Add Version -> ' + f.name + ' (' + f.car_dir + ' · v' + f.latest_version + ')' })));
  if ([...select.options].some((o) => o.value === keep)) select.value = keep;
}

async function openFamily(id) {
  try {
    const r = await api('GET', '/api/setups/cloud/' + encodeURIComponent(id));
    if (sv.familyId !== id) $('shareBanner').hidden = true;
    sv.familyId = id;
    sv.detail = r;
    drawFamilyDetail();
    drawVaultList();
  } catch (err) {
    await handleSetupFailure(err);
    throw err;
  }
}

function drawFamilyDetail() {
  const { family = {}, versions = [], shares = [] } = sv.detail || {};
  $('familyDetail').hidden = false;
  $('familyTitle').textContent = family.name + ' (' + family.car_dir + ') · v' + family.latest_version;
  // Newest first, whatever order the service listed them in.
  const newestFirst = [...(versions || [])].sort((a, b) => b.version_num - a.version_num);
  fill($('versionTable').querySelector('tbody'), newestFirst.map((v) => el('tr', {},
    el('td', { text: 'v' + v.version_num + (v.blocked_at ? ' (BLOCKED)' : '') }), el('td', { text: v.filename }),
    el('td', { class: 'mono', text: String(v.sha256 || '').slice(0, 12) + '...' }), el('td', { text: v.notes }),
    el('td', {}, el('button', { type: 'button', 'data-install': v.version_num, text: 'Install' })))));
  const options = () => newestFirst.map((v) => el('option', { value: String(v.version_num), text: 'v' + v.version_num }));
  fill('diffFrom', options());
  fill('diffTo', options());
  if (newestFirst.length >= 2) {
    $('diffFrom').value = String(newestFirst[1].version_num);
    $('diffTo').value = String(newestFirst[0].version_num);
  }
  fill('diffResult');
  drawShareList(shares || []);
}

function drawShareList(shares) {
  const list = $('shareList');
  if (!shares.length) {
    fill(list, el('li', { class: 'dim', text: 'No share codes created for this setup family yet.' }));
    return;
  }
  fill(list, shares.map((s) => {
    const version = s.version_num == null ? 'Latest' : 'v' + s.version_num;
    const status = s.revoked_at ? 'Revoked' : 'Active until ' + formatLocalDate(s.expires_at);
    return el('li', { class: 'dim' }, s.id + ' · ' + version + ' · ' + status,
      s.revoked_at ? null : [' ', el('button', { type: 'button', 'data-revoke': s.id, text: 'Revoke' })]);
  }));
}

async function installCloudVersion(versionNum, button) {
  await withBusy(button, 'Installing...', async () => {
    try {
      const r = await api('POST', '/api/setups/cloud/' + encodeURIComponent(sv.familyId) + '/install', { version_num: versionNum });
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
      const r = await api('GET', '/api/setups/cloud/' + encodeURIComponent(sv.familyId) + '/diff?from=' + from + '&to=' + to);
      drawDiff(r);
    } catch (err) {
      await handleSetupFailure(err);
    }
  });
}

function drawDiff(r) {
  const box = $('diffResult');
  if (!r.from_has_yaml || !r.to_has_yaml) {
    fill(box, el('p', { class: 'dim', text: 'One or both versions were uploaded without a CarSetup YAML snapshot.' }));
    return;
  }
  const changes = r.changes || [];
  if (!changes.length) {
    fill(box, el('p', { class: 'dim', text: 'No CarSetup YAML parameter differences between v' + r.from_version + ' and v' + r.to_version + '.' }));
    return;
  }
  const cell = (v) => el('td', { text: v == null ? '(unset)' : String(v) });
  fill(box, el('div', { class: 'md-table' }, el('table', { class: 'table' }, el('thead', {}, el('tr', {}, el('th', { text: 'Parameter' }),
    el('th', { text: 'v' + r.from_version }), el('th', { text: 'v' + r.to_version }))),
  el('tbody', {}, changes.map((c) => el('tr', {}, el('td', { text: c.path }), cell(c.from), cell(c.to)))))));
}

async function mintShareCode() {
  const id = sv.familyId;
  await withBusy($('mintShareBtn'), 'Minting...', async () => {
    try {
      const share = await api('POST', '/api/setups/cloud/' + encodeURIComponent(id) + '/share', { expires_in_days: 7 });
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
    await api('DELETE', '/api/setups/cloud/' + encodeURIComponent(sv.familyId) + '/shares/' + encodeURIComponent(shareId));
    showMessage('Share code revoked.');
    await openFamily(sv.familyId);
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

export function clearCloudSetupDetail() {
  sv.familyId = '';
  sv.detail = null;
  sv.sharePreviewCode = '';
  $('familyDetail').hidden = true;
  fill('diffResult');
  fill('shareList');
  $('shareBanner').hidden = true;
  $('sharePreview').hidden = true;
}

export function wireSetups() {
  $('rescanBtn').addEventListener('click', loadLocalSetups);
  onItemChosen($('localSetupList'), 'li[data-idx]', (li) => useLocalSetup(sv.local[Number(li.dataset.idx)]));
  // openFamily has shown its failure already.
  onItemChosen($('vaultList'), 'li[data-id]', (li) => openFamily(li.dataset.id).catch(() => {}));
  $('importFile').addEventListener('change', () => chooseImportFile($('importFile').files[0]));
  $('importBtnSetup').addEventListener('click', () => importSetupFile(false));
  const drop = $('setupDrop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', onDrop);
  $('previewShareBtn').addEventListener('click', previewSharedSetup);
  $('installShareBtn').addEventListener('click', installSharedSetup);
  $('attachYamlBtn').addEventListener('click', attachSimYaml);
  $('uploadBtn').addEventListener('click', uploadSetup);
  $('refreshVaultBtn').addEventListener('click', loadCloudSetups);
  $('familyDetail').addEventListener('click', onFamilyDetailClick);
  $('compareBtn').addEventListener('click', compareVersions);
  $('mintShareBtn').addEventListener('click', mintShareCode);
  chooseImportFile(null);
  registerView('setups', {
    show: () => { loadLocalSetups(); loadCloudSetups(); },
    envChanged: async () => {
      clearCloudSetupDetail();
      clearUploadForm();
      await Promise.all([loadLocalSetups(), loadCloudSetups()]);
    },
  });
}

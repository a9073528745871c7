// The update banner: checking for a newer release, the upgrade-required
// form raised by any 426 answer, and updating in place.
import { $, api, shell, showMessage, showToast, withBusy, onUpgradeRequired, placeToasts } from './studio.js';
import { workerUrlQuery } from './signin.js';

export async function checkUpdate() {
  try {
    drawUpdateBanner(await api('GET', '/api/update/check' + workerUrlQuery('?')));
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
  placeToasts();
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
      const r = await api('POST', '/api/update/apply', { worker_url: $('workerUrl').value.trim() });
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
      showMessage('In-place update failed: ' + err.message, true, { scope: 'shell' });
    }
  });
}

export function wireUpdateBanner() {
  onUpgradeRequired(raiseUpgradeRequired);
  $('updateApplyBtn').addEventListener('click', applyUpdate);
}

'use strict';
// The service sign-in: status, redeeming a verification code, signing out
// and the panel in Saved Packages.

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

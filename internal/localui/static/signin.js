// The service sign-in: status, redeeming a verification code, signing out
// and the panel in Saved Packages. A saved session that was issued for
// another server is never shown as signed in: the panel names that server
// and offers a sign-in for the current one.
import { $, api, showMessage, showError, withBusy, formatLocalDateTime, clearMessages, showView } from './studio.js';

export const auth = { status: null };

const listeners = [];

// onAuthChange calls fn after every drawn sign-in status.
export function onAuthChange(fn) { listeners.push(fn); }

export function signedIn() { return !!(auth.status && auth.status.authenticated); }

export function workerUrlQuery(prefix) {
  const url = $('workerUrl').value.trim();
  return url ? prefix + 'worker_url=' + encodeURIComponent(url) : '';
}

export async function loadAuthStatus(verify) {
  try {
    const query = '?verify=' + (verify ? '1' : '0') + workerUrlQuery('&');
    drawAuth(await api('GET', '/api/auth/status' + query));
  } catch (err) {
    showError(err);
  }
}

// sessionElsewhere tells whether the saved session belongs to another server.
export function sessionElsewhere(status) {
  return !!(status && !status.authenticated && status.session_worker_url && status.session_matches === false);
}

export function drawAuth(status) {
  auth.status = status;
  if (status.worker_url && !$('workerUrl').value.trim()) $('workerUrl').value = status.worker_url;
  const pill = $('authPill');
  const ok = !!status.authenticated;
  $('signinForm').hidden = ok;
  $('signedInButtons').hidden = !ok;
  $('quotaLine').hidden = !ok;
  $('verifyBtn').textContent = 'Verify Code';
  if (sessionElsewhere(status)) {
    const here = $('workerUrl').value.trim() || status.worker_url || 'this server';
    pill.textContent = 'Signed in elsewhere';
    pill.className = 'pill pill-btn warn';
    $('authDetail').textContent = 'Your saved session is for ' + status.session_worker_url + ', not ' + here
      + '. AI checks, submissions and setup uploads need a session for this server: enter a verification code for it.';
    $('verifyBtn').textContent = 'Sign In to This Server';
  } else if (!ok) {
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
    clearMessages({ cause: 'auth' });
  }
  for (const fn of listeners) fn(status);
}

export function quotaText(q) {
  const part = (used, max) => (Number(used) || 0) + '/' + (max == null ? '-' : max);
  const usedMb = ((Number(q.used_upload_bytes) || 0) / 1048576).toFixed(1);
  const maxMb = q.max_upload_bytes == null ? '-' : Math.round(q.max_upload_bytes / 1048576);
  return 'Protests: ' + part(q.used_protests, q.max_protests) + ' · AI Checks: ' + part(q.used_prechecks, q.max_prechecks)
    + ' · Setups: ' + part(q.used_setups, q.max_setups) + ' · Upload: ' + usedMb + '/' + maxMb + ' MB';
}

async function redeemCode() {
  const url = $('workerUrl').value.trim();
  const code = $('codeInput').value.trim().toUpperCase();
  if (!url) return showMessage('Enter the Cloudflare Worker URL first.', true, { cause: 'signin' });
  if (!code) return showMessage('Enter your one-time verification code.', true, { cause: 'signin' });
  await withBusy($('verifyBtn'), 'Verifying...', async () => {
    try {
      drawAuth(await api('POST', '/api/auth/redeem', { worker_url: url, code }));
      $('codeInput').value = '';
      showMessage('Verification succeeded! Session saved automatically.');
    } catch (err) {
      showError(err, { cause: 'signin' });
    }
  });
}

async function signOut() {
  await withBusy($('signOutBtn'), 'Signing out...', async () => {
    try {
      await api('POST', '/api/auth/logout', { worker_url: $('workerUrl').value.trim() });
      await loadAuthStatus(false);
      showMessage('Signed out and local verification session cleared.');
    } catch (err) {
      showError(err);
    }
  });
}

export function openSigninPanel() {
  if ($('view-packages').hidden) showView('packages');
  $('signinPanel').scrollIntoView({ block: 'center' });
  $('codeInput').focus();
}

export function wireSignin() {
  $('authPill').addEventListener('click', openSigninPanel);
  $('verifyBtn').addEventListener('click', redeemCode);
  $('codeInput').addEventListener('keydown', (e) => { if (e.key === 'Enter') redeemCode(); });
  $('refreshQuotaBtn').addEventListener('click', () => loadAuthStatus(true));
  $('signOutBtn').addEventListener('click', signOut);
}

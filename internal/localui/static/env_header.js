// The header's environment pill and selector and the environment drawer.
// The environment names come from /api/config.
import { $, el, fill, api, shell, showMessage, showError, withBusy, notifyEnvChanged } from './studio.js';
import { checkUpdate } from './update_banner.js';
import { loadAuthStatus } from './signin.js';

export function fillEnvSelect(names) {
  shell.environments = names.length ? names : [shell.envName];
  fill('envSelect', shell.environments.map((n) => el('option', { value: n, text: n })));
  if (shell.environments.includes(shell.envName)) $('envSelect').value = shell.envName;
}

export function drawEnv(view) {
  const name = String(view.active || 'members');
  shell.envName = name;
  const known = shell.environments.includes(name);
  const pill = $('envPill');
  pill.textContent = name.toUpperCase();
  pill.className = 'pill env-' + (known ? name : 'members');
  if (known) $('envSelect').value = name;
  const p = view.profile || {};
  $('workerUrl').value = p.worker_url || '';
  $('setupsDir').value = p.setups_dir || '';
  $('telemetryDir').value = p.telemetry_dir || '';
  $('replayDir').value = p.replay_dir || '';
}

// drawEnvReply draws a changed environment and says when the change holds
// for this run only.
function drawEnvReply(reply) {
  drawEnv(reply);
  if (reply.save_warning) showMessage(reply.save_warning, true, { scope: 'shell' });
  return reply;
}

export async function loadEnv() {
  drawEnv(await api('GET', '/api/env'));
}

async function switchEnv() {
  const name = $('envSelect').value;
  try {
    const reply = await api('POST', '/api/env', { active: name });
    drawEnv(reply);
    await Promise.all([loadAuthStatus(true), notifyEnvChanged()]);
    showMessage('Switched active environment to ' + name.toUpperCase() + '.', false, { scope: 'shell' });
    if (reply.save_warning) showMessage(reply.save_warning, true, { scope: 'shell' });
  } catch (err) {
    if (shell.environments.includes(shell.envName)) $('envSelect').value = shell.envName;
    showError(err, { scope: 'shell' });
  }
}

async function saveWorkerUrl() {
  try {
    drawEnvReply(await api('POST', '/api/env', { worker_url: $('workerUrl').value.trim() }));
    await Promise.all([checkUpdate(), loadAuthStatus(true)]);
  } catch (err) {
    showError(err, { scope: 'shell' });
  }
}

async function saveEnvSettings() {
  const body = {
    worker_url: $('workerUrl').value.trim(), setups_dir: $('setupsDir').value, telemetry_dir: $('telemetryDir').value,
    replay_dir: $('replayDir').value,
  };
  await withBusy($('saveEnvBtn'), 'Saving...', async () => {
    try {
      const reply = await api('POST', '/api/env', body);
      drawEnv(reply);
      await notifyEnvChanged();
      showMessage('Saved paths and Worker URL for ' + shell.envName.toUpperCase() + '.', false, { scope: 'shell' });
      if (reply.save_warning) showMessage(reply.save_warning, true, { scope: 'shell' });
    } catch (err) {
      showError(err, { scope: 'shell' });
    }
  });
}

export function wireEnvHeader() {
  $('envSelect').addEventListener('change', switchEnv);
  $('envPathsBtn').addEventListener('click', () => { $('envDrawer').hidden = !$('envDrawer').hidden; });
  $('workerUrl').addEventListener('change', saveWorkerUrl);
  $('saveEnvBtn').addEventListener('click', saveEnvSettings);
}

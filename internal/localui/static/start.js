// Start-up: wires every control of the page to its handler, then loads the
// first data in the documented order and starts the simulator poll. The
// page's only module script; it imports the rest.
import { $, el, fill, api, shell, spaced, applyTheme, savedTheme, toggleTheme, showError, showView, placeToasts } from './studio.js';
import { wireEnvHeader, loadEnv, fillEnvSelect } from './env_header.js';
import { wireSignin, loadAuthStatus } from './signin.js';
import { wireUpdateBanner, checkUpdate } from './update_banner.js';
import { pollSim, startSimPoll, closeApp } from './sim_poll.js';
import { wz } from './wizard_state.js';
import { wireWizard, loadReplays, refreshWizardControls, restoreDraft } from './wizard.js';
import { mountWizardSteward } from './wizard_steward.js';
import { wirePackages, loadPackages } from './packages.js';
import { wireSetups, loadLocalSetups } from './setups.js';

async function loadConfig() {
  const cfg = await api('GET', '/api/config');
  shell.version = cfg.version || '';
  $('versionPill').textContent = 'v' + shell.version;
  const ff = $('ffmpegPill');
  ff.textContent = cfg.ffmpeg_available ? 'ffmpeg ready' : 'ffmpeg missing';
  ff.className = 'pill ' + (cfg.ffmpeg_available ? 'ok' : 'bad');
  if (cfg.worker_url) $('workerUrl').value = cfg.worker_url;
  if (cfg.max_replay_bytes) wz.maxReplayBytes = cfg.max_replay_bytes;
  if (cfg.single_file_limit_bytes) shell.singleFileLimitBytes = cfg.single_file_limit_bytes;
  if (cfg.korvane_env) shell.envName = cfg.korvane_env;
  fillEnvSelect(Array.isArray(cfg.environments) ? cfg.environments : []);
  fill('violationSelect', (cfg.violations || []).map((v) => el('option', { value: v, text: spaced(v) })));
}

function wireHeader() {
  $('themeBtn').addEventListener('click', toggleTheme);
  $('closeAppBtn').addEventListener('click', closeApp);
  $('updateCloseBtn').addEventListener('click', closeApp);
  for (const tab of document.querySelectorAll('#tabs .tab')) tab.addEventListener('click', () => showView(tab.dataset.view));
  $('stoppedReload').addEventListener('click', () => window.location.reload());
  $('stoppedClose').addEventListener('click', () => window.close());
  window.addEventListener('scroll', placeToasts, { passive: true });
  window.addEventListener('resize', placeToasts);
}

async function startStudio() {
  shell.token = (document.querySelector('meta[name="kv-csrf"]') || {}).content || '';
  applyTheme(savedTheme());
  wireHeader();
  wireEnvHeader();
  wireSignin();
  wireUpdateBanner();
  wireWizard();
  wirePackages();
  wireSetups();
  mountWizardSteward();
  try {
    await loadConfig();
  } catch (err) {
    showError(err, { scope: 'shell' });
  }
  await Promise.all([
    loadEnv().catch((err) => showError(err, { scope: 'shell' })), loadAuthStatus(true), checkUpdate(), loadReplays(),
    loadPackages().catch((err) => showError(err, { scope: 'shell' })), loadLocalSetups(),
  ]);
  await pollSim();
  await restoreDraft();
  refreshWizardControls();
  startSimPoll();
  document.body.dataset.ready = '1';
}

startStudio();

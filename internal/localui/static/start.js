'use strict';
// Start-up: wires every control of the page to its handler, then loads the
// first data in the documented order and starts the simulator poll.

function on(id, event, handler) { $(id).addEventListener(event, handler); }

function wireHeader() {
  on('themeBtn', 'click', toggleTheme);
  on('closeAppBtn', 'click', closeApp);
  on('updateCloseBtn', 'click', closeApp);
  on('updateApplyBtn', 'click', applyUpdate);
  on('envSelect', 'change', switchEnv);
  on('envPathsBtn', 'click', () => { $('envDrawer').hidden = !$('envDrawer').hidden; });
  on('workerUrl', 'change', saveWorkerUrl);
  on('saveEnvBtn', 'click', saveEnvSettings);
  on('authPill', 'click', openSigninPanel);
  for (const tab of document.querySelectorAll('#tabs .tab')) tab.addEventListener('click', () => showView(tab.dataset.view));
  on('stoppedReload', 'click', () => window.location.reload());
  on('stoppedClose', 'click', () => window.close());
}

function wireWizard() {
  for (const b of document.querySelectorAll('#stepNav button')) b.addEventListener('click', () => goToStep(Number(b.dataset.step)));
  for (const b of document.querySelectorAll('button.next')) b.addEventListener('click', () => goToStep(Number(b.dataset.next)));
  on('replayList', 'click', onReplayListClick);
  on('matchSimBtn', 'click', matchSimReplay);
  on('manualPathBtn', 'click', useManualPath);
  on('violationSelect', 'change', () => { refreshWizardControls(); requestPlan(true); });
  on('accusedSelect', 'change', () => { refreshWizardControls(); requestPlan(false); });
  on('description', 'input', () => { refreshWizardControls(); schedulePlan(false); });
  on('readFocusBtn', 'click', readFocusedCar);
  for (const b of document.querySelectorAll('button.mark')) b.addEventListener('click', () => markFromSim(b.dataset.mark));
  for (const b of document.querySelectorAll('button.jump')) b.addEventListener('click', () => jumpSim(b.dataset.jump, b));
  on('pauseSimBtn', 'click', () => simControl({ action: 'pause' }, $('pauseSimBtn')));
  on('playSimBtn', 'click', () => simControl({ action: 'play', speed: 1 }, $('playSimBtn')));
  on('clusterChips', 'click', (e) => { const chip = e.target.closest('button[data-key]'); if (chip) pickCluster(chip.dataset.key); });
  for (const id of ['winStart', 'winPeak', 'winEnd']) on(id, 'input', onWindowFieldEdit);
  on('resetWindowBtn', 'click', resetWindowToAuto);
  for (const b of document.querySelectorAll('.tlmode')) b.addEventListener('click', () => chooseTimelineTarget(b.dataset.target));
  on('timeline', 'click', onTimelineClick);
  on('timeline', 'keydown', onTimelineKey);
  on('substep3b', 'toggle', redrawTimeline);
  on('slowMo', 'change', () => requestPlan(true));
  on('snapPreset', 'change', onSnapshotPresetChange);
  on('snapCustom', 'input', () => schedulePlan(false));
  on('angleBoxes', 'change', () => requestPlan(false));
  on('renderBtn', 'click', () => renderPackage(false));
  on('importBtn', 'click', () => renderPackage(true));
  on('abortBtn', 'click', abortRender);
}

function wirePackages() {
  on('packageList', 'click', onPackageListClick);
  on('angleTabs', 'click', (e) => { const b = e.target.closest('button[data-clip]'); if (b) playClip(Number(b.dataset.clip)); });
  on('snapRail', 'click', (e) => { const b = e.target.closest('button[data-snap]'); if (b) showSnapshot(Number(b.dataset.snap)); });
  on('snapPrev', 'click', () => showSnapshot(state.activeSnapIdx - 1));
  on('snapNext', 'click', () => showSnapshot(state.activeSnapIdx + 1));
  on('snapBack', 'click', showVideoStage);
  document.addEventListener('keydown', onSnapshotKey);
  on('precheckBtn', 'click', runPrecheck);
  on('submitBtn', 'click', submitPackage);
  on('editBtn', 'click', () => restorePackageIntoWizard(state.pkg.id));
  on('deleteBtn', 'click', deletePackage);
  on('verifyBtn', 'click', redeemCode);
  on('refreshQuotaBtn', 'click', () => loadAuthStatus(true));
  on('signOutBtn', 'click', signOut);
}

function wireSetups() {
  on('rescanBtn', 'click', loadLocalSetups);
  on('localSetupList', 'click', onLocalSetupClick);
  on('previewShareBtn', 'click', previewSharedSetup);
  on('installShareBtn', 'click', installSharedSetup);
  on('attachYamlBtn', 'click', attachSimYaml);
  on('uploadBtn', 'click', uploadSetup);
  on('refreshVaultBtn', 'click', loadCloudSetups);
  on('vaultList', 'click', onVaultClick);
  on('familyDetail', 'click', onFamilyDetailClick);
  on('compareBtn', 'click', compareVersions);
  on('mintShareBtn', 'click', mintShareCode);
}

async function startStudio() {
  shell.token = (document.querySelector('meta[name="kv-csrf"]') || {}).content || '';
  applyTheme(savedTheme());
  wireHeader();
  wireWizard();
  wirePackages();
  wireSetups();
  window.addEventListener('resize', redrawTimeline);
  try {
    await loadConfig();
  } catch (err) {
    showError(err);
  }
  await Promise.all([
    loadEnv().catch(showError), loadAuthStatus(true), checkUpdate(), loadReplays(), loadPackages().catch(showError), loadLocalSetups(),
  ]);
  await pollSim();
  refreshWizardControls();
  startSimPoll();
}

startStudio();

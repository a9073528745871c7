// The Studio's views in a real browser against the real `stewdesk serve`,
// with kvsim under a private Xvfb and kvservice. The tests run in order and
// share one stack and tab: the wizard renders the package that the package
// tests preview and submit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync } from 'node:fs';
import path from 'node:path';
import {
  useStudio, bannerText, screenshot, writeFixture, VERIFY_CODE, artefactDir,
} from './harness.mjs';

const MARKUP_DESCRIPTION = 'Car 40 <img src=x onerror="window.__xss=1"> rejoined <b>into</b> me';
const MARKUP_FAMILY = '<img src=x onerror="window.__xss=2">Quali';

const studio = useStudio();
let tab; // the shared tab of the flow tests

// The flow tests share one tab; a test run on its own opens it.
async function flowTab() {
  if (!tab) tab = await studio.open();
  return tab;
}

async function windowFields(page) {
  return page.evaluate(() => ['winStart', 'winPeak', 'winEnd'].map((id) => Number(document.getElementById(id).value)));
}

// Whether the submit and the verify buttons are drawn as the primary action.
function primaries(page) {
  return page.evaluate(() => ['submitBtn', 'verifyBtn'].map((id) => document.getElementById(id).classList.contains('primary')));
}

async function assertNoScriptRan(page) {
  assert.equal(await page.evaluate(() => window.__xss), undefined, 'markup from the server was run');
}

test('the page loads with its token, the live simulator and no errors', async () => {
  tab = await studio.open();
  const { page, problems } = tab;
  const token = await page.getAttribute('meta[name="kv-csrf"]', 'content');
  assert.match(token, /^[0-9a-f]{32}$/);
  await page.waitForFunction(() => /^Korvane Connected \(Sess #\d+\)$/.test(document.getElementById('simPill').textContent));
  assert.equal(await page.textContent('#ffmpegPill'), 'ffmpeg ready');
  assert.match(await page.textContent('#versionPill'), /^v\d+\.\d+\.\d+$/);
  assert.equal(await page.title(), 'stewdesk — Local Replay & Protest Studio');
  await page.waitForTimeout(1700); // one more simulator poll
  assert.deepEqual(problems, []);
  await screenshot(page, 'shell');
});

test('a protest goes from replay selection through the timeline to a rendered package', { timeout: 300000 }, async () => {
  const { page } = await flowTab();
  await page.click('#replayList li:has-text("1000001_demo.rpy")');
  await bannerText(page, /^Replay ready: 1000001_demo\.rpy/);
  await page.waitForSelector('#liveMatch .pill:has-text("Live Sim Match")');
  await screenshot(page, 'wizard-step1');

  // Moving forward without a description is refused and stays on step 2.
  await page.click('#step1 button.next');
  await page.click('#step2 button.next');
  assert.match(await page.textContent('#statusBanner'), /^Complete Step 2 first/);
  assert.equal(await page.isVisible('#step2'), true);
  await page.selectOption('#violationSelect', 'unsafe_rejoin');
  await page.fill('#description', MARKUP_DESCRIPTION);
  // The refusal goes once its cause is gone.
  assert.equal(await page.isVisible('#statusBanner'), false);
  await screenshot(page, 'wizard-step2');
  await page.click('#step2 button.next');
  await page.waitForSelector('#step3', { state: 'visible' });
  // The new step's heading has the focus.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Step 3 — Pick the Clip Window');

  // Incidents are named in words, the star is explained, and time order is offered beside rank.
  const chipTexts = () => page.$$eval('#clusterChips .chip[data-key]:not([data-key=""])', (cs) => cs.map((c) => c.textContent));
  const ranked = await chipTexts();
  for (const t of ranked) assert.match(t, /^\d\d:\d\d\.\d · (Car #\d+|Car idx \d+|Incident) · [a-z][a-z ,-]+( ★)?$/, t);
  assert.ok(!ranked.some((t) => /_v\d|player_/.test(t)), ranked.join(' | '));
  if (ranked.some((t) => t.endsWith('★'))) assert.match(await page.textContent('#clusterStarNote'), /★ = your car/);
  await page.click('#clusterOrder button[data-order="time"]');
  const byTime = await chipTexts();
  assert.deepEqual(byTime, [...ranked].sort());
  await page.click('#clusterOrder button[data-order="rank"]');
  assert.deepEqual(await chipTexts(), ranked);
  // Ordering the incidents leaves the timeline's marker choice as it was.
  assert.deepEqual(await page.$$eval('.tlmode.active', (bs) => bs.map((b) => b.dataset.target || b.dataset.order)), ['rank', 'peak']);

  // The timeline shows the incidents: one marker per cluster along its top.
  const label = await page.getAttribute('#timeline', 'aria-label');
  const incidents = Number(label.match(/(\d+) incident/)[1]);
  assert.ok(incidents > 0, label);
  const markerPainted = await page.evaluate(async () => {
    const { timelineGeometry, TL } = await import('/timeline.js');
    const { topClusters } = await import('/clip_window.js');
    const canvas = document.getElementById('timeline');
    const g = timelineGeometry(canvas);
    const scale = canvas.width / g.width;
    const c = topClusters()[0];
    const px = canvas.getContext('2d').getImageData(Math.round(g.x(c.peak_frame) * scale), Math.round((TL.top + 2) * scale), 1, 1).data;
    return px[3] > 0;
  });
  assert.ok(markerPainted, 'no incident marker at the first cluster peak');

  // The keyboard moves the chosen marker and steps through the incidents.
  await page.focus('#timeline');
  await page.keyboard.press('i');
  const [, peak] = await windowFields(page);
  await page.keyboard.press('ArrowRight');
  assert.equal((await windowFields(page))[1], peak + 1);
  await page.keyboard.press('Shift+ArrowLeft');
  assert.equal((await windowFields(page))[1], peak + 1 - 60);
  await page.waitForFunction(() => document.getElementById('rationale').textContent === 'Window rationale: User-selected incident window.');
  // PageDown moves the window to the next incident but leaves the accused as chosen.
  const accusedBefore = await page.inputValue('#accusedSelect');
  await page.keyboard.press('PageDown');
  const chip = await page.waitForSelector('#clusterChips .chip.active[data-key]:not([data-key=""])');
  const [cs, cp, ce] = (await chip.getAttribute('data-key')).split('-').map(Number);
  assert.deepEqual(await windowFields(page), [Math.max(0, cs - 180), cp, ce + 150]);
  assert.equal(await page.inputValue('#accusedSelect'), accusedBefore);
  await page.waitForFunction(() => /^Window rationale: Automatic window around the chosen incident \(/.test(document.getElementById('rationale').textContent));
  await page.waitForFunction(() => /^Valid \d+\.\ds clip/.test(document.getElementById('windowCheck').textContent));
  // Frames show their times, and every line gives the same clip length.
  const [ws, wp, we] = await windowFields(page);
  const times = await page.evaluate(async (frames) => {
    const { frameToTime } = await import('/studio.js');
    return frames.map(frameToTime);
  }, [ws, wp, we]);
  assert.deepEqual(await page.$$eval('.frame-time', (ts) => ts.map((t) => t.textContent)), times);
  const seconds = ((we - ws) / 60).toFixed(1);
  await page.waitForFunction((sec) => document.getElementById('step3Status').textContent.startsWith('Clip window: ' + sec + 's'), seconds);
  assert.match(await page.textContent('#windowCheck'), new RegExp('^Valid ' + seconds.replace('.', '\\.') + 's clip'));
  assert.ok((await page.textContent('#contextLine')).includes('(' + seconds + 's)'));

  // A chip whose incident has another car changes the accused visibly: Details marks it and a notice says so.
  const other = await page.$$eval('#clusterChips .chip[data-key]:not([data-key=""]):not(.active)', (cs) => cs.map((c) => c.dataset.key));
  const accusedNow = await page.inputValue('#accusedSelect');
  let changed = false;
  for (const key of other) {
    await page.click(`#clusterChips .chip[data-key="${key}"]`);
    if (await page.inputValue('#accusedSelect') !== accusedNow) { changed = true; break; }
  }
  assert.ok(changed, 'no incident of another car');
  assert.match(await page.textContent('#statusBanner'), /^Accused changed from .* to #\d+.* for the incident at \d\d:\d\d\.\d — check What Happened in Step 2\.$/);
  assert.equal(await page.getAttribute('#step2Nav', 'class').then((c) => c.includes('attention')), true);
  await page.click('#stepNav button[data-step="2"]');
  assert.match(await page.textContent('#accusedNote'), /^Changed from .* to #\d+/);
  await page.click('#accusedNote button');
  assert.equal(await page.isVisible('#accusedNote'), false);
  await page.click('#step2 button.next');
  await page.waitForFunction(() => /^Valid \d+\.\ds clip/.test(document.getElementById('windowCheck').textContent));
  await screenshot(page, 'wizard-step3');
  await page.evaluate(() => { document.getElementById('toasts').hidden = true; document.activeElement.blur(); });
  await (await page.$('#view-wizard')).screenshot({ path: path.join(artefactDir, 'studio-wizard.png') });
  await page.evaluate(() => { document.getElementById('toasts').hidden = false; });

  await page.click('#step3 button.next');
  await page.waitForSelector('#step4', { state: 'visible' });
  // Keep two angles so the recording stays short.
  await page.waitForSelector('#angleBoxes input');
  const boxes = await page.$$('#angleBoxes input');
  for (const box of boxes.slice(2)) await box.uncheck();
  await page.waitForFunction(() => document.querySelectorAll('#shotTable tbody tr').length === 2);
  await page.waitForFunction(() => /^Planned upload \(2 angles \+ mashup \+ 6 snapshots\): \d+\.\ds of angle video; its size is measured after rendering, in Saved Packages\.$/
    .test(document.getElementById('sizeEstimate').textContent));
  // The dossier preview is formatted text; the description's markup stays text.
  await page.click('#step4 details summary');
  assert.ok(await page.$('#dossierPreview h3'));
  assert.ok(await page.$('#dossierPreview table'));
  assert.equal(await page.$('#dossierPreview img'), null);
  // (the dossier escapes the narrative itself; the page shows exactly its characters)
  assert.ok((await page.textContent('#dossierPreview')).includes('Car 40 &lt;img src=x onerror="window.__xss=1"&gt; rejoined'));
  await page.click('#step4 details summary');
  await screenshot(page, 'wizard-step4');
  const simControlsDisabled = () => page.$$eval('button.jump, #pauseSimBtn, #playSimBtn', (bs) => bs.map((b) => b.disabled));
  assert.deepEqual(await simControlsDisabled(), [false, false, false, false, false]);

  // A render aborted while it records leaves the wizard as it was.
  const angleShown = () => page.waitForFunction(() => /\[Angle \d\/2\]/.test(document.querySelector('#renderProgress .label').textContent),
    null, { timeout: 60000 });
  await page.click('#renderBtn');
  await angleShown();
  // While the render records, nothing on the page drives the simulator.
  assert.deepEqual(await simControlsDisabled(), [true, true, true, true, true]);
  await page.click('#abortBtn');
  await bannerText(page, /^Capture aborted — Korvane was restored cleanly and partial files were removed\.$/, 60000);
  assert.equal(await page.textContent('#renderProgress .label'), 'Capture aborted by user — Korvane restored and partial files removed.');
  assert.equal(await page.isVisible('#step4'), true);
  assert.deepEqual(await simControlsDisabled(), [false, false, false, false, false]);

  await page.click('#renderBtn');
  await angleShown();
  assert.equal(await page.isVisible('#abortBtn'), true);
  await bannerText(page, /^Package pkg_[0-9a-f]{12} created — preview/, 240000);
  await page.waitForSelector('#view-packages', { state: 'visible' });
  await page.waitForSelector('#pkgDetail', { state: 'visible' });
  assert.match(await page.textContent('#pkgTitle'), /^pkg_[0-9a-f]{12} · unsafe rejoin$/);
});

test('the package is previewed, prechecked and submitted with live progress', { timeout: 180000 }, async () => {
  const { page } = await flowTab();
  // The description came back from the server and shows as text.
  assert.ok((await page.textContent('#pkgPills')).includes(MARKUP_DESCRIPTION));
  assert.equal(await page.$('#pkgPills img'), null);
  await assertNoScriptRan(page);

  // The first clip plays; the second tab switches the source.
  await page.waitForFunction(() => document.getElementById('pkgVideo').currentTime > 0.2, null, { timeout: 20000 });
  const tabs = await page.$$('#angleTabs .chip');
  assert.ok(tabs.length >= 3, 'two clips and the mashup');
  await tabs[1].click();
  await page.waitForFunction(() => document.getElementById('pkgVideo').readyState >= 2);

  // Snapshots replace the video, step with buttons and keys, Escape returns.
  const count = (await page.$$('#snapRail .thumb')).length;
  assert.equal(count, 6);
  await page.click('#snapRail .thumb >> nth=0');
  await page.waitForFunction(() => document.getElementById('snapImage').naturalWidth > 0);
  assert.equal(await page.textContent('#snapPos'), `1 / ${count}`);
  await page.click('#snapNext');
  assert.equal(await page.textContent('#snapPos'), `2 / ${count}`);
  await page.click('#snapPrev');
  await page.click('#snapPrev');
  assert.equal(await page.textContent('#snapPos'), `${count} / ${count}`);
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.textContent('#snapPos'), `1 / ${count}`);
  await screenshot(page, 'packages-snapshot');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#pkgVideo'), true);
  await screenshot(page, 'packages');

  // The list tells packages apart by when they were made and whether they were submitted.
  assert.match(await page.textContent('#packageList li.active .when'), /^Made .+ · Not submitted$/);
  assert.match(await page.textContent('#pkgPills'), /Made /);
  // Before sign-in the primary action is the sign-in: the submit button opens it.
  assert.equal(await page.textContent('#submitBtn'), 'Sign In to Submit');
  assert.deepEqual(await primaries(page), [false, true]);
  await page.click('#submitBtn');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'codeInput');
  await page.click('#tabs .tab[data-view="wizard"]');
  // Sign in from the header pill: the panel opens with the code field focused.
  await page.click('#authPill');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'codeInput');
  await page.fill('#codeInput', VERIFY_CODE.toLowerCase());
  await page.click('#verifyBtn');
  await bannerText(page, /^Verification succeeded! Session saved automatically\.$/);
  assert.match(await page.textContent('#authPill'), /^Verified/);
  assert.match(await page.textContent('#quotaLine'), /^Protests: \d+\/\S+ · AI Checks: /);
  assert.equal(await page.textContent('#submitBtn'), 'Submit Completed Protest Package');
  assert.deepEqual(await primaries(page), [true, false]);
  const used = async (what) => Number((await page.textContent('#quotaLine')).match(new RegExp(what + ': (\\d+)/'))[1]);
  const checksBefore = await used('AI Checks');

  await page.click('#precheckBtn');
  await bannerText(page, /^AI First-Run Check: /);
  assert.match(await page.textContent('#precheckCard'), /Advisory Verdict: /);
  // The quotas refresh after the check, and a good capture is not drawn as a warning.
  await page.waitForFunction(async (n) => Number(document.getElementById('quotaLine').textContent.match(/AI Checks: (\d+)\//)[1]) === n, checksBefore + 1);
  const capture = await page.$('#precheckCard .pill:has-text("Capture: ")');
  assert.equal(await capture.textContent(), 'Capture: good');
  assert.equal(await capture.getAttribute('class'), 'pill ok');
  const protestsBefore = await used('Protests');

  // Record every progress text the bar shows while the submission runs.
  await page.evaluate(() => {
    window.__progress = [];
    const label = document.querySelector('#submitProgress .label');
    new MutationObserver(() => window.__progress.push(label.textContent)).observe(label, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#submitBtn');
  await bannerText(page, /^Submitted! Remote ID: \S+ \(http:\/\/127\.0\.0\.1:\d+\/\?id=/, 120000);
  const seen = await page.evaluate(() => window.__progress);
  assert.ok(seen.some((t) => !t.startsWith('100%')), 'no progress before the end: ' + JSON.stringify(seen));
  assert.match(seen[seen.length - 1], /^100% Submitted! Remote ID: /);
  assert.match(await page.textContent('#pkgPills'), /Submitted \(\S+\)/);
  assert.equal(await page.isDisabled('#submitBtn'), true);
  // The stewards' address is a link; the list and the quotas show the submission.
  assert.match(await page.getAttribute('#pkgPills a', 'href'), /^http:\/\/127\.0\.0\.1:\d+\/\?id=/);
  await page.waitForFunction(() => / · Submitted/.test(document.querySelector('#packageList li.active .when').textContent));
  await page.waitForFunction(async (n) => Number(document.getElementById('quotaLine').textContent.match(/Protests: (\d+)\//)[1]) === n, protestsBefore + 1);
  await screenshot(page, 'packages-submitted');
});

test('a setup is uploaded, compared, installed and shared', { timeout: 120000 }, async () => {
  const { page } = await flowTab();
  const sto = path.join(studio.stack.dirs.setups, 'gt3car', 'base.sto');
  writeFixture(sto, 'setup version one\n');
  await page.click('#tabs .tab[data-view="setups"]');
  // A message of another view is not shown here.
  assert.equal(await page.isVisible('#statusBanner'), false);
  await page.waitForSelector('#localSetupList li:has-text("base.sto")');
  await page.click('#localSetupList li:has-text("base.sto")');
  assert.equal(await page.inputValue('#upRelPath'), 'gt3car/base.sto');
  assert.equal(await page.inputValue('#upName'), 'base');
  await page.fill('#upName', MARKUP_FAMILY);
  await page.fill('#upYaml', 'CarSetup:\n  Tires:\n    LeftFront:\n      Pressure: 150 kPa\n');
  await page.fill('#upTemp', '31.5');
  await page.click('#uploadBtn');
  await bannerText(page, /^Uploaded verified setup \(\S+\) v1\.$/);
  // The form is cleared for the next upload.
  assert.deepEqual(await page.$$eval('#upRelPath, #upName, #upYaml, #upTemp', (fs) => fs.map((f) => f.value)), ['', '', '', '']);
  await page.waitForSelector('#vaultList li.active');
  assert.ok((await page.textContent('#vaultList')).includes(MARKUP_FAMILY));
  assert.equal(await page.$('#vaultList img, #familyTitle img, #upFamily img'), null);
  await assertNoScriptRan(page);

  writeFixture(sto, 'setup version two\n');
  await page.click('#localSetupList li:has-text("base.sto")');
  await page.selectOption('#upFamily', { index: 1 });
  await page.fill('#upYaml', 'CarSetup:\n  Tires:\n    LeftFront:\n      Pressure: 148 kPa\n');
  await page.click('#uploadBtn');
  await bannerText(page, /^Uploaded verified setup \(\S+\) v2\.$/);
  await page.waitForFunction(() => document.querySelectorAll('#versionTable tbody tr').length === 2);
  assert.equal(await page.inputValue('#diffFrom'), '1');
  assert.equal(await page.inputValue('#diffTo'), '2');
  await page.click('#compareBtn');
  await page.waitForSelector('#diffResult table');
  const diff = await page.textContent('#diffResult');
  assert.ok(diff.includes('150 kPa') && diff.includes('148 kPa'), diff);

  await page.click('#versionTable tbody tr:has-text("v1") button');
  await bannerText(page, /^Installed v1 \(SHA-256 verified\) to .*base\.sto \(previous backed up\)$/);
  assert.equal(readFileSync(sto, 'utf8'), 'setup version one\n');

  await page.click('#mintShareBtn');
  await page.waitForSelector('#shareBanner:not([hidden])');
  const code = (await page.textContent('#shareBanner')).match(/hidden later\): (\S+) \(expires/)[1];
  await page.waitForSelector('#shareList button[data-revoke]');
  await page.fill('#shareCodeInput', code);
  await page.click('#previewShareBtn');
  await page.waitForSelector('#sharePreview:not([hidden])');
  assert.match(await page.textContent('#sharePreviewLine'), / \(gt3car\) · v\d+ · base\.sto \(\d+ B\) · Env: members · SHA256: [0-9a-f]{16}\.\.\.$/);
  await page.click('#installShareBtn');
  await bannerText(page, /^Installed shared setup \(SHA-256 verified\) to .*Shared.*base\.sto/);
  assert.ok(existsSync(path.join(studio.stack.dirs.setups, 'gt3car', 'Shared', 'base.sto')));
  await screenshot(page, 'setups');

  await page.click('#shareList button[data-revoke]');
  await bannerText(page, /^Share code revoked\.$/);
  await page.waitForFunction(() => document.getElementById('shareList').textContent.includes('Revoked'));
});

test('a saved package restores into the wizard for a re-render', async () => {
  const { page } = await flowTab();
  await page.click('#tabs .tab[data-view="packages"]');
  await page.click('#packageList li[data-id]');
  await page.waitForSelector('#pkgDetail', { state: 'visible' });
  const id = (await page.textContent('#pkgTitle')).split(' ')[0];
  await page.click('#editBtn');
  await bannerText(page, new RegExp('^Loaded ' + id + ' into the wizard'));
  assert.equal(await page.isVisible('#step3'), true);
  assert.equal(await page.inputValue('#description'), MARKUP_DESCRIPTION);
  assert.equal(await page.inputValue('#violationSelect'), 'unsafe_rejoin');
  const ticked = await page.$$eval('#angleBoxes input:checked', (boxes) => boxes.length);
  assert.equal(ticked, 2, 'the two recorded angles are ticked again');
  await page.waitForFunction(() => /^Valid \d+\.\ds clip/.test(document.getElementById('windowCheck').textContent));
});

test('without its replay a saved package restores as a read-only preview', async () => {
  const { page } = await flowTab();
  const replay = path.join(studio.stack.dirs.replays, '1000001_demo.rpy');
  renameSync(replay, replay + '.away');
  try {
    await page.click('#tabs .tab[data-view="packages"]');
    await page.click('#packageList li[data-id]');
    await page.waitForSelector('#pkgDetail', { state: 'visible' });
    const id = (await page.textContent('#pkgTitle')).split(' ')[0];
    await page.evaluate(() => { document.getElementById('statusBanner').textContent = ''; });
    await page.click('#editBtn');
    await bannerText(page, new RegExp('^Loaded ' + id + ' into the wizard'));
    assert.equal(await page.isVisible('#step2'), true);
    assert.equal(await page.inputValue('#sessionLine'), '1000001_demo.rpy (read-only settings preview)');
    for (const step of ['3', '4']) assert.equal(await page.isEnabled(`#stepNav button[data-step="${step}"]`), true);
    await page.click('#stepNav button[data-step="4"]');
    assert.equal(await page.isVisible('#step4'), true);
    assert.ok((await page.$$('#shotTable tbody tr')).length > 0);
  } finally {
    renameSync(replay + '.away', replay);
  }
});

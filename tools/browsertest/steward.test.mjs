// Steward checks in a real browser against the real `stewdesk serve`, with
// kvsim under a private Xvfb: the wizard's checklist shows the missing
// context of the planner's automatic window, one click widens it, the
// render makes a package whose checklist passes, and the export downloads
// the archive for a league's form; the selector and the checklist as a
// driver uses them (keyboard, reload, restart, environments, a narrow
// window, markup in a profile's name), and the submit confirmation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import {
  useStudio, bannerText, startServer, stopServer, screenshot, writeFixture,
} from './harness.mjs';

// A profile of the user's whose name holds markup.
const MARKUP_PROFILE = '<img src=x onerror="window.__xss=1">league';

const studio = useStudio((stack) => {
  writeFixture(path.join(stack.dirs.home, '.config', 'stewdesk', 'evidence_profiles.json'),
    JSON.stringify({ profiles: [{ name: MARKUP_PROFILE, context_before_s: 12, context_after_s: 12 }] }));
});

async function bannerGone(page) {
  await page.waitForFunction(() => document.getElementById('statusBanner').hidden);
}

function summaryOf(page, container) {
  return page.evaluate((c) => document.querySelector(c + ' .steward-summary')?.textContent || '', container);
}

// toStep4 picks the demo replay and walks the wizard to its fourth step.
async function toStep4(page) {
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await page.click('#replayList li:has-text("1000001_demo.rpy")');
  await bannerText(page, /^Replay ready: 1000001_demo\.rpy/);
  await page.waitForSelector('#liveMatch .pill:has-text("Live Sim Match")');
  await page.click('#step1 button.next');
  await page.selectOption('#violationSelect', 'unsafe_rejoin');
  await page.fill('#description', 'Car #40 rejoined from the grass into my line at the exit of turn 3');
  await page.click('#step2 button.next');
  await page.waitForSelector('#step3', { state: 'visible' });
  await page.click('#step3 button.next');
  await page.waitForSelector('#step4', { state: 'visible' });
  await page.waitForSelector('#stewardPlanChecklist .steward-summary');
}

function checkStatus(page, container, id) {
  return page.getAttribute(`${container} li.steward-check[data-id="${id}"]`, 'data-status');
}

// The archive's entries and report.txt's digest lines checked by Python's
// zipfile and hashlib, as a steward would with sha256sum.
function readArchive(file) {
  const script = `
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = [n for n in z.namelist() if not n.endswith('/')]
report = z.read('report.txt').decode()
ok = all(f"{hashlib.sha256(z.read(n)).hexdigest()}  {n}" in report.splitlines() for n in names if n != 'report.txt')
print(json.dumps({"names": sorted(names), "digests_ok": ok, "report": report}))`;
  return JSON.parse(execFileSync('python3', ['-c', script, file]).toString());
}

test('plan, widen the window in one click, render, all checks pass, export downloads the archive', { timeout: 400000 }, async () => {
  const ctx = await studio.browser.newContext({ viewport: { width: 1280, height: 900 } });
  await ctx.grantPermissions(['clipboard-read', 'clipboard-write']);
  const { page, problems } = await studio.open(ctx);
  await toStep4(page);

  // The quick profile; two angles keep the recording short.
  await page.waitForSelector('#stewardProfile select option[value="quick"]', { state: 'attached' });
  await page.selectOption('#stewardProfile select', 'quick');
  await page.waitForSelector('#angleBoxes input');
  for (const name of ['focal_cockpit', 'protester_cockpit']) await page.uncheck(`#angleBoxes input[value="${name}"]`);
  await page.waitForFunction(() => document.querySelectorAll('#shotTable tbody tr').length === 2);

  // The planner's automatic window (5.8 s in all) is shorter than stewards ask.
  await page.waitForFunction(() => /profile quick/.test(document.querySelector('#stewardPlanChecklist .steward-summary')?.textContent || '')
    && document.querySelector('#stewardPlanChecklist li[data-id="context_before"]')?.dataset.status === 'fail');
  assert.match(await page.textContent('#stewardPlanChecklist li[data-id="context_before"]'), /3\.3 s before the impact \(profile quick asks 5 s\)/);
  assert.equal(await checkStatus(page, '#stewardPlanChecklist', 'context_after'), 'fail');
  assert.equal(await checkStatus(page, '#stewardPlanChecklist', 'angles'), 'pass');
  await screenshot(page, 'steward-plan-checklist');

  await page.click('#stewardPlanChecklist li[data-id="context_before"] button[data-action="widen"]');
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist .steward-summary')?.dataset.ok === 'true');
  assert.match(await page.textContent('#stewardPlanChecklist .steward-summary'), /^Steward-ready \(profile quick\): all checks passed$/);
  const windowFields = await page.evaluate(() => ['winStart', 'winPeak', 'winEnd'].map((id) => Number(document.getElementById(id).value)));
  assert.equal(windowFields[2] - windowFields[0], 600, 'a 10 s window set by hand');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#shotTable tbody tr').length), 2);

  await page.click('#renderBtn');
  await bannerText(page, /^Package pkg_[0-9a-f]{12} created — preview/, 300000);
  await page.waitForSelector('#pkgDetail', { state: 'visible' });
  await page.waitForFunction(() => document.querySelector('#stewardPackageChecklist .steward-summary')?.dataset.ok === 'true', null, { timeout: 20000 });
  assert.match(await page.textContent('#stewardPackageChecklist .steward-summary'), /^Steward-ready \(profile quick\): all checks passed$/);
  for (const id of ['context_before', 'context_after', 'angles', 'real_speed', 'narrative', 'deadline', 'integrity']) {
    assert.equal(await checkStatus(page, '#stewardPackageChecklist', id), 'pass', id);
  }
  await screenshot(page, 'steward-package-checklist');

  // By keyboard: the focus is back on the button once the archive is written.
  await page.focus('#stewardPackageChecklist button.steward-export');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  const id = (await page.textContent('#pkgTitle')).split(' ')[0];
  assert.equal(download.suggestedFilename(), id + '-steward.zip');
  const file = await download.path();
  assert.ok(existsSync(file));
  assert.equal(readFileSync(file).subarray(0, 2).toString(), 'PK');
  const archive = readArchive(file);
  assert.ok(archive.digests_ok, archive.report);
  assert.deepEqual(archive.names.filter((n) => !n.includes('/')), ['dossier.md', 'mashup.mp4', 'report.txt', 'telemetry.csv']);
  assert.equal(archive.names.filter((n) => n.startsWith('clips/')).length, 2);
  assert.ok(archive.names.some((n) => n.startsWith('screenshots/')));
  assert.match(archive.report, /Steward check \(profile quick\): all checks passed/);
  await page.waitForFunction(() => document.activeElement?.classList.contains('steward-export'));
  assert.match(await bannerText(page, /^Saved pkg_/), new RegExp('^Saved ' + id + '-steward\\.zip \\(\\d+(\\.\\d)? [KM]?B\\)\\.$'));

  await page.click('#stewardPackageChecklist button.steward-copy');
  await bannerText(page, /^Form text copied\.$/);
  const formText = await page.inputValue('#stewardPackageChecklist .steward-form-text');
  assert.match(formText, /Cars involved: #\d+ \(accused\)/);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), formText);
  // The message is Saved Packages' own: it goes when the driver leaves.
  await page.click('#tabs .tab[data-view="wizard"]');
  await bannerGone(page);

  // The choice is remembered for the environment, outside profiles.json.
  const choice = JSON.parse(readFileSync(path.join(studio.stack.dirs.home, '.config', 'stewdesk', 'evidence_profile_choice.json'), 'utf8'));
  assert.deepEqual(choice, { environments: { members: 'quick' } });
  assert.deepEqual(problems, []);

  // Under the standard profile the package fails checks: submitting asks
  // first, and goes on when the driver says so (never blocked).
  await page.selectOption('#stewardProfile select', 'standard');
  await page.click('#tabs .tab[data-view="packages"]');
  await page.waitForFunction(() => /^Steward-ready \(profile standard\): \d+ checks? failed/.test(document.querySelector('#stewardPackageChecklist .steward-summary')?.textContent));
  await page.route('**/api/auth/status**', async (route) => {
    const real = await (await route.fetch()).json();
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ...real, authenticated: true, label: 'Test Driver', quotas: {} }) });
  });
  await page.evaluate(async () => (await import('/signin.js')).loadAuthStatus(false));
  await page.waitForFunction(() => document.getElementById('submitBtn').textContent === 'Submit Completed Protest Package');
  const submits = [];
  await page.route('**/api/packages/*/submit', (route) => {
    submits.push(route.request().url());
    route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ error: 'The service stand-in is away.' }) });
  });
  const asked = [];
  page.removeAllListeners('dialog');
  page.on('dialog', (d) => {
    asked.push(d.message());
    return asked.length === 1 ? d.dismiss() : d.accept();
  });
  await Promise.all([page.waitForEvent('dialog'), page.click('#submitBtn')]);
  await Promise.all([page.waitForEvent('dialog'), page.click('#submitBtn')]);
  await page.waitForSelector('#submitProgress.bad');
  assert.equal(asked.length, 2);
  assert.match(asked[0], /^This package fails \d+ steward checks? \(profile standard\):\n- context_before: /);
  assert.equal(submits.length, 1, 'only the confirmed submit is sent');
  await ctx.close();
});

test('the selector and the plan checklist as a driver uses them', { timeout: 200000 }, async () => {
  const ctx = await studio.browser.newContext({ viewport: { width: 390, height: 844 } });
  const { page } = await studio.open(ctx);
  await toStep4(page);
  const selected = () => page.$eval('#stewardProfile select', (s) => s.value);

  // A user's profile name is text wherever it shows.
  assert.ok((await page.$$eval('#stewardProfile option', (os) => os.map((o) => o.textContent))).some((t) => t.startsWith(MARKUP_PROFILE + ' — 12 s / 12 s')));
  // A refused choice is said in Step 4, the selector goes back, and the
  // message goes once a choice is taken.
  await page.route('**/api/steward/profile', (r) => r.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"the choice cannot be saved"}' }), { times: 1 });
  await page.selectOption('#stewardProfile select', MARKUP_PROFILE);
  await bannerText(page, /^the choice cannot be saved$/);
  await page.waitForFunction(() => document.querySelector('#stewardProfile select').value === 'standard');
  await page.selectOption('#stewardProfile select', MARKUP_PROFILE);
  await bannerGone(page);
  await page.waitForFunction((p) => document.querySelector('#stewardPlanChecklist .steward-summary')?.textContent.includes('(profile ' + p + ')'), MARKUP_PROFILE);
  assert.equal(await page.$('#stewardProfile img, #stewardPlanChecklist img'), null);
  assert.equal(await page.evaluate(() => window.__xss), undefined);

  // Keyboard only: the fix is a button; after it the focus is on the new summary.
  await page.uncheck('#angleBoxes input[value="focal_cockpit"]');
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist li[data-id="angles"]')?.dataset.status === 'fail');
  await page.focus('#stewardPlanChecklist li[data-id="angles"] button[data-action="tick"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist li[data-id="angles"]')?.dataset.status === 'pass');
  assert.equal(await page.isChecked('#angleBoxes input[value="focal_cockpit"]'), true);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'steward-summary bad-text');
  // Both short sides share one fix, offered once; 12 s a side fits the 30 s clip.
  assert.equal((await page.$$('#stewardPlanChecklist button[data-action="widen"]')).length, 1);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'widen');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist .steward-summary')?.dataset.ok === 'true');
  const frames = await page.$$eval('#winStart, #winPeak, #winEnd', (fs) => fs.map((f) => Number(f.value)));
  assert.equal(frames[2] - frames[0], 1440);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, 'step 4 fits a 390 px window');
  await screenshot(page, 'steward-plan-checklist-390');

  // A reload keeps the step, the choice and the fixed window.
  await page.reload();
  await page.waitForSelector('#step4', { state: 'visible' });
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist .steward-summary')?.dataset.ok === 'true');
  assert.equal(await selected(), MARKUP_PROFILE);

  // A broken evidence_profiles.json is said beside the selector, and no longer once it is mended.
  const profilesFile = path.join(studio.stack.dirs.home, '.config', 'stewdesk', 'evidence_profiles.json');
  const goodProfiles = readFileSync(profilesFile, 'utf8');
  writeFixture(profilesFile, '{"profiles": [{"name": "x", "bogus": 1}]}');
  await page.uncheck('#angleBoxes input[value="focal_far_chase"]');
  await page.waitForFunction(() => /^Steward check unavailable: .*unknown key/.test(document.getElementById('stewardPlanChecklist').textContent.replace(/^Is this protest steward-ready\?/, '')));
  await page.waitForFunction(() => /evidence_profiles\.json: profile "x" key "bogus": unknown key$/.test(document.querySelector('#stewardProfile .steward-profile-note').textContent));
  writeFixture(profilesFile, goodProfiles);
  await page.check('#angleBoxes input[value="focal_far_chase"]');
  await page.waitForFunction(() => document.querySelector('#stewardPlanChecklist .steward-summary')?.dataset.ok === 'true');
  await page.waitForFunction(() => document.querySelector('#stewardProfile .steward-profile-note').textContent === '');
  assert.equal(await selected(), MARKUP_PROFILE);

  // The choice is the environment's own; a switch forgets the plan, and its checklist with it.
  await page.selectOption('#envSelect', 'staging');
  await page.waitForFunction(() => document.querySelector('#stewardProfile select').value === 'standard');
  assert.equal(await page.$('#stewardPlanChecklist .steward-check'), null);
  await page.selectOption('#envSelect', 'members');
  await page.waitForFunction((p) => document.querySelector('#stewardProfile select').value === p, MARKUP_PROFILE);
  assert.equal(await page.$('#stewardPlanChecklist .steward-check'), null);
  await ctx.close();

  // A restart of the Studio keeps it.
  const addr = new URL(studio.stack.url).host;
  await stopServer(studio.stack);
  await startServer(studio.stack, addr);
  const again = await studio.open();
  await again.page.waitForFunction((p) => document.querySelector('#stewardProfile select').value === p, MARKUP_PROFILE);
  await again.ctx.close();
});

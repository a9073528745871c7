// Steward checks in a real browser against the real `stewdesk serve`, with
// kvsim under a private Xvfb: the wizard's checklist shows the missing
// context of the planner's automatic window, one click widens it, the
// render makes a package whose checklist passes, and the export downloads
// the archive for a league's form.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startStack, stopStack, launchBrowser, openStudio, screenshot } from './harness.mjs';

let stack;
let browser;

before(async () => {
  stack = await startStack();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  await stopStack(stack);
});

async function bannerText(page, pattern, timeout = 30000) {
  await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('statusBanner').textContent), pattern.source, { timeout });
  return page.textContent('#statusBanner');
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
  const { page, problems } = await openStudio(browser, stack.url);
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

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#stewardPackageChecklist button.steward-export')]);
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
  await page.waitForFunction(() => /^Saved pkg_/.test(document.querySelector('#stewardPackageChecklist .steward-export-status').textContent));

  await page.click('#stewardPackageChecklist button.steward-copy');
  await page.waitForFunction(() => /Cars involved: #\d+ \(accused\)/.test(document.querySelector('#stewardPackageChecklist .steward-form-text').value));

  // The choice is remembered for the environment, outside profiles.json.
  const choice = JSON.parse(readFileSync(path.join(stack.dirs.home, '.config', 'stewdesk', 'evidence_profile_choice.json'), 'utf8'));
  assert.deepEqual(choice, { environments: { members: 'quick' } });
  assert.deepEqual(problems, []);
});

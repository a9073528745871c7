// The Windows Studio under Wine in Debian's chromium: `stewdesk.exe serve`
// with kvsim.exe showing the replay and the Windows ffmpeg recording through
// gdigrab. One protest goes replay -> plan -> render -> listed -> preview.
//
// Run by scripts/test-windows.sh, which sets STEWDESK_WINE_BIN (the folder of
// stewdesk.exe and kvsim.exe), STEWDESK_WINE_FFMPEG (ffmpeg.exe), WINEPREFIX
// and DISPLAY (its Xvfb, the one the Wine prefix's desktop lives on);
// STEWDESK_BIN_DIR names the Linux build's tools (rpywriter, kvservice).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openStudio, screenshot, waitForLine, stopChild, bannerText } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const wineRun = path.join(repo, 'tools', 'wine', 'run.sh');
const linuxBin = process.env.STEWDESK_BIN_DIR || path.join(repo, 'build', 'bin');

// A Linux path as the Windows program sees it (Wine's Z: drive is the root).
const winPath = (p) => 'Z:' + path.resolve(p).replaceAll('/', '\\');

let root;
let browser;
const children = [];
let url = '';
let wineEnv = process.env;

function needEnv(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: run scripts/test-windows.sh`);
  return v;
}

function underWine(exe, args) {
  const child = spawn(wineRun, [path.join(needEnv('STEWDESK_WINE_BIN'), exe), ...args],
    { env: wineEnv, stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  return child;
}

before(async () => {
  needEnv('WINEPREFIX');
  needEnv('DISPLAY');
  const ffmpeg = needEnv('STEWDESK_WINE_FFMPEG');
  root = mkdtempSync(path.join(tmpdir(), 'stewdesk-wine-browser-'));
  const dirs = {};
  for (const d of ['replays', 'setups', 'out', 'captures']) {
    dirs[d] = path.join(root, d);
    mkdirSync(dirs[d], { recursive: true });
  }
  // Wine gives its programs the prefix's own APPDATA and USERPROFILE, so the
  // sign-in of an earlier run in the prefix would be this Studio's too: it
  // gets a session file of its own (and the address below).
  wineEnv = { ...process.env };
  delete wineEnv.STEWDESK_WORKER_URL;
  delete wineEnv.STEWDESK_TOKEN;
  const replay = path.join(dirs.replays, '1000001_demo.rpy');
  execFileSync(path.join(linuxBin, 'rpywriter'), ['--demo', '--out', replay]);
  // Wine starts slowly on a loaded machine: generous waits for the ready lines.
  const sim = underWine('kvsim.exe', ['-rpy', winPath(replay), '-width', '640', '-height', '360', '-x', '60', '-y', '40']);
  await waitForLine(sim, /kvsim ready/, 'kvsim.exe', 120000);
  // The service stand-in (a Linux program) answers the Studio's service
  // calls, such as its update check.
  const service = spawn(path.join(linuxBin, 'kvservice'), ['-port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(service);
  const serviceUrl = (await waitForLine(service, /(http:\/\/127\.0\.0\.1:\d+)/, 'kvservice'))[1];
  // The environment is named so that the address given here is its own for
  // this run, whatever an earlier run in the prefix stored for it.
  const server = underWine('stewdesk.exe', ['serve', '--open=false', '--env', 'members', '--addr', '127.0.0.1:0',
    '--replay-dir', winPath(dirs.replays), '--setups-dir', winPath(dirs.setups), '--out', winPath(dirs.out),
    '--captures-dir', winPath(dirs.captures), '--ffmpeg', winPath(ffmpeg), '--capture-backend', 'gdigrab',
    '--worker-url', serviceUrl, '--session-file', winPath(path.join(root, 'session.json'))]);
  url = (await waitForLine(server, /listening at (http:\/\/\S+)/, 'stewdesk.exe serve', 120000))[1];
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  for (const c of children.reverse()) await stopChild(c);
  if (root) rmSync(root, { recursive: true, force: true, maxRetries: 3 });
});

test('the Windows Studio plans, renders and previews a protest', { timeout: 900000 }, async () => {
  const { page, problems } = await openStudio(browser, url);
  await page.waitForFunction(() => /^Korvane Connected \(Sess #\d+\)$/.test(document.getElementById('simPill').textContent),
    null, { timeout: 60000 });
  await page.waitForFunction(() => document.getElementById('ffmpegPill').textContent === 'ffmpeg ready',
    null, { timeout: 60000 });

  await page.click('#replayList li:has-text("1000001_demo.rpy")');
  await bannerText(page, /^Replay ready: 1000001_demo\.rpy/, 120000);
  await page.click('#step1 button.next');
  await page.selectOption('#violationSelect', 'unsafe_rejoin');
  await page.fill('#description', 'Car #40 rejoined right in front of me');
  await page.click('#step2 button.next');
  await page.waitForSelector('#step3', { state: 'visible' });
  await page.waitForFunction(() => /^Valid \d+\.\ds clip/.test(document.getElementById('windowCheck').textContent),
    null, { timeout: 60000 });
  await page.click('#step3 button.next');
  await page.waitForSelector('#step4', { state: 'visible' });

  // One angle keeps the recording under Wine short.
  await page.waitForSelector('#angleBoxes input');
  const boxes = await page.$$('#angleBoxes input');
  for (const box of boxes.slice(1)) await box.uncheck();
  await page.waitForFunction(() => document.querySelectorAll('#shotTable tbody tr').length === 1, null, { timeout: 60000 });
  await screenshot(page, 'wine-wizard-step4');

  await page.click('#renderBtn');
  const banner = await bannerText(page, /^Package pkg_[0-9a-f]{12} created — preview/, 600000);
  const id = banner.match(/pkg_[0-9a-f]{12}/)[0];

  // Listed, opened and previewed: the clip plays and the snapshots load.
  await page.waitForSelector('#pkgDetail', { state: 'visible' });
  assert.match(await page.textContent('#pkgTitle'), new RegExp('^' + id + ' · unsafe rejoin$'));
  await page.waitForSelector(`#packageList li[data-id="${id}"]`);
  await page.waitForFunction(() => document.getElementById('pkgVideo').currentTime > 0.2, null, { timeout: 60000 });
  const tabs = await page.$$('#angleTabs .chip');
  assert.ok(tabs.length >= 2, 'the clip and the mashup');
  const thumbs = await page.$$('#snapRail .thumb');
  assert.ok(thumbs.length > 0, 'no snapshots');
  await thumbs[0].click();
  await page.waitForFunction(() => document.getElementById('snapImage').naturalWidth > 0, null, { timeout: 30000 });
  await page.keyboard.press('Escape');
  await screenshot(page, 'wine-package');
  assert.deepEqual(problems, []);
});

// Test harness for the Studio page: starts a private Xvfb, the simulator
// stand-in (kvsim), the service stand-in (kvservice) and the real
// `stewdesk serve`, and opens Debian's chromium through playwright-core;
// useStudio gives a test file all of it for its tests.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const binDir = process.env.STEWDESK_BIN_DIR || path.join(repo, 'build', 'bin');

export const VERIFY_CODE = 'DEMO1-CODE2';
export const artefactDir = process.env.STEWDESK_BROWSER_ARTEFACTS || path.join(repo, 'build', 'browsertest');

function bin(name) {
  const p = path.join(binDir, name);
  if (!existsSync(p)) throw new Error(`missing ${p}: build the project first`);
  return p;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, name);
    if (existsSync(p)) return p;
  }
  throw new Error(`${name} not found on PATH`);
}

// waitForLine resolves with the first match of pattern on the child's stdout.
export function waitForLine(child, pattern, what, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no ready line after ${timeoutMs} ms: ${buffer}`)), timeoutMs);
    const onData = (chunk) => {
      buffer += chunk.toString();
      const m = buffer.match(pattern);
      if (m) {
        clearTimeout(timer);
        child.stdout.off('data', onData);
        resolve(m);
      }
    };
    child.stdout.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code} before it was ready: ${buffer}`));
    });
  });
}

export function stopChild(child) {
  return new Promise((resolve) => {
    if (!child || child.exitCode !== null || child.signalCode !== null) return resolve();
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x720x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 15000);
    child.stdio[3].on('data', (d) => {
      clearTimeout(timer);
      resolve({ child, display: ':' + d.toString().trim() });
    });
    child.once('exit', (code) => reject(new Error('Xvfb exited with ' + code)));
  });
}

// startStack brings up everything one test file needs in a fresh folder.
export async function startStack() {
  const root = mkdtempSync(path.join(tmpdir(), 'stewdesk-browser-'));
  const dirs = {
    root, home: path.join(root, 'home'), replays: path.join(root, 'replays'), setups: path.join(root, 'setups'),
    out: path.join(root, 'out'), captures: path.join(root, 'captures'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  execFileSync(bin('rpywriter'), ['--demo', '--out', path.join(dirs.replays, '1000001_demo.rpy')]);
  const xvfb = await startXvfb();
  const env = {
    ...process.env, DISPLAY: xvfb.display, HOME: dirs.home, XDG_CONFIG_HOME: path.join(dirs.home, '.config'),
    STEWDESK_KVSDK_SHM: path.join(root, 'kvsdk.shm'), STEWDESK_KVSDK_BROADCAST: path.join(root, 'kvsdk.sock'),
  };
  delete env.STEWDESK_WORKER_URL;
  delete env.STEWDESK_TOKEN;
  const stack = { dirs, env, xvfb, children: [], server: null, url: '' };
  try {
    await startHelpers(stack);
    await startServer(stack, '127.0.0.1:0');
  } catch (err) {
    await stopStack(stack);
    throw err;
  }
  return stack;
}

async function startHelpers(stack) {
  const { dirs, env } = stack;
  const sim = spawn(bin('kvsim'), ['-rpy', path.join(dirs.replays, '1000001_demo.rpy')], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  stack.children.push(sim);
  await waitForLine(sim, /kvsim ready/, 'kvsim');
  const service = spawn(bin('kvservice'), ['-port', '0', '-codes', VERIFY_CODE], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  stack.children.push(service);
  stack.serviceUrl = (await waitForLine(service, /(http:\/\/127\.0\.0\.1:\d+)/, 'kvservice'))[1];
}

// serveWrapper is the command put before `stewdesk serve`, split on spaces,
// from STEWDESK_SERVE_WRAPPER (for instance "valgrind --error-exitcode=99"),
// so a memory checker can watch the server while the page drives it.
function serveWrapper() {
  return (process.env.STEWDESK_SERVE_WRAPPER || '').split(/\s+/).filter((w) => w !== '');
}

// startServer runs `stewdesk serve` on addr and records its address.
export async function startServer(stack, addr) {
  const d = stack.dirs;
  const args = ['serve', '--open=false', '--addr', addr, '--replay-dir', d.replays, '--setups-dir', d.setups,
    '--out', d.out, '--captures-dir', d.captures, '--worker-url', stack.serviceUrl];
  const [command, ...commandArgs] = [...serveWrapper(), bin('stewdesk'), ...args];
  const child = spawn(command, commandArgs, { env: stack.env, stdio: ['ignore', 'pipe', 'inherit'] });
  stack.server = child;
  stack.url = (await waitForLine(child, /listening at (http:\/\/\S+)/, 'stewdesk serve'))[1];
  return stack.url;
}

export async function stopServer(stack) {
  await stopChild(stack.server);
  stack.server = null;
}

export async function stopStack(stack) {
  if (!stack) return;
  await stopServer(stack);
  for (const c of stack.children.reverse()) await stopChild(c);
  await stopChild(stack.xvfb.child);
  rmSync(stack.dirs.root, { recursive: true, force: true, maxRetries: 3 });
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: findOnPath('chromium'), headless: true });
}

// openStudio opens a tab on the Studio and records console errors, page
// errors and failed requests so that a test can assert there were none.
export async function openStudio(browser, url, context) {
  const ctx = context || (await browser.newContext({ viewport: { width: 1280, height: 900 } }));
  const page = await ctx.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => {
    // A video whose source is switched cancels its earlier range request.
    const failure = r.failure() ? r.failure().errorText : '';
    if (failure !== 'net::ERR_ABORTED') problems.push('request failed: ' + r.url() + ' ' + failure);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push('HTTP ' + r.status() + ': ' + r.url()); });
  page.on('dialog', (d) => d.accept());
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('versionPill').textContent !== 'v...');
  return { page, ctx, problems };
}

// useStudio gives the calling test file one stack and one browser for all
// its tests: started before the first (then prepare(stack), when given, adds
// the file's own fixtures) and closed and stopped after the last. open(context)
// opens a tab on the stack's Studio as openStudio does.
export function useStudio(prepare) {
  const studio = {
    stack: null,
    browser: null,
    open: (context) => openStudio(studio.browser, studio.stack.url, context),
  };
  before(async () => {
    studio.stack = await startStack();
    studio.browser = await launchBrowser();
    if (prepare) await prepare(studio.stack);
  });
  after(async () => {
    if (studio.browser) await studio.browser.close();
    await stopStack(studio.stack);
  });
  return studio;
}

// bannerText waits until the status banner matches pattern and returns its
// text; past the timeout the test fails naming what the banner reads.
export async function bannerText(page, pattern, timeout = 30000) {
  await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('statusBanner').textContent), pattern.source, { timeout })
    .catch(async () => assert.fail('banner reads ' + await page.textContent('#statusBanner') + ', wanted ' + pattern));
  return page.textContent('#statusBanner');
}

export async function screenshot(page, name) {
  mkdirSync(artefactDir, { recursive: true });
  await page.screenshot({ path: path.join(artefactDir, name + '.png'), fullPage: true });
}

export function writeFixture(file, content) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, content);
}

// The Studio page's frame in a real browser against the real `stewdesk
// serve`: the stored theme, the page's formatting and window rules as a
// table of cases, and the stopped states of a tab whose server was
// restarted, went away or was closed from the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, stopStack, startServer, stopServer, launchBrowser, openStudio, screenshot } from './harness.mjs';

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

test('the theme choice persists across a reload', async () => {
  const { page } = await openStudio(browser, stack.url);
  assert.equal(await page.textContent('#themeBtn'), 'Light Mode');
  await page.click('#themeBtn');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('versionPill').textContent !== 'v...');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  assert.equal(await page.textContent('#themeBtn'), 'Dark Mode');
  await screenshot(page, 'shell-light');
  await page.click('#themeBtn');
  assert.equal(await page.getAttribute('html', 'data-theme'), null);
});

test('formats, snapshot parsing and window rules follow the documented cases', async () => {
  const { page } = await openStudio(browser, stack.url);
  const results = await page.evaluate(() => {
    const out = {};
    out.times = [0, 3918, 3599, 36000].map(frameToTime);
    out.sizes = [0, 1023, 1024, 1536, 1048575, 1048576, 31457280].map(formatBytes);
    out.escaped = escapeHtml(`<a href="x">Tom & 'Jo'</a>`);
    out.snapshots = ['5, 200 word', '25 55,80', '0.333, -4, NaN', ''].map(parseSnapshotFracs);
    // The window rules on a replay of a given length, with no simulator.
    const check = (frames, start, peak, end) => {
      state.replayPath = 'x.rpy';
      state.fallbackLoaded = false;
      state.audit = { frame_count: frames };
      setWindowFields(start, peak, end);
      return validateWindow().message;
    };
    out.windows = [
      check(10800, 0, 900, 1794), check(10800, 0, 900, 1806), check(100, 10, 20, 40), check(100, 10, 20, 39),
      check(10800, 100, 50, 200), check(10800, 200, 200, 100), check(10800, 0, 0, 20000), check(10800, 0, 5, 'x'),
    ];
    // A click in impact mode on a 40-second window re-centres it.
    setWindowFields(1000, 2000, 3400);
    setMarkerAt('peak', 2500);
    out.recentred = windowFrames();
    state.replayPath = '';
    state.audit = null;
    return out;
  });
  assert.deepEqual(results.times, ['00:00.0', '01:05.3', '01:00.0', '10:00.0']);
  assert.deepEqual(results.sizes, ['0 B', '1023 B', '1 KB', '2 KB', '1024 KB', '1.0 MB', '30.0 MB']);
  assert.equal(results.escaped, '&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jo&#39;&lt;/a&gt;');
  assert.deepEqual(results.snapshots, [[0.05, 0.95], [0.25, 0.55, 0.8], [0.33], []]);
  assert.deepEqual(results.windows, [
    'Valid 29.9s clip (00:00.0 → 00:29.9).',
    'Clip length (30.1s) exceeds the 30.0s maximum — shorten your Start/End window.',
    'Valid 0.5s clip (00:00.2 → 00:00.7).',
    'Clip length (0.5s) is too short — select at least 0.5s.',
    'Point of Impact Frame must fall between Clip Start and Clip End.',
    'Clip End Frame must be greater than Clip Start Frame.',
    'Frame numbers cannot exceed replay length (10799 frames / 03:00.0).',
    'Frame inputs must be whole numbers (0 or greater).',
  ]);
  assert.deepEqual(results.recentred, { start: 2320, peak: 2500, end: 2650 });
});

// Refusals answered by a stand-in route, so that each case shows the page
// keeps what it had instead of reporting a success it did not reach.
test('a refused replay match or environment switch leaves the earlier choice in place', async () => {
  const { page } = await openStudio(browser, stack.url);
  const cases = [
    {
      name: 'match finds an oversize replay while another is selected',
      route: '**/api/sim/match-replay',
      body: { found: true, replay: { name: 'big.rpy', path: '/r/big.rpy', session_id: 7, size_bytes: 41943040, too_large: true } },
      prepare: () => page.evaluate(() => { state.replayPath = '/r/earlier.rpy'; }),
      act: () => page.click('#matchSimBtn'),
      banner: 'big.rpy is 40.0 MB (limit is ',
      kept: () => page.evaluate(() => state.replayPath),
    },
    {
      name: 'the server refuses the environment',
      route: '**/api/env',
      status: 400, body: { error: 'environment is locked' },
      prepare: async () => {},
      act: () => page.selectOption('#envSelect', 'gamma'),
      banner: 'environment is locked',
      kept: () => page.inputValue('#envSelect'),
    },
  ];
  for (const c of cases) {
    await page.route(c.route, (r) => r.fulfill({ status: c.status || 200, contentType: 'application/json', body: JSON.stringify(c.body) }));
    await c.prepare();
    const before = await c.kept();
    await c.act();
    await page.waitForFunction((text) => document.getElementById('statusBanner').textContent.startsWith(text), c.banner, { timeout: 5000 })
      .catch(async () => assert.fail(c.name + ': banner reads ' + await page.textContent('#statusBanner')));
    assert.equal(await c.kept(), before, c.name);
    await page.unroute(c.route);
  }
  await page.evaluate(() => { state.replayPath = ''; });
});

async function overlayTitle(page, title, timeout = 15000) {
  await page.waitForFunction((t) => !document.getElementById('stoppedOverlay').hidden
    && document.getElementById('stoppedTitle').textContent === t, title, { timeout });
}

test('a restarted, a vanished and a closed server each stop the old tab', { timeout: 120000 }, async () => {
  const port = new URL(stack.url).port;
  const oldTab = (await openStudio(browser, stack.url)).page;

  await stopServer(stack);
  await startServer(stack, '127.0.0.1:' + port);
  await overlayTitle(oldTab, 'Newer stewdesk Session Detected');
  assert.equal(await oldTab.title(), '[Old Tab] stewdesk Studio');
  assert.equal(await oldTab.isVisible('#stoppedReload'), true);
  assert.equal(await oldTab.isDisabled('#renderBtn'), true);
  await screenshot(oldTab, 'stopped-newer-session');

  const second = await openStudio(browser, stack.url);
  await stopServer(stack);
  await overlayTitle(second.page, 'stewdesk Server Disconnected');
  assert.equal(await second.page.title(), '[Stopped] stewdesk Studio');
  await screenshot(second.page, 'stopped-disconnected');

  await startServer(stack, '127.0.0.1:0');
  const third = await openStudio(browser, stack.url);
  const exited = new Promise((resolve) => stack.server.once('exit', resolve));
  await third.page.click('#closeAppBtn');
  await overlayTitle(third.page, 'stewdesk Studio Stopped (' + (await third.page.textContent('#versionPill')) + ')');
  assert.equal(await third.page.title(), '[Closed] stewdesk Studio');
  await exited;
});

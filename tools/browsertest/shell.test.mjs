// The Studio page's frame in a real browser against the real `stewdesk
// serve`: the stored theme, the page's formatting and window rules as a
// table of cases, and the stopped states of a tab whose server was
// restarted, went away or was closed from the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStudio, startServer, stopServer, screenshot } from './harness.mjs';

const studio = useStudio();

test('the theme choice persists across a reload', async () => {
  const { page } = await studio.open();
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

test('formats, the element helper, the dossier view, snapshot parsing and window rules follow the documented cases', async () => {
  const { page } = await studio.open();
  const results = await page.evaluate(async () => {
    const { frameToTime, formatBytes, el } = await import('/studio.js');
    const { parseSnapshotFracs } = await import('/plan.js');
    const { setWindowFields, validateWindow, windowFrames } = await import('/clip_window.js');
    const { setMarkerAt } = await import('/timeline.js');
    const { markdownNodes } = await import('/dossier_view.js');
    const { wz } = await import('/wizard_state.js');
    const out = {};
    out.times = [0, 3918, 3599, 36000].map(frameToTime);
    out.sizes = [0, 1023, 1024, 1536, 1048575, 1048576, 31457280].map(formatBytes);
    // Text given to the element helper never becomes markup.
    const node = el('p', { title: '<b>t</b>', 'data-x': '"q"' }, '<img src=x onerror="window.__xss=1">', el('b', { text: '<i>x</i>' }), null, false, ['a', 'b']);
    out.element = [node.innerHTML, node.querySelectorAll('img, i').length, node.title, node.dataset.x];
    // The dossier view: headings, lists with bold and code, right-aligned table columns, markup kept as text.
    const md = '# Dossier `T-1`\n\n## Metadata\n- **Violation:** `unsafe_rejoin`\n- **Narrative:** Car <img src=x onerror="window.__xss=3"> hit me\n\n'
      + '| frame | car |\n|---:|---|\n| 10 | <b>#40</b> |\n| 20 | #41 |\nplain text\n';
    const box = document.createElement('div');
    box.append(...markdownNodes(md));
    const text = (c) => (c.matches('ul, div') ? [...c.querySelectorAll('li, th, td')].map((x) => x.textContent).join(' ') : c.textContent);
    out.dossier = [...box.children].map((c) => c.tagName + ':' + text(c));
    out.dossierDetail = [box.querySelectorAll('img, b').length, box.querySelectorAll('strong').length, box.querySelectorAll('code').length,
      box.querySelectorAll('tbody tr').length, box.querySelector('td').className, box.querySelectorAll('td')[1].className];
    // The window rules on a replay of a given length, with no simulator.
    const check = (frames, start, peak, end) => {
      wz.replayPath = 'x.rpy';
      wz.fallbackLoaded = false;
      wz.audit = { frame_count: frames };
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
    out.fieldTimes = ['winStartTime', 'winPeakTime', 'winEndTime'].map((id) => document.getElementById(id).textContent);
    out.snapshots = ['5, 200 word', '25 55,80', '0.333, -4, NaN', ''].map(parseSnapshotFracs);
    wz.replayPath = '';
    wz.audit = null;
    return out;
  });
  assert.deepEqual(results.times, ['00:00.0', '01:05.3', '01:00.0', '10:00.0']);
  assert.deepEqual(results.sizes, ['0 B', '1023 B', '1 KB', '2 KB', '1024 KB', '1.0 MB', '30.0 MB']);
  assert.deepEqual(results.element, ['&lt;img src=x onerror="window.__xss=1"&gt;<b>&lt;i&gt;x&lt;/i&gt;</b>ab', 0, '<b>t</b>', '"q"']);
  assert.deepEqual(results.dossier, [
    'H3:Dossier T-1', 'H4:Metadata', 'UL:Violation: unsafe_rejoin Narrative: Car <img src=x onerror="window.__xss=3"> hit me',
    'DIV:frame car 10 <b>#40</b> 20 #41', 'P:plain text',
  ]);
  assert.deepEqual(results.dossierDetail, [0, 2, 2, 2, 'num', '']);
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
  assert.deepEqual(results.fieldTimes, ['00:38.7', '00:41.7', '00:44.2']);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
});

test('environment names and limits come from the server', async () => {
  const { page } = await studio.open();
  const config = await page.evaluate(async () => (await import('/studio.js')).api('GET', '/api/config'));
  assert.deepEqual(await page.$$eval('#envSelect option', (os) => os.map((o) => o.value)), config.environments);
  assert.deepEqual(config.environments, ['members', 'staging', 'alpha', 'beta', 'gamma', 'secure']);
  assert.equal(await page.evaluate(async () => (await import('/wizard_state.js')).wz.maxReplayBytes), config.max_replay_bytes);
  assert.equal(await page.evaluate(async () => (await import('/studio.js')).shell.singleFileLimitBytes), config.single_file_limit_bytes);
  // Every script of the page is a module: nothing of it leaks into the global scope.
  assert.deepEqual(await page.$$eval('script', (ss) => ss.map((s) => s.type + ' ' + s.getAttribute('src'))), ['module /start.js']);
  assert.equal(await page.evaluate(() => typeof window.api + typeof window.state + typeof window.escapeHtml), 'undefinedundefinedundefined');
  const js = await page.request.get(new URL('/wizard.js', studio.stack.url).href);
  assert.equal(js.headers()['content-type'], 'text/javascript; charset=utf-8');
});

// Refusals answered by a stand-in route, so that each case shows the page
// keeps what it had instead of reporting a success it did not reach.
test('a refused replay match or environment switch leaves the earlier choice in place', async () => {
  const { page } = await studio.open();
  const cases = [
    {
      name: 'match finds an oversize replay while another is selected',
      route: '**/api/sim/match-replay',
      body: { found: true, replay: { name: 'big.rpy', path: '/r/big.rpy', session_id: 7, size_bytes: 41943040, too_large: true } },
      prepare: () => page.evaluate(async () => { (await import('/wizard_state.js')).wz.replayPath = '/r/earlier.rpy'; }),
      act: () => page.click('#matchSimBtn'),
      banner: 'big.rpy is 40.0 MB (limit is ',
      kept: () => page.evaluate(async () => (await import('/wizard_state.js')).wz.replayPath),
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
  await page.evaluate(async () => { (await import('/wizard_state.js')).wz.replayPath = ''; });
});

async function overlayTitle(page, title, timeout = 15000) {
  await page.waitForFunction((t) => !document.getElementById('stoppedOverlay').hidden
    && document.getElementById('stoppedTitle').textContent === t, title, { timeout });
}

test('a restarted, a vanished and a closed server each stop the old tab', { timeout: 120000 }, async () => {
  const port = new URL(studio.stack.url).port;
  const oldTab = (await studio.open()).page;

  await stopServer(studio.stack);
  await startServer(studio.stack, '127.0.0.1:' + port);
  await overlayTitle(oldTab, 'Newer stewdesk Session Detected');
  assert.equal(await oldTab.title(), '[Old Tab] stewdesk Studio');
  assert.equal(await oldTab.isVisible('#stoppedReload'), true);
  assert.equal(await oldTab.isDisabled('#renderBtn'), true);
  await screenshot(oldTab, 'stopped-newer-session');

  const second = await studio.open();
  await stopServer(studio.stack);
  await overlayTitle(second.page, 'stewdesk Server Disconnected');
  assert.equal(await second.page.title(), '[Stopped] stewdesk Studio');
  await screenshot(second.page, 'stopped-disconnected');

  await startServer(studio.stack, '127.0.0.1:0');
  const third = await studio.open();
  const exited = new Promise((resolve) => studio.stack.server.once('exit', resolve));
  await third.page.click('#closeAppBtn');
  await overlayTitle(third.page, 'stewdesk Studio Stopped (' + (await third.page.textContent('#versionPill')) + ')');
  assert.equal(await third.page.title(), '[Closed] stewdesk Studio');
  await exited;
});

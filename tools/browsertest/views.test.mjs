// The Studio's views as a driver meets them, against the real `stewdesk
// serve` with kvsim and kvservice: markup from the server shown as text in
// every view, the wizard's draft across a reload (also during a render), a
// session of another server, the keyboard, switching environment, adding a
// setup file, where notices go, narrow and wide windows, the hand-over to
// the steward checks and their checklist gone with its plan. Answers the server of this tree may not give yet
// (the contract's session fields, save warning, sim lock and setup import)
// come from stand-in routes that answer as the contract says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  useStudio, bannerText, screenshot, writeFixture,
} from './harness.mjs';

const XSS = (n) => `<img src=x onerror="window.__xss=${n}">`;
const MARKUP_DRIVER = XSS(11) + 'Max';
const MARKUP_DESCRIPTION = 'He hit me ' + XSS(12);
const MARKUP_SETUP = XSS(13) + 'quali.sto';
const MARKUP_FAMILY = XSS(14) + 'Race';
const PKG_ID = 'pkg_0123456789ab';

const studio = useStudio();

async function ready(page) {
  await page.waitForFunction(() => document.body.dataset.ready === '1');
}

// answerWith patches the real answer of a route, or replaces it.
function answerWith(page, pattern, patch) {
  return page.route(pattern, async (route) => {
    const real = await route.fetch();
    const body = await real.json().catch(() => ({}));
    const out = patch(body, route.request());
    route.fulfill({ status: out.status || 200, contentType: 'application/json', body: JSON.stringify(out.body ?? out) });
  });
}

// A saved package the server does not have, answered by stand-in routes.
async function routeFakePackage(page, extra = {}) {
  const pkg = {
    id: PKG_ID, status: 'ready', created_at: '2027-01-01T12:30:00+00:00', violation_type: 'unsafe_rejoin', track_layout: XSS(15) + 'Ring',
    accused_car_number: '40', accused_name: MARKUP_DRIVER, description: MARKUP_DESCRIPTION, replay_file: 'x.rpy', ...extra,
  };
  await page.route('**/api/packages', (r) => r.fulfill({
    contentType: 'application/json', body: JSON.stringify({ packages: [pkg], package_sizes: { [PKG_ID]: { total_upload_bytes: 2048, has_oversize: false } } }),
  }));
  await page.route('**/api/packages/' + PKG_ID, (r) => r.fulfill({
    contentType: 'application/json',
    body: JSON.stringify({
      package: pkg, files: [], dossier_md: '# Dossier ' + XSS(16) + '\n- **Narrative:** ' + MARKUP_DESCRIPTION + '\n',
      size_summary: {
        total_upload_bytes: 2048, clips_bytes: 0, mashup_bytes: 0, screenshots_bytes: 0, oversize_files: [],
        files: [{ path: 'clips/' + XSS(17) + '.mp4', kind: 'clip', size_bytes: 2048, exceeds_single_limit: false }],
      },
      ai_precheck: { capture_quality: 'good', advisory_verdict: 'likely_violation', confidence: 0.8, model: XSS(18), summary: XSS(19), capture_feedback: 'ok' },
    }),
  }));
}

async function openFakePackage(page) {
  await page.click('#tabs .tab[data-view="packages"]');
  await page.click(`#packageList li[data-id="${PKG_ID}"]`);
  await page.waitForSelector('#pkgDetail', { state: 'visible' });
}

async function pickDemoReplay(page) {
  await page.click('#replayList li:has-text("1000001_demo.rpy")');
  await bannerText(page, /^Replay ready: 1000001_demo\.rpy/);
}

async function assertTextOnly(page, selector, markup) {
  assert.equal(await page.$(selector + ' img'), null, selector + ' holds an image');
  assert.ok((await page.evaluate((s) => [...document.querySelectorAll(s)].map((n) => n.textContent + (n.value || '')).join(' '), selector)).includes(markup),
    selector + ' does not show ' + markup);
}

test('a driver name, a description and a setup name holding markup show as text in every view', { timeout: 120000 }, async () => {
  const { page } = await studio.open();
  await answerWith(page, '**/api/replays/inspect', (j) => {
    for (const d of j.drivers || []) d.name = MARKUP_DRIVER;
    return j;
  });
  await routeFakePackage(page);
  await answerWith(page, '**/api/setups/local', (j) => ({
    ...j, setups: [{ filename: MARKUP_SETUP, car_dir: XSS(20) + 'car', subdir: '', size_bytes: 10, oversize: false, rel_path: 'car/' + MARKUP_SETUP }],
  }));
  await page.route('**/api/setups/cloud', (r) => r.fulfill({
    contentType: 'application/json', body: JSON.stringify({ setups: [{ id: 'fam_1', name: MARKUP_FAMILY, car_dir: 'car', latest_version: 1, track_name: XSS(21) }] }),
  }));

  await pickDemoReplay(page);
  await page.click('#step1 button.next');
  await page.fill('#description', MARKUP_DESCRIPTION);
  await assertTextOnly(page, '#accusedSelect option', MARKUP_DRIVER);
  await assertTextOnly(page, '#submittedBy', MARKUP_DRIVER);
  await page.selectOption('#accusedSelect', { index: 1 });
  await page.click('#step2 button.next');
  await page.click('#step3 button.next');
  await assertTextOnly(page, '#contextLine', MARKUP_DRIVER);

  await openFakePackage(page);
  for (const [sel, markup] of [['#packageList', XSS(15)], ['#pkgPills', MARKUP_DRIVER], ['#pkgPills', MARKUP_DESCRIPTION],
    ['#pkgDossier', MARKUP_DESCRIPTION], ['#sizeBar', XSS(17)], ['#precheckCard', XSS(19)]]) await assertTextOnly(page, sel, markup);

  await page.click('#tabs .tab[data-view="setups"]');
  await page.waitForSelector('#vaultList li[data-id="fam_1"]');
  await assertTextOnly(page, '#localSetupList', MARKUP_SETUP);
  await assertTextOnly(page, '#vaultList', MARKUP_FAMILY);
  await assertTextOnly(page, '#upFamily option', MARKUP_FAMILY);
  await page.click('#localSetupList li[data-idx="0"]');
  assert.equal(await page.inputValue('#upRelPath'), 'car/' + MARKUP_SETUP);
  assert.equal(await page.evaluate(() => window.__xss), undefined, 'markup from the server was run');
});

test('the keyboard reaches and picks a replay, Enter uses the typed path, Next moves the focus', async () => {
  const { page } = await studio.open();
  await ready(page);
  await page.focus('#manualPathBtn');
  await page.keyboard.press('Tab');
  assert.match(await page.evaluate(() => document.activeElement.textContent), /1000001_demo\.rpy/);
  await page.keyboard.press('Enter');
  await bannerText(page, /^Replay ready: 1000001_demo\.rpy/);
  assert.equal(await page.getAttribute('#replayList li[data-idx="0"]', 'aria-pressed'), 'true');

  const asked = page.waitForRequest((r) => r.url().endsWith('/api/replays/inspect') && r.postDataJSON().replay_path === '/no/such.rpy');
  await page.fill('#manualPath', '/no/such.rpy');
  await page.press('#manualPath', 'Enter');
  await asked;

  await page.focus('#step1 button.next');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Step 2 — Describe Who and What Happened');
});

test('the wizard comes back after a reload, and a render ended by the reload says why', { timeout: 300000 }, async () => {
  const ctx = await studio.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const { page } = await studio.open(ctx);
  await pickDemoReplay(page);
  await page.click('#step1 button.next');
  await page.selectOption('#violationSelect', 'blocking');
  await page.fill('#description', 'Moved twice under braking');
  await page.click('#step2 button.next');
  await page.click('#clusterChips .chip[data-key]:not([data-key=""]) >> nth=1');
  await page.waitForFunction(() => /^Valid /.test(document.getElementById('windowCheck').textContent));
  const fields = () => page.$$eval('#winStart, #winPeak, #winEnd, #description, #violationSelect, #accusedSelect', (fs) => fs.map((f) => f.value));
  const before = await fields();

  await page.reload();
  await ready(page);
  assert.equal(await page.isVisible('#step3'), true);
  assert.deepEqual(await fields(), before);
  assert.equal(await page.getAttribute('#clusterChips .chip.active', 'data-key') !== '', true);

  // Reload while a clip records: the page shows how the server says the render ended.
  await page.click('#step3 button.next');
  await page.waitForSelector('#angleBoxes input');
  for (const box of (await page.$$('#angleBoxes input')).slice(1)) await box.uncheck();
  await page.waitForFunction(() => document.querySelectorAll('#shotTable tbody tr').length === 1);
  await page.click('#renderBtn');
  await page.waitForFunction(() => /\[Angle \d\/1\]/.test(document.querySelector('#renderProgress .label').textContent), null, { timeout: 60000 });
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => !document.getElementById('renderProgress').hidden, null, { timeout: 120000 });
  const server = await page.evaluate(async () => (await import('/studio.js')).api('GET', '/api/render/progress'));
  assert.ok(['aborted', 'error', 'done'].includes(server.phase), server.phase);
  assert.equal(await page.textContent('#statusBanner'), server.message);
  assert.ok((await page.textContent('#renderProgress .label')).endsWith(server.message));
  assert.equal(await page.isVisible('#step4'), true);
  assert.equal(await page.inputValue('#description'), 'Moved twice under braking');
  await ctx.close();
});

test('the progress message of a render stopped by a closed page is shown as the server gives it', async () => {
  const ctx = await studio.browser.newContext();
  const { page } = await studio.open(ctx);
  await ready(page);
  const message = 'The render stopped because the page was closed or reloaded; nothing was kept — render again';
  await page.evaluate(() => sessionStorage.setItem('kv_wizard_draft', JSON.stringify({ step: 1, rendering: true, description: 'x' })));
  await page.route('**/api/render/progress', (r) => r.fulfill({
    contentType: 'application/json', body: JSON.stringify({ phase: 'aborted', percent: 40, cancelled: true, message }),
  }));
  await page.reload();
  await bannerText(page, /^The render stopped because the page was closed or reloaded/);
  assert.equal(await page.textContent('#statusBanner'), message);
  assert.equal(await page.textContent('#renderProgress .label'), '40% ' + message);
  await ctx.close();
});

test('a session saved for another server is not shown as signed in and offers a sign-in here', async () => {
  const { page } = await studio.open();
  await ready(page);
  const elsewhere = 'http://127.0.0.1:9';
  for (const route of ['**/api/auth/status**', '**/api/auth/redeem']) {
    await answerWith(page, route, (j) => ({ ...j, authenticated: false, label: 'Test Driver', session_worker_url: elsewhere, session_matches: false }));
  }
  await page.click('#tabs .tab[data-view="packages"]');
  await page.evaluate(async () => (await import('/signin.js')).loadAuthStatus(true));
  assert.equal(await page.textContent('#authPill'), 'Signed in elsewhere');
  assert.doesNotMatch(await page.textContent('#authPill'), /Verified/);
  const detail = await page.textContent('#authDetail');
  assert.ok(detail.includes(elsewhere) && detail.includes(await page.inputValue('#workerUrl')), detail);
  assert.equal(await page.isVisible('#signinForm'), true);
  assert.equal(await page.textContent('#verifyBtn'), 'Sign In to This Server');
  assert.equal(await page.isVisible('#signedInButtons'), false);
});

test('a refusal for want of sign-in goes once the session is good', async () => {
  const { page } = await studio.open();
  await routeFakePackage(page);
  await ready(page);
  await openFakePackage(page);
  const refusal = '100% Verification required: sign in with a verification code first';
  await page.route('**/precheck', (r) => r.fulfill({ status: 401, contentType: 'application/json', body: JSON.stringify({ error: refusal }) }));
  await page.click('#precheckBtn');
  await bannerText(page, /^100% Verification required/);
  await answerWith(page, '**/api/auth/status**', (j) => ({ ...j, authenticated: true, label: 'Test Driver', quotas: {} }));
  await page.evaluate(async () => (await import('/signin.js')).loadAuthStatus(true));
  assert.equal(await page.isVisible('#statusBanner'), false);
});

test('switching environment forgets the replay and the steps done for it; a change kept for this run only says so', async () => {
  const { page } = await studio.open();
  await pickDemoReplay(page);
  await page.click('#step1 button.next');
  await page.fill('#description', 'Contact into turn one');
  await page.click('#step2 button.next');
  assert.equal(await page.isVisible('#step3'), true);

  await page.selectOption('#envSelect', 'staging');
  await bannerText(page, /^Switched active environment to STAGING\./);
  assert.equal(await page.isVisible('#step1'), true);
  assert.equal(await page.evaluate(async () => (await import('/wizard_state.js')).wz.replayPath), '');
  for (const step of ['2', '3', '4']) assert.equal(await page.isDisabled(`#stepNav button[data-step="${step}"]`), true, step);
  assert.equal(await page.$('#replayList li.active'), null);
  assert.equal(await page.isVisible('#replaySummary'), false);

  const warning = 'profiles.json cannot be read; this change holds until the Studio stops and is not saved';
  await answerWith(page, '**/api/env', (j, req) => (req.method() === 'POST' ? { ...j, save_warning: warning } : j));
  await page.selectOption('#envSelect', 'members');
  await bannerText(page, new RegExp('^' + warning));
  await page.unroute('**/api/env');
});

test('the simulator controls show the server\'s refusal while a render records', async () => {
  const { page } = await studio.open();
  await pickDemoReplay(page);
  const refusal = 'The simulator is recording clips; its controls are locked until the render ends.';
  await page.route('**/api/sim/control', (r) => r.fulfill({ status: 409, contentType: 'application/json', body: JSON.stringify({ error: refusal }) }));
  await page.click('#step1 button.next');
  await page.fill('#description', 'Contact into turn one');
  await page.click('#step2 button.next');
  await page.click('#pauseSimBtn');
  await bannerText(page, /^The simulator is recording clips/);
  assert.equal(await page.isEnabled('#pauseSimBtn'), true);
});

test('Setup Manager adds a picked or dropped file under its car folder, then lists it', async () => {
  writeFixture(path.join(studio.stack.dirs.setups, 'gt3car', 'base.sto'), 'base\n');
  const { page } = await studio.open();
  const seen = [];
  await page.route('**/api/setups/import**', async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    const car = url.searchParams.get('car_dir');
    const name = url.searchParams.get('filename');
    seen.push({ car, name, replace: url.searchParams.get('replace'), type: req.headers()['content-type'], body: req.postDataBuffer().toString() });
    const target = path.join(studio.stack.dirs.setups, car, name);
    if (existsSync(target) && url.searchParams.get('replace') !== '1') {
      return route.fulfill({ status: 409, contentType: 'application/json', body: JSON.stringify({ error: 'A setup named ' + name + ' already exists in ' + car + '.' }) });
    }
    writeFixture(target, req.postDataBuffer());
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ rel_path: car + '/' + name, setups_dir: studio.stack.dirs.setups }) });
  });
  await page.click('#tabs .tab[data-view="setups"]');
  await page.waitForSelector('#localSetupList li:has-text("base.sto")');
  assert.deepEqual(await page.$$eval('#carFolderList option', (os) => os.map((o) => o.value)), ['gt3car']);
  assert.equal(await page.isDisabled('#importBtnSetup'), true);

  await page.setInputFiles('#importFile', { name: 'picked.sto', mimeType: 'application/octet-stream', buffer: Buffer.from('picked setup\n') });
  await page.fill('#importCarDir', 'gt3car');
  await page.click('#importBtnSetup');
  await bannerText(page, /^Added gt3car\/picked\.sto to the setups folder\.$/);
  assert.deepEqual(seen[0], { car: 'gt3car', name: 'picked.sto', replace: null, type: 'application/octet-stream', body: 'picked setup\n' });
  await page.waitForSelector('#localSetupList li:has-text("picked.sto")');
  assert.equal(await page.inputValue('#upRelPath'), 'gt3car/picked.sto');
  assert.equal(await page.textContent('#importFileName'), 'No file chosen.');

  // A dropped file of the same name asks before it replaces the one there.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['dropped setup\n'], 'picked.sto'));
    document.getElementById('setupDrop').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.textContent('#importFileName'), 'picked.sto (14 B)');
  await page.evaluate(async () => (await import('/studio.js')).hideBanner());
  await page.click('#importBtnSetup');
  await bannerText(page, /^Added gt3car\/picked\.sto/);
  assert.deepEqual(seen.slice(1).map((s) => [s.replace, s.body]), [[null, 'dropped setup\n'], ['1', 'dropped setup\n']]);
});

// overlaps lists the buttons a visible notice covers.
function coveredButtons(page) {
  return page.evaluate(() => {
    const box = document.getElementById('toasts');
    if (box.hidden || !box.firstChild) return [];
    const t = box.getBoundingClientRect();
    return [...document.querySelectorAll('button')].filter((b) => {
      const r = b.getBoundingClientRect();
      return r.width && r.left < t.right && r.right > t.left && r.top < t.bottom && r.bottom > t.top;
    }).map((b) => b.id || b.textContent);
  });
}

test('notices never cover a button, and narrow and wide windows fit', { timeout: 120000 }, async () => {
  const ctx = await studio.browser.newContext({ viewport: { width: 1440, height: 900 } });
  const { page } = await studio.open(ctx);
  await routeFakePackage(page);
  await pickDemoReplay(page);
  await page.click('#step1 button.next');
  await page.fill('#description', 'Contact into turn one');
  await page.click('#step2 button.next');

  const say = (text) => page.evaluate(async (t) => (await import('/studio.js')).showMessage(t, true), text);
  for (const [width, height] of [[1440, 900], [1440, 560], [390, 844]]) {
    await page.setViewportSize({ width, height });
    // Step 3's Next at the bottom right of the window, then a long notice.
    await page.evaluate(() => document.querySelector('#step3 button.next').scrollIntoView({ block: 'end' }));
    await say('A long notice that would once have covered the Next button of the clip window step.');
    assert.deepEqual(await coveredButtons(page), [], `step 3 at ${width}x${height}`);
  }

  await page.setViewportSize({ width: 1440, height: 900 });
  // The header stays on one line at 1440 px.
  const middles = await page.$$eval('#topbar > *', (els) => els.filter((e) => e.getBoundingClientRect().width)
    .map((e) => { const r = e.getBoundingClientRect(); return (r.top + r.bottom) / 2; }));
  assert.ok(Math.max(...middles) - Math.min(...middles) < 6, 'the header wraps: ' + middles.join(', '));
  const shoot = async (width, height) => {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => { document.getElementById('toasts').replaceChildren(); });
    await page.click('#tabs .tab[data-view="wizard"]');
    await screenshot(page, `wizard-${width}`);
    await openFakePackage(page);
    await page.evaluate(() => document.getElementById('deleteBtn').scrollIntoView({ block: 'end' }));
    await say('A long notice that would once have covered the Delete button of the package.');
    assert.deepEqual(await coveredButtons(page), [], `packages at ${width}`);
    await page.evaluate(() => { document.getElementById('toasts').replaceChildren(); window.scrollTo(0, 0); });
    await screenshot(page, `packages-${width}`);
    const fits = () => page.evaluate((w) => {
      const over = [...document.querySelectorAll('main *')].filter((e) => {
        const r = e.getBoundingClientRect();
        return r.width && r.right > w + 1 && !e.closest('.md-table, .table, details:not([open])');
      }).map((e) => e.id || e.tagName);
      return { scroll: document.documentElement.scrollWidth, over: over.slice(0, 5) };
    }, width);
    assert.deepEqual(await fits(), { scroll: width, over: [] }, `packages at ${width}`);
    await page.click('#tabs .tab[data-view="setups"]');
    await screenshot(page, `setups-${width}`);
    assert.deepEqual(await fits(), { scroll: width, over: [] }, `setups at ${width}`);
  };
  await shoot(1440, 900);
  await shoot(390, 844);
  await ctx.close();
});

test('a package restored without its replay leaves no steward checklist of an earlier plan', async () => {
  const { page } = await studio.open();
  await routeFakePackage(page);
  await pickDemoReplay(page);
  await page.click('#step1 button.next');
  await page.fill('#description', 'Contact into turn one');
  await page.click('#step2 button.next');
  await page.click('#step3 button.next');
  await page.waitForSelector('#stewardPlanChecklist .steward-check');
  // A plan of the earlier replay is still on its way while the package is restored.
  await page.route('**/api/plan', async (r) => {
    const real = await r.fetch();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await r.fulfill({ response: real });
  });
  const latePlan = page.waitForResponse('**/api/plan');
  await page.click('#angleBoxes input >> nth=0');
  await openFakePackage(page);
  await page.click('#editBtn');
  await bannerText(page, new RegExp('^Loaded ' + PKG_ID + ' into the wizard'));
  assert.match(await page.inputValue('#sessionLine'), /\(read-only settings preview\)$/);
  await latePlan;
  await page.waitForTimeout(1000); // time for a late answer to draw, were it taken
  assert.match(await page.inputValue('#sessionLine'), /\(read-only settings preview\)$/);
  assert.equal(await page.$('#stewardPlanChecklist .steward-check'), null);
  await page.unroute('**/api/plan');
});

// A recording stand-in for the steward checks, served in place of steward.js.
const STEWARD_DOUBLE = `
const log = (window.__steward = window.__steward || []);
export function mountProfileSelector(container) { log.push(['profile', container.id]); }
export function mountPlanChecklist(container, wizard) {
  log.push(['plan', container.id, typeof wizard.widenWindow, typeof wizard.tickAngle]);
  window.__stewardWizard = wizard;
  return { refresh(resp) { log.push(['refresh', Array.isArray(resp.shot_list.shots), typeof resp.window.start_frame]); } };
}
export function mountPackageChecklist(container, id) { log.push(['package', container.id, id]); }
export async function confirmSubmitIfChecksFail(id) { log.push(['confirm', id]); return false; }
`;

test('the wizard and Saved Packages hand over to the steward checks where they belong', { timeout: 120000 }, async () => {
  const ctx = await studio.browser.newContext();
  await ctx.route('**/steward.js', (r) => r.fulfill({ contentType: 'text/javascript', body: STEWARD_DOUBLE }));
  const { page } = await studio.open(ctx);
  await routeFakePackage(page);
  await answerWith(page, '**/api/auth/status**', (j) => ({ ...j, authenticated: true, label: 'Test Driver', quotas: {} }));
  await ready(page);
  await page.evaluate(async () => (await import('/signin.js')).loadAuthStatus(false));
  await pickDemoReplay(page);
  const log = () => page.evaluate(() => window.__steward);
  assert.deepEqual((await log()).slice(0, 2), [['profile', 'stewardProfile'], ['plan', 'stewardPlanChecklist', 'function', 'function']]);
  await page.waitForFunction(() => window.__steward.some((e) => e[0] === 'refresh' && e[1] && e[2] === 'number'));
  // The checklist may widen the window: the fields change and a new plan follows.
  const refreshes = (await log()).filter((e) => e[0] === 'refresh').length;
  await page.evaluate(() => window.__stewardWizard.widenWindow(1200, 1500, 2100));
  assert.deepEqual(await page.$$eval('#winStart, #winPeak, #winEnd', (fs) => fs.map((f) => f.value)), ['1200', '1500', '2100']);
  await page.waitForFunction((n) => window.__steward.filter((e) => e[0] === 'refresh').length > n, refreshes);
  assert.equal(await page.$eval('#stewardProfile', (n) => !!n.closest('#step4')), true);
  assert.equal(await page.$eval('#stewardPlanChecklist', (n) => n.nextElementSibling.contains(document.getElementById('renderBtn'))), true);

  await openFakePackage(page);
  assert.deepEqual((await log()).find((e) => e[0] === 'package'), ['package', 'stewardPackageChecklist', PKG_ID]);
  let submitted = false;
  page.on('request', (r) => { if (r.url().endsWith('/submit')) submitted = true; });
  await page.click('#submitBtn');
  await page.waitForFunction(() => window.__steward.some((e) => e[0] === 'confirm'));
  assert.deepEqual((await log()).find((e) => e[0] === 'confirm'), ['confirm', PKG_ID]);
  await page.waitForTimeout(300);
  assert.equal(submitted, false, 'submitted although the checks said no');
  await ctx.close();
});

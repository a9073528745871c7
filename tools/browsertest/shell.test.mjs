// The Studio page's frame in a real browser against the real `stewdesk
// serve`: the stored theme, and the stopped states of a tab whose server was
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


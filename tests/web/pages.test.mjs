// The three pages and the translation script are served assembled: no include mark is left,
// the shared client rules are inside each page, and the desktop page opens in a browser.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { startServe, launchBrowser, desktop, shot } from './lib/harness.mjs';

let srv;
let browser;
before(async () => { srv = await startServe(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await srv?.close(); });

test('every page is served whole, with the shared rules inside', async () => {
  const rules = 'Client rules shared by the desktop, mini-app and lite pages';
  for (const path of ['/app', '/m', '/lite']) {
    const res = await fetch(srv.url + path);
    assert.equal(res.status, 200, path);
    assert.match(res.headers.get('content-type'), /^text\/html/);
    const html = await res.text();
    assert.doesNotMatch(html, /@include/, path);
    assert.ok(html.includes(rules), `${path} lacks the shared rules`);
    assert.ok(html.includes('<script src="/img/i18n.js"></script>'), path);
    // Without a link to its icon a browser asks for /favicon.ico on every load, which is not there.
    const icon = /<link rel="icon" href="([^"]+)">/.exec(html);
    assert.ok(icon, `${path} names no icon`);
    const got = await fetch(srv.url + icon[1]);
    assert.equal(got.status, 200, icon[1]);
    assert.equal(got.headers.get('content-type'), 'image/x-icon');
  }
  const i18n = await fetch(srv.url + '/img/i18n.js');
  assert.equal(i18n.status, 200);
  assert.match(i18n.headers.get('content-type'), /javascript/);
});

test('the desktop page opens in Chromium without script errors', async () => {
  const page = await browser.newPage(desktop);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(srv.url + '/app?full=1');
  await page.waitForLoadState('load');
  assert.deepEqual(errors, []);
  await shot(page, 'pages-desktop-first-load');
  await page.close();
});

// Hostile data on every page: clients, staff, author tours, operators and journal texts whose
// fields hold markup payloads and "javascript:" links. Each screen of the desktop, mini-app and
// lite pages must show the payloads as plain text and never run them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, desktop, phone, shot, api } from './lib/harness.mjs';

// Each fits the 40-character limit of a staff name.
const P1 = '<img src=x onerror="window.__xss=1">';
const P2 = '"><svg onload="alert(window.__xss=1)">';
const P3 = "'><img src=x onerror=window.__xss=1>";
const JS_LINK = 'javascript:window.__xss=1';

const today = new Date(Date.now() + 5 * 3600e3).toISOString().slice(0, 10);
const FILE_ID = 'a'.repeat(24) + '.pdf';

let srv;
let token;
let browser;

async function ok(method, path, body) {
  const r = await api(srv.url, method, path, { token, body });
  assert.equal(r.status, 200, `${method} ${path}: ${JSON.stringify(r.data)}`);
  return r.data;
}

before(async () => {
  ({ srv, token } = await serveWithHead());
  await ok('POST', '/api/users', { name: P1, password: 'pass1', role: 'agent' });
  await ok('POST', '/api/users', { name: P2, password: 'pass1', role: 'agent' });
  await ok('POST', '/api/import', [
    { id: 'sold', name: P1, phone: P2, tg: JS_LINK, source: P3, tags: '#море', wish: P2, notes: P3,
      status: 'bought', agent: P2, buyDate: today, from: today, to: today, tour: P3, price: '1000',
      basePrice: '800', commission: '50', currency: '$', extras: [{ name: P1, amount: '10' }],
      fb: 'yes', fbText: P2, docs: [{ id: FILE_ID, name: P3 + '.pdf', size: 2048 }], owner: P1,
      created: Date.now() },
    { id: 'lead', name: P2, phone: '+998 90 111 22 33', tg: '@' + JS_LINK, source: P1, wish: P1,
      notes: P2, status: 'new', remind: today, leadNew: true, campaign: P1, adName: P2, formName: P3,
      owner: P2, created: Date.now() },
  ]);
  // Changes through the API leave journal entries, so the journal and card history hold payloads.
  const { clients } = await ok('GET', '/api/clients');
  const sold = clients.find((c) => c.id === 'sold');
  await ok('PUT', '/api/clients/sold', { ...sold, wish: P1 + ' ' + P3, price: '1200' });
  await ok('POST', '/api/clients', { name: P3, wish: P2, status: 'new', remind: today });
  await ok('POST', '/api/groups', {
    title: P1, dest: P2, from: today, to: today, price: 500, cost: 100, seats: 10, currency: '$',
    notes: P3, program: P2, guide: P3,
    members: [{ name: P2, phone: P3, price: 500, notes: P1, passport: P3,
      payments: [{ amount: 100, method: P1, date: today }] }],
  });
  await ok('PUT', '/api/operators', { operators: [
    { name: P1, desc: P2, url: 'https://example.com/', bg: '#123456' },
  ] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await srv?.close();
});

// A page signed in as the head; the operator list it reads gains an entry the server would
// refuse (a "javascript:" address, a colour with CSS after it, a logo that fails to load), to
// check the pages' own guard.
async function openPage(options, path) {
  const context = await browser.newContext(options);
  await context.addInitScript((t) => localStorage.setItem('kr-token', t), token);
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
  page.on('dialog', (d) => {
    page.problems.push('dialog: ' + d.message());
    d.dismiss().catch(() => {});
  });
  await page.route('**/api/operators', async (route) => {
    if (route.request().method() !== 'GET') return route.continue();
    const res = await route.fetch();
    const data = await res.json();
    data.operators.push({ id: 'evil', name: P3, desc: P1, url: JS_LINK, bg: 'red;background:url(x)',
      logo: 'ops/missing.png' });
    await route.fulfill({ response: res, json: data });
  });
  await page.goto(srv.url + path);
  return page;
}

// Nothing ran, nothing was turned into markup, no "javascript:" link; every text is shown as is.
async function assertInert(page, screen, texts) {
  await page.waitForTimeout(300); // a broken image's onerror fires after the load fails
  const found = await page.evaluate(() => ({
    xss: window.__xss,
    injected: document.querySelectorAll('[onerror*="__xss"], [onload*="__xss"], img[src="x"]').length,
    jsLinks: [...document.querySelectorAll('[href]')].map((a) => a.getAttribute('href'))
      .filter((h) => /^\s*javascript:/i.test(h)),
    styles: [...document.querySelectorAll('[style]')].map((e) => e.getAttribute('style'))
      .filter((s) => /url\(x\)/.test(s)),
    text: document.body.innerText + '\n' +
      [...document.querySelectorAll('input, textarea')].map((i) => i.value).join('\n'),
  }));
  assert.equal(found.xss, undefined, `${screen}: a payload ran`);
  assert.equal(found.injected, 0, `${screen}: a payload became markup`);
  assert.deepEqual(found.jsLinks, [], `${screen}: a javascript: link`);
  assert.deepEqual(found.styles, [], `${screen}: a colour with CSS after it reached a style`);
  assert.deepEqual(page.problems, [], screen);
  for (const t of texts) assert.ok(found.text.includes(t), `${screen}: "${t}" is not shown literally\n${found.text}`);
}

const DESKTOP_SCREENS = [
  ['desktop-list', async (p) => { await p.evaluate(() => openView('all')); await p.waitForSelector('.cl-row'); },
    [P1, P2, P3, '@' + JS_LINK]],
  ['desktop-card-sold', async (p) => {
    await p.evaluate(() => openCard('sold'));
    await p.click('.cd-hist summary');
    await p.waitForSelector('.cd-hist-item');
  }, [P1, P2, P3, P3 + '.pdf', P1 + ' ' + P3]],
  ['desktop-card-lead', async (p) => {
    await p.evaluate(() => openCard('lead'));
    await p.waitForSelector('.cd-lead');
  }, [P1, P2, P3]],
  ['desktop-report', async (p) => { await p.evaluate(() => openView('report')); await p.waitForSelector('.mg-report'); },
    [P1, P2, P3]],
  ['desktop-journal', async (p) => { await p.evaluate(() => openView('log')); await p.waitForSelector('.mg-log-row'); },
    [P1, P3]],
  ['desktop-staff', async (p) => { await p.evaluate(() => openView('staff')); await p.waitForSelector('.mg-staff-card'); },
    [P1, P2]],
  ['desktop-groups', async (p) => { await p.evaluate(() => openView('groups')); await p.waitForSelector('.mg-group'); },
    [P1, P2]],
  ['desktop-group-card', async (p) => {
    await p.click('.mg-group');
    await p.waitForSelector('.dlg [data-act="member"]');
  }, [P1, P2, P3]],
  ['desktop-ops', async (p) => { await p.evaluate(() => openView('ops')); await p.waitForSelector('.mg-op >> nth=1'); },
    [P1, P2, P3]],
];

test('desktop screens show hostile data as text and run none of it', async () => {
  const page = await openPage(desktop, '/app?full=1');
  await page.waitForSelector('#splash', { state: 'hidden' });
  // The reminders and the attendance clock open on timers after entering; on a slow machine one
  // could land on top of a screen under test, so the ones still pending are cancelled.
  await page.evaluate(() => enterTimers.forEach(clearTimeout));
  for (const [name, open, texts] of DESKTOP_SCREENS) {
    await page.evaluate(() => document.querySelectorAll('.dlg-back').forEach((d) => d.remove()));
    await open(page);
    await assertInert(page, name, texts);
    await shot(page, 'xss-' + name);
  }
  await page.context().close();
});

const PHONE_SCREENS = [
  ['mini-home', '/m', async (p) => p.locator('.hello-text').waitFor(), [P2, P3]],
  ['mini-list', '/m', async (p) => {
    await p.locator('.hello-text').waitFor();
    await p.click('[data-act="tab"][data-tab="clients"]');
    await p.locator('.row[data-id="sold"]').waitFor();
  }, [P1, P2, P3]],
  ['mini-client', '/m', async (p) => {
    await p.locator('.hello-text').waitFor();
    await p.click('[data-act="tab"][data-tab="clients"]');
    await p.click('.row[data-id="sold"]');
    await p.locator('.client-name').waitFor();
  }, [P1, P2, P3, P3 + '.pdf']],
  ['mini-ops', '/m', async (p) => {
    await p.locator('.hello-text').waitFor();
    await p.click('[data-act="tab"][data-tab="more"]');
    await p.click('[data-act="open-ops"]');
    await p.locator('.op >> nth=1').waitFor();
  }, [P1, P2, P3]],
  ['mini-staff', '/m', async (p) => {
    await p.locator('.hello-text').waitFor();
    await p.click('[data-act="tab"][data-tab="more"]');
    await p.click('[data-act="open-staff"]');
    await p.locator('.staff >> nth=2').waitFor();
  }, [P1, P2]],
  ['lite-today', '/lite', async (p) => p.locator('#lite-title').waitFor(), [P2, P3]],
  ['lite-sales', '/lite', async (p) => {
    await p.locator('#lite-title').waitFor();
    await p.click('[data-act="tab"][data-tab="sales"]');
    await p.locator('.row[data-id="sold"]').waitFor();
  }, [P1]],
  ['lite-clients', '/lite', async (p) => {
    await p.locator('#lite-title').waitFor();
    await p.click('[data-act="tab"][data-tab="clients"]');
    await p.locator('.row[data-id="sold"]').waitFor();
  }, [P1, P2, P3]],
];

test('phone pages show hostile data as text and run none of it', async () => {
  for (const [name, path, open, texts] of PHONE_SCREENS) {
    const page = await openPage(phone, path);
    await open(page);
    await assertInert(page, name, texts);
    await shot(page, 'xss-' + name);
    await page.context().close();
  }
});

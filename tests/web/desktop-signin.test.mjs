// The desktop page reached over the network (a cloud server's /app): signing in and out,
// stored tokens the server does not know, the 401 rules of the request routine, the
// revision poll, the offline strip, the one-time sign-in link, head-only sections and the
// business kind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, desktop, shot, api, storeTokenOnce } from './lib/harness.mjs';

let srv;
let headToken;
let browser;

before(async () => {
  ({ srv, token: headToken } = await serveWithHead({ KR_TENANT: 'agency' }));
  const agent = await api(srv.url, 'POST', '/api/users', {
    token: headToken, body: { name: 'Анна', password: 'anna123', role: 'agent' },
  });
  assert.equal(agent.status, 200, JSON.stringify(agent.data));
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

// A fresh page (own storage) with the fake clock; `token` is stored before the page runs.
async function openPage({ token, hash = '' } = {}) {
  const context = await browser.newContext(desktop);
  if (token) {
    await storeTokenOnce(context, token);
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.clock.install();
  await page.goto(srv.url + '/app' + hash);
  return { page, errors, close: () => context.close() };
}

// A fresh session of the agent.
async function agentToken() {
  const r = await api(srv.url, 'POST', '/api/login', { body: { name: 'Анна', password: 'anna123' } });
  assert.equal(r.status, 200);
  return r.data.token;
}

const signInScreen = '#pre:not([hidden]) [name=password]';
const shell = '#shell:not([hidden])';

async function signIn(page, name, password) {
  await page.waitForSelector(signInScreen);
  await page.selectOption('[name=name]', name);
  await page.fill('[name=password]', password);
  await page.click('#pre-body button[type=submit]');
}

// Lets the page's timers run for `ms` of page time.
async function runFor(page, ms) {
  await page.clock.runFor(ms);
}

// Page time past the splash screen, for a screenshot.
async function pastSplash(page) {
  await page.clock.runFor(2500);
  await page.waitForSelector('#splash', { state: 'hidden' });
}

test('sign-in, a wrong password, sign-out, and the last name pre-selected', async () => {
  const { page, errors, close } = await openPage();
  await page.waitForSelector(signInScreen);
  await pastSplash(page);
  await shot(page, 'desktop-signin');
  await signIn(page, 'Анна', 'wrong');
  await page.waitForSelector('.pre-err:not(:empty)');
  assert.equal(await page.textContent('.pre-err'), 'Неверное имя или пароль');

  await page.fill('[name=password]', 'anna123');
  await page.click('#pre-body button[type=submit]');
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('.su-name'), 'Анна');
  assert.equal(await page.textContent('.su-role'), 'Агент');
  assert.ok(await page.evaluate(() => !!localStorage.getItem('kr-token')));

  await page.click('[data-act=logout]');
  await page.waitForSelector(signInScreen);
  assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), null);
  assert.equal(await page.inputValue('[name=name]'), 'Анна');
  assert.deepEqual(errors, []);
  await close();
});

test('a stored token the server does not know leads to the sign-in screen without an error', async () => {
  const { page, errors, close } = await openPage({ token: 'ab'.repeat(24) });
  await page.waitForSelector(signInScreen);
  await runFor(page, 500);
  assert.equal(await page.textContent('#pre-body h2'), 'Вход');
  assert.equal(await page.locator('#pre-body .pre-text').count(), 0, 'no message under the title');
  assert.equal(await page.textContent('.pre-err'), '');
  assert.equal(await page.locator('.toast').count(), 0);
  assert.deepEqual(errors, []);
  await close();
});

test('a 401 signs out only when its error is "login"', async () => {
  const cases = [
    { error: 'Нет доступа к этому разделу', signedOut: false },
    { error: 'login', signedOut: true },
  ];
  for (const c of cases) {
    const { page, close } = await openPage({ token: headToken });
    await page.waitForSelector(shell);
    await page.route('**/api/operators', (route) => route.fulfill({
      status: 401, contentType: 'application/json', body: JSON.stringify({ error: c.error }),
    }));
    const message = await page.evaluate(() => api('GET', '/api/operators').then(
      () => 'resolved', (e) => e.message));
    assert.equal(message, c.signedOut ? 'Нужно войти' : c.error, c.error);
    if (c.signedOut) {
      await page.waitForSelector(signInScreen);
      assert.equal(await page.textContent('#pre-body .pre-text'), 'Войдите снова');
      assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), null);
      await pastSplash(page);
      await shot(page, 'desktop-signin-again');
    } else {
      assert.ok(await page.isVisible(shell));
      assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), headToken);
    }
    await close();
  }
});

test('every call carries X-KR-Web when the page is reached over the network', async () => {
  const context = await browser.newContext(desktop);
  const page = await context.newPage();
  const seen = [];
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/api/') && path !== '/api/local/info') {
      seen.push([r.method() + ' ' + path, r.headers()['x-kr-web']]);
    }
  });
  await page.goto(srv.url + '/app');
  await signIn(page, 'Анна', 'anna123');
  await page.waitForSelector(shell);
  const paths = seen.map(([p]) => p);
  for (const p of ['GET /api/status', 'GET /api/users-public', 'POST /api/login', 'GET /api/clients']) {
    assert.ok(paths.includes(p), `${p} not sent; sent: ${paths}`);
  }
  assert.deepEqual(seen.filter(([, h]) => h !== '1'), []);
  assert.equal(await page.evaluate(() => info.mode), 'web');
  await context.close();
});

test('the revision poll reloads after another session saves, and never while signed out', async () => {
  const { page, close } = await openPage({ token: await agentToken() });
  await page.waitForSelector(shell);
  let revCalls = 0;
  page.on('request', (r) => { if (r.url().endsWith('/api/rev')) revCalls++; });

  const saved = await api(srv.url, 'POST', '/api/clients', {
    token: headToken, body: { name: 'Бахтиёр Каримов', phone: '+998901112233' },
  });
  assert.equal(saved.status, 200, JSON.stringify(saved.data));
  await runFor(page, 5100);
  await page.waitForFunction((r) => rev === r, saved.data.rev);
  assert.ok((await page.evaluate(() => ALL.map((c) => c.name))).includes('Бахтиёр Каримов'));
  assert.ok(revCalls >= 1);

  await page.click('[data-act=logout]');
  await page.waitForSelector(signInScreen);
  const before = revCalls;
  await api(srv.url, 'POST', '/api/clients', { token: headToken, body: { name: 'Второй клиент' } });
  await runFor(page, 16000);
  assert.equal(revCalls, before, 'no revision poll while signed out');
  await close();
});

test('a 502 shows the offline strip and a red dot until a request succeeds', async () => {
  const { page, close } = await openPage({ token: await agentToken() });
  await page.waitForSelector(shell);
  assert.ok(await page.isHidden('#net-strip'));
  await page.route('**/api/rev', (route) => route.fulfill({
    status: 502, contentType: 'application/json', body: '{"error":"offline"}',
  }));
  await runFor(page, 5100);
  await page.waitForSelector('#net-strip:not([hidden])');
  assert.match(await page.getAttribute('#conn-dot', 'class'), /down/);
  const message = await page.evaluate(() => api('GET', '/api/rev').catch((e) => e.message));
  assert.equal(message, 'Нет связи с главным компьютером');
  await shot(page, 'desktop-offline-strip');
  await page.unroute('**/api/rev');
  await runFor(page, 5100);
  await page.waitForSelector('#net-strip', { state: 'hidden' });
  assert.doesNotMatch(await page.getAttribute('#conn-dot', 'class'), /down/);
  await close();
});

test('a one-time sign-in link signs in and leaves the address', async () => {
  const token = await agentToken();
  const { page, close } = await openPage({ hash: '#sso=' + token });
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('.su-name'), 'Анна');
  assert.equal(new URL(page.url()).hash, '');
  assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), token);
  await close();
});

test('an agent sees no head-only sections and is sent to the client list', async () => {
  const { page, close } = await openPage({ token: await agentToken() });
  await page.waitForSelector(shell);
  const entries = await page.$$eval('#menu .menu-item', (bs) => bs.map((b) => b.dataset.view + '/' + b.dataset.sec));
  for (const key of ['report', 'att', 'fin', 'log', 'staff', 'settings']) {
    assert.ok(!entries.includes(key + '/'), `${key} offered to an agent`);
    await page.evaluate((k) => openView(k), key);
    assert.equal(await page.evaluate(() => currentView()), 'all', key);
  }
  for (const key of ['groups', 'ops', 'all', 'bought']) {
    assert.ok(entries.includes(key + '/') || entries.includes(key + '/tour'), key);
  }
  await page.click('.menu-item[data-view=bought][data-sec=tour]');
  assert.equal(await page.textContent('#view-title'), 'Мои продажи');
  await page.click('.menu-item[data-view=bought][data-sec=visa]');
  assert.equal(await page.textContent('#view-title'), 'Визы: согласованы');
  await close();
});

// Last: the choice of business kind changes the server for every later test.
test('the head is asked "Кто вы?" and a visa centre gets only visa lists', async () => {
  const { page, close } = await openPage({ token: headToken });
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('#view-title'), 'Все клиенты');
  assert.ok(await page.isVisible('.menu-item[data-view=groups]'));
  await page.waitForSelector('.dlg h2:text-is("Кто вы?")');
  await pastSplash(page);
  await shot(page, 'desktop-who-are-you');
  // The choice is saved, then the page loads again: wait for that new load, not the old one.
  await Promise.all([page.waitForNavigation(), page.click('.dlg button:text-is("Визовый центр")')]);
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('#view-title'), 'Визы');
  assert.equal(await page.locator('.menu-item[data-sec=tour]').count(), 0);
  assert.equal(await page.locator('.menu-item[data-view=groups]').count(), 0);
  assert.equal(await page.locator('.dlg').count(), 0, 'asked only once');
  const biz = await api(srv.url, 'GET', '/api/biz', { token: headToken });
  assert.equal(biz.data.biz, 'visa');
  await pastSplash(page);
  await shot(page, 'desktop-visa-centre');
  await close();
});

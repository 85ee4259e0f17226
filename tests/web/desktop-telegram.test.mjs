// The desktop page ("/app?full=1") opened as a Telegram Mini App: a linked staff account
// signs in through its Telegram init data and the page sets Telegram's window up; an unlinked
// account gets the staff-only screen; without Telegram's script the page still starts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, startServe, launchBrowser, phone, shot, api, freePort } from './lib/harness.mjs';
import { botToken, signInitData, webAppScript, linkTelegram } from './lib/telegram.mjs';

let srv;
let browser;

before(async () => {
  const env = { KR_TG_TOKEN: botToken, KR_TG_API: `http://127.0.0.1:${await freePort()}` };
  const first = await serveWithHead(env);
  const made = await api(first.srv.url, 'POST', '/api/users',
    { token: first.token, body: { name: 'Анна', password: 'anna12', role: 'agent' } });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  await first.srv.stop();
  linkTelegram(first.srv.dir, 'Анна', 777001);
  srv = await startServe({ ...env, KR_ADMIN_PASS: '', KR_DATA: first.srv.dir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await srv?.close();
});

// Added after the stand-in: records the calls the page makes on Telegram's object and
// keeps the back button's state and handlers where the test can reach them.
const recorder = `(() => {
  const app = window.Telegram.WebApp;
  window.__tgCalls = [];
  for (const name of ['ready', 'expand', 'setHeaderColor', 'setBackgroundColor']) {
    app[name] = (...args) => { window.__tgCalls.push([name, ...args]); };
  }
  window.__tgBack = { visible: false, handlers: [] };
  app.BackButton = {
    show() { window.__tgBack.visible = true; },
    hide() { window.__tgBack.visible = false; },
    onClick(f) { window.__tgBack.handlers.push(f); },
  };
})();`;

// A phone-sized page opened the way Telegram opens a Mini App: the init data in the address
// fragment and, when `tgUser` is given, a stand-in for Telegram's object signed for that id.
async function openInTelegram(tgUser) {
  const context = await browser.newContext(phone);
  const initData = signInitData(tgUser ?? 1);
  if (tgUser !== undefined) {
    await context.addInitScript(webAppScript(initData));
    await context.addInitScript(recorder);
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const calls = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/')) calls.push(`${r.method()} ${new URL(r.url()).pathname}`);
  });
  await page.goto(`${srv.url}/app?full=1#tgWebAppData=${encodeURIComponent(initData)}` +
    '&tgWebAppVersion=8.0&tgWebAppPlatform=android');
  return { context, page, errors, calls };
}

const shell = '#shell:not([hidden])';
const signInScreen = '#pre:not([hidden]) [name=password]';

test('a linked account enters through its Telegram init data and the Mini App is set up',
  async () => {
    const { context, page, errors, calls } = await openInTelegram(777001);
    await page.waitForSelector(shell);
    assert.equal(await page.locator('#side-user .su-name').innerText(), 'Анна');
    assert.ok(calls.includes('POST /api/tg-login'), calls.join(', '));
    assert.ok(!calls.includes('POST /api/login'));
    const token = await page.evaluate(() => localStorage.getItem('kr-token'));
    const me = await api(srv.url, 'GET', '/api/me', { token });
    assert.equal(me.status, 200);
    assert.equal(me.data.name, 'Анна');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('kr-tg')), '1');

    const seen = await page.evaluate(() => window.__tgCalls);
    for (const call of [['ready'], ['expand'], ['setHeaderColor', '#02275C'],
      ['setBackgroundColor', '#F2F5FA']]) {
      assert.ok(seen.some((c) => JSON.stringify(c) === JSON.stringify(call)),
        `${call.join(' ')} not called: ${JSON.stringify(seen)}`);
    }
    assert.ok(seen.findIndex((c) => c[0] === 'ready') < seen.findIndex((c) => c[0] === 'expand'));
    await page.waitForSelector('#splash', { state: 'hidden' });
    await shot(page, 'desktop-telegram-entered');

    // Telegram's back button shows while the menu is open and closes it.
    const backVisible = () => page.evaluate(() => window.__tgBack.visible);
    assert.equal(await backVisible(), false);
    await page.click('#menu-btn');
    await page.waitForFunction(() => window.__tgBack.visible === true);
    assert.equal(await page.evaluate(() => window.__tgBack.handlers.length), 1);
    await page.evaluate(() => window.__tgBack.handlers[0]());
    assert.equal(await page.evaluate(() => document.body.classList.contains('menu-open')), false);
    await page.waitForFunction(() => window.__tgBack.visible === false);
    assert.deepEqual(errors, []);
    await context.close();
  });

test('an unlinked account gets the staff-only screen, which closes the app or leads to sign-in',
  async () => {
    const { context, page, errors } = await openInTelegram(424242);
    await page.getByText('CRM только для сотрудников').waitFor();
    assert.equal(await page.locator(shell).count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), null);
    await page.waitForSelector('#splash', { state: 'hidden' });
    await shot(page, 'desktop-telegram-staff-only');
    await page.click('#pre [data-act=close]');
    assert.equal(await page.evaluate(() => window.__tgClosed), 1);
    await page.click('text=Я сотрудник — войти паролем');
    await page.waitForSelector(signInScreen);
    assert.match(await page.locator('#pre').innerText(),
      /Войдите именем и паролем, которые вам выдал руководитель\./);
    await page.selectOption('[name=name]', 'Анна');
    await page.fill('[name=password]', 'anna12');
    await page.click('#pre-body button[type=submit]');
    await page.waitForSelector(shell);
    assert.deepEqual(errors, []);
    await context.close();
  });

test('when Telegram\'s script cannot load, the page still starts with the sign-in screen',
  async () => {
    const { context, page, errors } = await openInTelegram();
    await page.waitForSelector(signInScreen, { timeout: 10000 });
    assert.equal(await page.evaluate(() => sessionStorage.getItem('kr-tg')), '1');
    assert.equal(await page.evaluate(() => document.body.classList.contains('in-tg')), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

// The lite page in Chromium at phone size against a serve process: the opening tab, the
// client form with its checks and reports, the sales title, the 8-second poll and the
// Telegram sign-in of an unlinked account.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, phone, shot, api, freePort } from './lib/harness.mjs';
import { botToken, signInitData, webAppScript } from './lib/telegram.mjs';

const DAY = 86400000;
const dateIn = (days) => new Date(Date.now() + 5 * 3600000 + days * DAY).toISOString().slice(0, 10);

let srv;
let head;
let browser;

async function call(token, method, path, body) {
  const r = await api(srv.url, method, path, { token, body });
  assert.ok(r.status < 300, `${method} ${path}: ${r.status} ${JSON.stringify(r.data)}`);
  return r.data;
}

async function clientNamed(name) {
  return (await call(head, 'GET', '/api/clients')).clients.find((c) => c.name === name);
}

before(async () => {
  const env = { KR_TG_TOKEN: botToken, KR_TG_API: `http://127.0.0.1:${await freePort()}` };
  ({ srv, token: head } = await serveWithHead(env));
  for (const name of ['Анна', 'Борис']) {
    await call(head, 'POST', '/api/users', { name, password: 'pass1', role: 'agent' });
  }
  const anna = (await call(null, 'POST', '/api/login', { name: 'Анна', password: 'pass1' })).token;
  await call(anna, 'POST', '/api/clients', { name: 'Звонок Сегодня', status: 'new',
    remind: dateIn(0) });
  await call(anna, 'POST', '/api/clients', { name: 'Вернулся Турист', status: 'bought',
    agent: 'Анна', tour: 'Стамбул', from: dateIn(-10), to: dateIn(-3), buyDate: dateIn(-20) });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await srv?.close();
});

async function litePage(script) {
  const context = await browser.newContext(phone);
  if (script) await context.addInitScript(script);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  return { context, page };
}

async function signIn(page, name, password) {
  await page.goto(srv.url + '/lite');
  await page.locator('#signin-name').selectOption(name);
  await page.fill('#signin-pass', password);
  await page.click('#signin-go');
  await page.locator('#lite-title').waitFor();
}

test('the lite page opens on "today" when calls or feedback are due, else on the clients',
  async () => {
    const cases = [
      ['Анна', 'Сегодня', ['Звонок Сегодня', 'Вернулся Турист']],
      ['Борис', 'Клиенты', ['Звонок Сегодня', 'Вернулся Турист']],
    ];
    for (const [name, title, names] of cases) {
      const { context, page } = await litePage();
      await signIn(page, name, 'pass1');
      assert.equal(await page.locator('#lite-title').innerText(), title, name);
      assert.deepEqual((await page.locator('.row-name').allInnerTexts()).sort(), names.sort());
      if (name === 'Анна') await shot(page, 'phone-lite-today');
      assert.deepEqual(page.errors, []);
      await context.close();
    }
  });

test('the sales tab is titled by role', async () => {
  for (const [name, password, title] of [['Анна', 'pass1', 'Мои продажи'],
    ['Директор', 'secret1', 'Продажи команды']]) {
    const { context, page } = await litePage();
    await signIn(page, name, password);
    await page.click('[data-tab="sales"]');
    assert.equal(await page.locator('#lite-title').innerText(), title);
    await context.close();
  }
});

test('the lite form checks the nick and the feedback text, then reports what it saved',
  async () => {
    const { context, page } = await litePage();
    await signIn(page, 'Анна', 'pass1');
    await page.click('[data-act="add"]');
    await page.fill('#lite-form [data-f="name"]', 'Лайт Клиент');
    await page.fill('#lite-form [data-f="tg"]', '@и_кириллица');
    await page.click('[data-act="save"]');
    assert.equal(await page.locator('#lite-msg').innerText(),
      'Telegram-ник: латиница, цифры и _, 3–32 символа');
    await page.fill('#lite-form [data-f="tg"]', '@lite_client');
    await shot(page, 'phone-lite-form');
    await page.click('[data-act="save"]');
    await page.locator('#toast', { hasText: 'Клиент добавлен' }).waitFor();
    const added = await clientNamed('Лайт Клиент');
    assert.equal(added.tg, 'lite_client');
    assert.equal(added.remind, dateIn(3));

    await page.click('[data-tab="today"]');
    await page.click('.row:has-text("Вернулся Турист")');
    await page.click('#lite-form [data-act="fb"][data-v="no"]');
    await page.click('[data-act="save"]');
    assert.equal(await page.locator('#lite-msg').innerText(), 'Напишите, что случилось');
    await page.fill('#lite-form [data-f="fbText"]', 'Отель не тот');
    await page.click('[data-act="save"]');
    await page.locator('#toast', { hasText: 'Сохранено' }).waitFor();
    const back = await clientNamed('Вернулся Турист');
    assert.equal(back.fb, 'no');
    assert.equal(back.fbText, 'Отель не тот');
    assert.equal(back.fbDate, dateIn(0));
    assert.deepEqual(page.errors, []);
    await context.close();
  });

test('the 8-second poll reloads the list unless the sheet is open', async () => {
  const { context, page } = await litePage();
  await page.clock.install();
  await signIn(page, 'Борис', 'pass1');
  await call(head, 'POST', '/api/clients', { name: 'Новенький Первый' });
  await page.clock.runFor(8500);
  await page.locator('.row-name', { hasText: 'Новенький Первый' }).waitFor();
  await page.click('[data-act="add"]');
  await page.fill('#lite-form [data-f="name"]', 'Не трогать');
  await call(head, 'POST', '/api/clients', { name: 'Новенький Второй' });
  await page.clock.runFor(17000);
  assert.equal(await page.locator('#lite-form [data-f="name"]').inputValue(), 'Не трогать');
  assert.equal(await page.locator('.row-name', { hasText: 'Новенький Второй' }).count(), 0);
  await context.close();
});

test('inside Telegram an unlinked account is told that Telegram is not linked', async () => {
  const { context, page } = await litePage(webAppScript(signInitData(5550001)));
  await page.goto(srv.url + '/lite');
  const msg = page.locator('#signin-msg');
  await msg.getByText('Telegram не привязан', { exact: false }).waitFor();
  assert.match(await msg.innerText(), /руководител/);
  await page.locator('#signin-go').waitFor();
  await shot(page, 'phone-lite-tg-unlinked');
  await context.close();
});

test('in English the tabs and titles are translated and client names are left alone',
  async () => {
    const { context, page } = await litePage(`localStorage.setItem('kr-lang', 'en');`);
    await signIn(page, 'Анна', 'pass1');
    await page.locator('#lite-title', { hasText: 'Today' }).waitFor();
    assert.deepEqual(await page.locator('.tab > span:last-child').allInnerTexts(),
      ['Clients', 'Today', 'Sales']);
    assert.ok((await page.locator('.row-name').allInnerTexts()).includes('Звонок Сегодня'));
    await shot(page, 'phone-lite-english');
    await context.close();
  });

test('closing the lite form with typed changes asks first', async () => {
  const { context, page } = await litePage();
  await signIn(page, 'Директор', 'secret1');
  await page.click('[data-tab="clients"]');
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); answer ? d.accept() : d.dismiss(); });
  await page.click('.row:has-text("Вернулся Турист")');
  await page.click('.sheet-back', { position: { x: 10, y: 10 } });
  await page.locator('#lite-form').waitFor({ state: 'detached' });  // nothing typed
  assert.deepEqual(questions, []);

  await page.click('.row:has-text("Вернулся Турист")');
  await page.fill('#lite-form [data-f="tour"]', 'Стамбул и Каппадокия');
  await page.click('.sheet-back', { position: { x: 10, y: 10 } });
  assert.deepEqual(questions, ['Закрыть без сохранения? Введённое пропадёт.']);
  assert.equal(await page.inputValue('#lite-form [data-f="tour"]'), 'Стамбул и Каппадокия');
  answer = true;
  await page.click('.sheet-back', { position: { x: 10, y: 10 } });
  await page.locator('#lite-form').waitFor({ state: 'detached' });
  assert.equal((await clientNamed('Вернулся Турист')).tour, 'Стамбул');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a new client already in the list is shown before the lite page adds it again', async () => {
  await call(head, 'POST', '/api/clients', { name: 'Дилноза Юсупова', phone: '+998 93 555 44 33', status: 'new' });
  const { context, page } = await litePage();
  await signIn(page, 'Директор', 'secret1');
  await page.click('[data-tab="clients"]');
  await page.click('[data-act="add"]');
  await page.fill('#lite-form [data-f="name"]', 'Юсупова Дилноза');
  await page.fill('#lite-form [data-f="phone"]', '93 555 44 33');
  await page.click('[data-act="save"]');
  const sheet = page.locator('.sheet', { hasText: 'Такой клиент уже есть' });
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Дилноза Юсупова[\s\S]*Совпадает: имя, телефон/);
  await sheet.locator('button', { hasText: 'Открыть карточку' }).click();
  assert.equal(await page.inputValue('#lite-form [data-f="name"]'), 'Дилноза Юсупова');
  await page.click('.sheet-back', { position: { x: 10, y: 10 } });

  await page.click('[data-act="add"]');
  await page.fill('#lite-form [data-f="name"]', 'Юсупова Дилноза');
  await page.fill('#lite-form [data-f="phone"]', '93 555 44 33');
  await page.click('[data-act="save"]');
  await sheet.locator('button', { hasText: 'Это другой клиент' }).click();
  await page.locator('#toast', { hasText: 'Клиент добавлен' }).waitFor();
  assert.equal((await clientNamed('Юсупова Дилноза')).phone, '+998 93 555 44 33');
  assert.deepEqual(page.errors, []);
  await context.close();
});

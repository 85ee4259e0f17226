// The mini-app page in Chromium at phone size against a serve process: the "/app" choice,
// sign-in with the home cards and badge, adding a client, the status sheet, the 30-second
// poll next to an open form, an expired session and the Telegram sign-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  serveWithHead, startServe, launchBrowser, phone, shot, api, freePort,
} from './lib/harness.mjs';
import { botToken, signInitData, webAppScript, linkTelegram } from './lib/telegram.mjs';

const DAY = 86400000;
const dateIn = (days) => new Date(Date.now() + 5 * 3600000 + days * DAY).toISOString().slice(0, 10);
const today = dateIn(0);

let srv;
let browser;
let head;
let anna;

async function login(name, password) {
  const r = await api(srv.url, 'POST', '/api/login', { body: { name, password } });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  return r.data.token;
}

async function addClient(token, body) {
  const r = await api(srv.url, 'POST', '/api/clients', { token, body });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  return r.data.client;
}

async function clientNamed(name) {
  const r = await api(srv.url, 'GET', '/api/clients', { token: head });
  return r.data.clients.find((c) => c.name === name);
}

before(async () => {
  const env = { KR_TG_TOKEN: botToken, KR_TG_API: `http://127.0.0.1:${await freePort()}` };
  const first = await serveWithHead(env);
  const made = await api(first.srv.url, 'POST', '/api/users',
    { token: first.token, body: { name: 'Анна', password: 'anna1', role: 'agent' } });
  assert.equal(made.status, 200);
  await first.srv.stop();
  linkTelegram(first.srv.dir, 'Анна', 777001);
  srv = await startServe({ ...env, KR_ADMIN_PASS: '', KR_DATA: first.srv.dir });
  head = await login('Директор', 'secret1');
  anna = await login('Анна', 'anna1');
  await addClient(anna, { name: 'Иван Звонков', phone: '+998 90 111 22 33', status: 'new',
    remind: dateIn(-1) });
  await addClient(anna, { name: 'Мария Позже', status: 'new', remind: dateIn(5) });
  await addClient(anna, { name: 'Пётр Отказ', status: 'lost' });
  await addClient(anna, { name: 'Олег Купил', status: 'bought', buyDate: today, price: '1 500',
    currency: '$', tour: 'Анталья' });
  await addClient(head, { name: 'Лид Рекламы', leadNew: true, leadId: 'L-1', source: 'Instagram' });
  await addClient(head, { name: 'Чужой Звонок', status: 'new', remind: dateIn(-2),
    owner: 'Директор' });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await srv?.close();
});

async function phonePage(script) {
  const context = await browser.newContext(phone);
  if (script) await context.addInitScript(script);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  return { context, page };
}

async function signIn(page, name, password) {
  await page.goto(srv.url + '/m');
  await page.locator('#signin-name').selectOption(name);
  await page.fill('#signin-pass', password);
  await page.click('#signin-go');
  await page.locator('.hello-text').waitFor();
}

test('"/app" gives the mini-app to a phone, the desktop page with full=1 and to a computer',
  async () => {
    const cases = [
      ['/app', phone.userAgent, true],
      ['/app?full=1', phone.userAgent, false],
      ['/app', 'Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0 Safari/537.36', false],
      ['/m', 'Mozilla/5.0 (X11; Linux x86_64) Chrome/156.0 Safari/537.36', true],
    ];
    for (const [path, ua, mini] of cases) {
      const html = await (await fetch(srv.url + path, { headers: { 'User-Agent': ua } })).text();
      assert.equal(html.includes('<title>Kalmorin CRM — телефон</title>'), mini, `${path} ${ua}`);
    }
    const { context, page } = await phonePage();
    await page.goto(srv.url + '/app');
    await page.locator('#signin-go').waitFor();
    assert.deepEqual(page.errors, []);
    await context.close();
  });

test('sign-in shows the greeting, the home cards and the badge of own calls and new leads',
  async () => {
    const { context, page } = await phonePage();
    await signIn(page, 'Анна', 'anna1');
    assert.match(await page.locator('.hello-text').innerText(),
      /^(Доброе утро|Добрый день|Добрый вечер), Анна!$/);
    assert.equal(await page.locator('#home-badge').innerText(), '2');
    const calls = page.locator('[data-home="calls"]');
    assert.equal(await calls.locator('.hc-count').innerText(), '1');
    assert.match(await calls.innerText(), /Иван Звонков/);
    assert.doesNotMatch(await calls.innerText(), /Чужой Звонок/);
    assert.equal(await page.locator('[data-home="leads"] .hc-count').innerText(), '1');
    assert.equal(await page.locator('[data-home="sales"] .hc-count').innerText(), '1');
    assert.match(await page.locator('[data-home="sales"]').innerText(), /\$1\s500/);
    assert.equal(await page.locator('[data-home="interested"] .hc-count').innerText(), '2');
    await shot(page, 'phone-home');
    // The agent's tour list offers "Мои" with own clients only.
    await page.click('[data-tab="clients"]');
    const mine = page.locator('[data-chip="mine"]');
    assert.match(await mine.innerText(), /Мои\s*4/);
    await page.fill('#q', '998 90 111');
    assert.deepEqual(await page.locator('#rows .row-name').allInnerTexts(), ['Иван Звонков']);
    await shot(page, 'phone-clients');
    assert.deepEqual(page.errors, []);
    await context.close();
  });

test('a client added from the form is stored with the new-client defaults', async () => {
  const { context, page } = await phonePage();
  await signIn(page, 'Анна', 'anna1');
  await page.click('.hello ~ [data-act="new-client"]');
  await page.fill('[data-f="name"]', 'Новый Клиент');
  await page.fill('[data-f="phone"]', '+998 91 222 33 44');
  await page.fill('[data-f="tg"]', 'ab');
  await page.fill('[data-f="tags"]', 'море, #Семья море');
  await shot(page, 'phone-form');
  await page.click('[data-act="form-save"]');
  assert.match(await page.locator('#form-msg').innerText(), /^Telegram-ник: только латинские буквы/);
  assert.equal(await clientNamed('Новый Клиент'), undefined);
  await page.fill('[data-f="tg"]', 'https://t.me/new_client');
  await page.click('[data-act="form-save"]');
  await page.locator('#toast', { hasText: 'Клиент добавлен' }).waitFor();
  assert.equal(await page.locator('#bar-title').innerText(), 'Новый Клиент');
  const c = await clientNamed('Новый Клиент');
  assert.equal(c.createdBy, 'Анна');
  assert.equal(c.status, 'new');
  assert.equal(c.called, today);
  assert.equal(c.remind, dateIn(3));
  assert.equal(c.tg, 'new_client');
  assert.equal(c.tags, '#море #Семья');
  assert.equal(c.kind, undefined);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the status sheet: interested keeps or sets the reminder, bought opens the sale form',
  async () => {
    const { context, page } = await phonePage();
    await signIn(page, 'Анна', 'anna1');
    await page.click('[data-tab="clients"]');
    const choose = async (name, act) => {
      await page.fill('#q', name);
      await page.click(`#rows [data-act="open-client"]:has-text("${name}")`);
      await page.click('[data-act="status-sheet"]');
      await page.locator('.sheet').waitFor();
      if (act === 'st-new') await shot(page, 'phone-status-sheet');
      await page.click(`.sheet [data-act="${act}"]`);
    };
    // The toast of an earlier save may still show: wait for this save's own reply.
    const saving = () => page.waitForResponse((r) => r.url().includes('/api/clients') &&
      ['PUT', 'POST'].includes(r.request().method()));
    await Promise.all([saving(), choose('Мария Позже', 'st-new')]);
    await page.locator('#toast', { hasText: 'Изменения сохранены' }).waitFor();
    assert.equal((await clientNamed('Мария Позже')).remind, dateIn(5));
    await page.click('[data-act="back"]');
    await Promise.all([saving(), choose('Пётр Отказ', 'st-new')]);
    await page.locator('#toast', { hasText: 'Изменения сохранены' }).waitFor();
    const petr = await clientNamed('Пётр Отказ');
    assert.equal(petr.status, 'new');
    assert.equal(petr.remind, dateIn(3));
    await page.click('[data-act="back"]');
    await choose('Мария Позже', 'st-bought');
    assert.equal(await page.locator('.seg button.on').innerText(), 'Купил тур');
    await page.fill('[data-f="tour"]', 'Дубай, Hilton');
    await page.fill('[data-f="price"]', '2 300');
    await shot(page, 'phone-sale-form');
    await Promise.all([saving(), page.click('[data-act="form-save"]')]);
    await page.locator('#toast', { hasText: 'Изменения сохранены' }).waitFor();
    const maria = await clientNamed('Мария Позже');
    assert.equal(maria.status, 'bought');
    assert.equal(maria.tour, 'Дубай, Hilton');
    assert.equal(maria.buyDate, today);
    assert.equal(maria.agent, 'Анна');
    assert.equal(maria.remind, '');
    assert.equal(amount(maria.price), 2300);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

function amount(text) {
  return Number(String(text).replace(/\s/g, ''));
}

test('the 30-second poll redraws the list but never replaces an open form', async () => {
  const { context, page } = await phonePage();
  await page.clock.install();
  await signIn(page, 'Директор', 'secret1');
  await page.click('[data-tab="clients"]');
  await addClient(head, { name: 'Пришёл Сам', status: 'new' });
  await page.clock.runFor(31000);
  await page.locator('#rows .row-name', { hasText: 'Пришёл Сам' }).waitFor();

  await page.click('.fab');
  await page.fill('[data-f="name"]', 'Печатаю Имя');
  await addClient(head, { name: 'Пока Формa Открыта', status: 'new' });
  await page.clock.runFor(31000);
  await page.clock.runFor(31000);
  assert.equal(await page.locator('[data-f="name"]').inputValue(), 'Печатаю Имя');
  assert.equal(await page.locator('#bar-title').innerText(), 'Новый клиент');
  // The poll kept the list current behind the form: the list it returns to already shows it.
  page.once('dialog', (d) => d.accept());  // leaving the typed name behind
  await page.click('form [data-act="back"]');
  await page.locator('#rows .row-name', { hasText: 'Пока Формa Открыта' }).waitFor();
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('an open form shows a colleague\'s change, and a field both changed is chosen', async () => {
  const c = await addClient(anna, { name: 'Общий Клиент', status: 'new', wish: 'Турция' });
  const { context, page } = await phonePage();
  await page.clock.install();
  await signIn(page, 'Директор', 'secret1');
  await page.click('[data-tab="clients"]');
  await page.click('.row:has-text("Общий Клиент")');
  await page.click('[data-act="edit-client"]');
  await page.fill('[data-f="wish"]', 'Египет');
  let r = await api(srv.url, 'PUT', '/api/clients/' + c.id, { token: anna, body: { ...c, wish: 'Дубай', tags: '#горящие' } });
  assert.equal(r.status, 200);
  await page.clock.runFor(31000);
  await page.locator('.form-sync', { hasText: 'Карточку изменил Анна' }).waitFor();
  assert.equal(await page.locator('[data-f="wish"]').inputValue(), 'Египет');
  await page.click('[data-act="form-save"]');
  const sheet = page.locator('.sheet', { hasText: 'Карточку изменили одновременно с вами' });
  await sheet.waitFor();
  await shot(page, 'phone-mini-conflict');
  await sheet.locator('input[value="theirs"]').check();
  await page.click('[data-act="conflict-save"]');
  await page.locator('#bar-title', { hasText: 'Общий Клиент' }).waitFor();
  const now = await clientNamed('Общий Клиент');
  assert.deepEqual([now.wish, now.tags], ['Дубай', '#горящие']);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('leaving a changed form asks first; an unchanged one leaves at once', async () => {
  const { context, page } = await phonePage();
  await signIn(page, 'Директор', 'secret1');
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => { questions.push(d.message()); answer ? d.accept() : d.dismiss(); });
  await page.click('[data-tab="clients"]');
  await page.click('.fab');
  await page.click('form [data-act="back"]');
  await page.locator('#client-form').waitFor({ state: 'detached' });
  assert.deepEqual(questions, []);

  await page.click('.fab');
  await page.fill('[data-f="name"]', 'Почти Новый');
  await page.click('form [data-act="back"]');
  assert.deepEqual(questions, ['Закрыть без сохранения? Введённое пропадёт.']);
  assert.equal(await page.locator('[data-f="name"]').inputValue(), 'Почти Новый');
  answer = true;
  await page.click('form [data-act="back"]');
  await page.locator('#client-form').waitFor({ state: 'detached' });
  assert.equal(await clientNamed('Почти Новый'), undefined);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('"Позвонить" keeps the number\'s country: local numbers are Uzbek, others dial as stored', async () => {
  const cases = [
    ['Звонок Местный', '97 700 80 90', 'tel:+998977008090'],
    ['Звонок Москва', '+7 916 123-45-67', 'tel:+79161234567'],
    ['Звонок Восьмёрка', '8 916 123 45 67', 'tel:89161234567'],
  ];
  for (const [name, phone] of cases) await addClient(head, { name, phone, status: 'new' });
  const { context, page } = await phonePage();
  await signIn(page, 'Директор', 'secret1');
  for (const [name, , href] of cases) {
    await page.click('[data-tab="clients"]');
    await page.click(`.row:has-text("${name}")`);
    assert.equal(await page.locator('a.btn', { hasText: 'Позвонить' }).getAttribute('href'), href, name);
  }
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a new client already in the list: the same duplicate check as the desktop', async () => {
  await addClient(head, { name: 'Азиз Рахимов', phone: '+998901234567', status: 'new' });
  const { context, page } = await phonePage();
  await signIn(page, 'Директор', 'secret1');
  const sheet = page.locator('.sheet', { hasText: 'Такой клиент уже есть' });
  for (const choice of ['Открыть карточку', 'Это другой клиент']) {
    await page.click('[data-tab="clients"]');
    await page.click('.fab');
    await page.fill('[data-f="name"]', 'Рахимов Азиз');
    await page.fill('[data-f="phone"]', '90 123-45-67');
    await page.click('[data-act="form-save"]');
    await sheet.waitFor();
    assert.match(await sheet.innerText(), /Азиз Рахимов · \+998901234567[\s\S]*Совпадает: имя, телефон/);
    if (choice === 'Открыть карточку') await shot(page, 'phone-mini-duplicate');
    await sheet.locator('button', { hasText: choice }).click();
    if (choice === 'Открыть карточку') {
      await page.locator('#bar-title', { hasText: 'Азиз Рахимов' }).waitFor();
    } else {
      await page.locator('.toast, #toast', { hasText: 'Клиент добавлен' }).first().waitFor();
    }
  }
  const all = (await api(srv.url, 'GET', '/api/clients', { token: head })).data.clients;
  assert.deepEqual(all.filter((c) => /Азиз/.test(c.name)).map((c) => c.name).sort(), ['Азиз Рахимов', 'Рахимов Азиз']);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a phone whose session ended lands on sign-in with the designed text', async () => {
  const token = await login('Анна', 'anna1');
  await api(srv.url, 'POST', '/api/logout', { token });
  const { context, page } = await phonePage(
    `localStorage.setItem('kr-token', ${JSON.stringify(token)});`);
  await page.goto(srv.url + '/m');
  await page.locator('#signin-msg', { hasText: 'Сессия закончилась — войдите снова' }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('kr-token')), null);
  await shot(page, 'phone-session-ended');
  await context.close();
});

test('inside Telegram a linked account enters, an unlinked one gets the staff-only screen',
  async () => {
    const linked = await phonePage(webAppScript(signInitData(777001)));
    await linked.page.goto(srv.url + '/m');
    await linked.page.locator('.hello-text', { hasText: 'Анна' }).waitFor();
    assert.ok(await linked.page.evaluate(() => localStorage.getItem('kr-token')));
    assert.deepEqual(linked.page.errors, []);
    await linked.context.close();

    const { context, page } = await phonePage(webAppScript(signInitData(424242)));
    await page.goto(srv.url + '/m');
    await page.getByText('CRM только для сотрудников').waitFor();
    await shot(page, 'phone-staff-only');
    await page.click('text=Вернуться в чат');
    assert.equal(await page.evaluate(() => window.__tgClosed), 1);
    await page.click('text=Я сотрудник — войти паролем');
    await page.locator('#signin-go').waitFor();
    // The session flag keeps the password form after a reload inside Telegram.
    await page.reload();
    await page.locator('#signin-go').waitFor();
    assert.equal(await page.getByText('CRM только для сотрудников').count(), 0);
    await context.close();
  });

test('every call of the page carries X-KR-Web "1"', async () => {
  const { context, page } = await phonePage();
  const seen = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/')) seen.push(r.headers()['x-kr-web']);
  });
  await signIn(page, 'Анна', 'anna1');
  assert.ok(seen.length >= 4);
  assert.deepEqual(new Set(seen), new Set(['1']));
  await context.close();
});

test('a payment added to a tour participant is saved with the whole tour', async () => {
  const made = await api(srv.url, 'POST', '/api/groups', { token: head, body: {
    title: 'Самарканд осенью', dest: 'Самарканд', from: dateIn(20), to: dateIn(25), price: 1500,
    currency: '$', seats: 10, status: 'sale',
    members: [{ name: 'Гуля Участница', price: 1500, payments: [], docs: [] }], docs: [],
  } });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  const { context, page } = await phonePage();
  await signIn(page, 'Анна', 'anna1');
  await page.click('[data-tab="tours"]');
  await page.click('.tour-card:has-text("Самарканд осенью")');
  await page.click('.row:has-text("Гуля Участница")');
  await page.click('[data-act="pay-sheet"]');
  await page.fill('#pay-amount', '500');
  await page.click('[data-act="pay-save"]');
  await page.locator('#toast', { hasText: 'Оплата сохранена' }).waitFor();
  assert.match(await page.locator('#screen').innerText(), /Осталось\s*\$1\s000/);
  await shot(page, 'phone-tour-member');
  const groups = (await api(srv.url, 'GET', '/api/groups', { token: head })).data.groups;
  const pays = groups.find((g) => g.id === made.data.group.id).members[0].payments;
  assert.equal(pays.length, 1);
  assert.equal(pays[0].amount, 500);
  assert.equal(pays[0].by, 'Анна');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the head\'s "Ещё" screens show the month, the staff, the journal and the table',
  async () => {
    const { context, page } = await phonePage();
    await signIn(page, 'Директор', 'secret1');
    const screens = [
      ['open-sales', 'Отчёт за месяц', /Агенты[\s\S]*Анна/],
      ['open-staff', 'Сотрудники', /Анна[\s\S]*Проверить/],
      ['open-log', 'Журнал действий', /Вход в программу/],
      ['open-att', 'Табель: приход и уход', /Анна[\s\S]*Опоздания/],
      ['open-ops', 'Туроператоры', /MalvaTour/],
    ];
    for (const [act, title, content] of screens) {
      await page.click('[data-tab="more"]');
      await page.click(`[data-act="${act}"]`);
      assert.equal(await page.locator('#bar-title').innerText(), title);
      await page.locator('#screen', { hasText: content }).waitFor();
      if (act === 'open-sales') await shot(page, 'phone-month-report');
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  });

// Last: it turns the installation into a visa centre.
test('a visa centre gets the tabs home, visas and more, and visa chips on its list', async () => {
  const r = await api(srv.url, 'PUT', '/api/biz', { token: head, body: { biz: 'visa' } });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  await addClient(anna, { name: 'Виза Шенген', kind: 'visa', status: 'bought', vstage: 'docs' });
  const { context, page } = await phonePage();
  await signIn(page, 'Анна', 'anna1');
  assert.deepEqual(await page.locator('.tab > span:last-child').allInnerTexts(),
    ['Главная', 'Визы', 'Ещё']);
  assert.match(await page.locator('[data-home="sales"]').innerText(), /Визы за месяц/);
  await page.click('[data-tab="visas"]');
  assert.match(await page.locator('[data-chip="bought"]').innerText(), /Согласованы\s*1/);
  await page.click('#rows [data-act="open-client"]');
  await page.click('[data-act="status-sheet"]');
  await page.click('.sheet [data-stage="approved"]');
  await page.locator('#toast', { hasText: 'Изменения сохранены' }).waitFor();
  const visa = await clientNamed('Виза Шенген');
  assert.equal(visa.vstage, 'approved');
  assert.equal(visa.kind, 'visa');
  assert.deepEqual(page.errors, []);
  await context.close();
});

// What a new agency meets in its first days, in Chromium against a cloud server: a wrong value
// is shown beside its field in the client card and the management forms; a broadcast cannot
// be sent before the bot is connected and says where to connect it; the attendance month fits
// a 1366-pixel window; every menu icon is drawn; the head of an empty CRM is led through the
// first steps, each marked once done.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, openSignedIn, phone, shot, api } from './lib/harness.mjs';
import { startFakeBot } from './lib/fake_bot.mjs';

const laptop = { viewport: { width: 1366, height: 768 } };

let browser;
let bot;
let office; // a working agency: a connected bot and one agent

before(async () => {
  browser = await launchBrowser();
  bot = await startFakeBot('kr_first_bot');
  office = await serveWithHead({ KR_TG_API: bot.url, KR_TG_TOKEN: '123456:' + 'B'.repeat(35) });
  const made = await api(office.srv.url, 'POST', '/api/users',
    { token: office.token, body: { name: 'Анна', password: 'anna12', role: 'agent' } });
  assert.equal(made.status, 200, JSON.stringify(made.data));
});

const agencies = [];

after(async () => {
  await browser?.close();
  await office?.srv.close();
  for (const a of agencies) await a.srv.close();
  await bot?.close();
});

// A new agency on its own server: only its head, no clients, no bot (the Bot API stand-in
// answers once a token is given).
async function newAgency() {
  const agency = await serveWithHead({ KR_TG_API: bot.url });
  agencies.push(agency);
  return agency;
}

// The signed-in page once the splash has gone (the screenshots show the page itself).
async function openApp(agency, contextOptions = laptop) {
  const app = await openSignedIn(browser, agency.srv.url, agency.token, contextOptions);
  await app.page.waitForSelector('#splash', { state: 'hidden' });
  return app;
}

// Waits for a condition on the server (a bot connects in a task of its own).
async function eventually(what, check) {
  const until = Date.now() + 20000;
  while (!(await check())) {
    if (Date.now() > until) throw new Error('still not ' + what);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// The message of a refused field: the field marked and in focus, the text right under it (or
// under the row it shares with its button), and no toast in its place.
async function fieldErrorShown(page, field, text) {
  const msg = page.locator('.field-err', { hasText: text });
  await msg.waitFor();
  assert.equal(await msg.textContent(), text);
  assert.equal(await field.getAttribute('aria-invalid'), 'true');
  assert.equal(await field.getAttribute('aria-describedby'), await msg.getAttribute('id'));
  assert.equal(await field.evaluate((el) => el === document.activeElement), true, 'the field has the focus');
  const f = await field.boundingBox();
  const m = await msg.boundingBox();
  assert.ok(m.y >= f.y + f.height - 1 && m.y - (f.y + f.height) < 50, `the message is under the field: ${JSON.stringify([f, m])}`);
  assert.ok(m.x < f.x + f.width && m.x + m.width > f.x, 'the message is in line with the field');
  assert.ok(m.x + m.width <= page.viewportSize().width, 'the message fits the window');
  assert.equal(await page.locator('.toast', { hasText: text }).count(), 0, 'no toast instead');
}

async function fieldErrorGoneAfterEdit(page, field, value) {
  await field.fill(value);
  assert.equal(await page.locator('.field-err').count(), 0);
  assert.equal(await field.getAttribute('aria-invalid'), null);
}

async function openNewCard(page) {
  await page.click('.cl-add');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  return page.locator('.cd-dialog');
}

// Each case opens a form, fills it wrongly and presses its button; `field` is the field the
// message is about and `fix` a value that takes the message away.
const FIELD_CASES = [
  {
    name: 'client card: a blank name',
    async run(page) {
      const card = await openNewCard(page);
      await card.locator('.dlg-foot .btn.primary').click();
      return { field: card.locator('[data-k=name]'), text: 'Укажите имя клиента', fix: 'Никита' };
    },
  },
  {
    name: 'client card: a bad Telegram nick',
    async run(page) {
      const card = await openNewCard(page);
      await card.locator('[data-k=name]').fill('Никита');
      await card.locator('[data-k=tg]').fill('@ни');
      await card.locator('.dlg-foot .btn.primary').click();
      return { field: card.locator('[data-k=tg]'), text: 'Telegram-ник: только латинские буквы, цифры и _, от 3 до 32 символов', fix: '@nikita_tour' };
    },
  },
  {
    name: 'staff: a name already taken',
    async run(page) {
      await page.evaluate(() => openView('staff'));
      const form = page.locator('.mg-staff-form');
      await form.locator('[name=name]').fill('анна');
      await form.locator('[name=password]').fill('pass12');
      await form.locator('[data-act=add]').click();
      return { field: form.locator('[name=name]'), text: 'Сотрудник с таким именем уже есть', fix: 'Вера' };
    },
  },
  {
    name: 'staff: a short password',
    async run(page) {
      await page.evaluate(() => openView('staff'));
      const form = page.locator('.mg-staff-form');
      await form.locator('[name=name]').fill('Вера');
      await form.locator('[name=password]').fill('12');
      await form.locator('[data-act=add]').click();
      return { field: form.locator('[name=password]'), text: 'Пароль должен быть не короче 4 символов', fix: 'vera12' };
    },
  },
  {
    name: 'settings: a plan of no tours',
    async run(page) {
      await page.evaluate(() => openView('settings'));
      await page.fill('[name=kpi]', '0');
      await page.click('[data-act=plansave]');
      return { field: page.locator('[name=kpi]'), text: 'План должен быть от 1 до 1000 туров', fix: '12' };
    },
  },
  {
    name: 'author tour: no title',
    async run(page) {
      await page.evaluate(() => openView('groups'));
      await page.click('[data-act=newgroup]');
      await page.fill('.dlg [name=price]', '900');
      await page.click('.dlg .btn.primary');
      return { field: page.locator('.dlg [name=title]'), text: 'Укажите название тура', fix: 'Грузия' };
    },
  },
  {
    name: 'broadcast: a button link without https://',
    async run(page) {
      await page.evaluate(() => openBroadcast([]));
      const dlg = page.locator('.mg-bc-dlg');
      await dlg.locator('.mg-bc-count b').waitFor();
      await dlg.locator('[name=text]').fill('Горящий тур');
      await dlg.locator('[name=btnUrl]').fill('ftp://tour.example');
      await dlg.locator('.dlg-foot .btn.primary').click();
      return { field: dlg.locator('[name=btnUrl]'), text: 'Ссылка для кнопки должна начинаться с https://', fix: 'https://tour.example' };
    },
  },
];

test('a wrong value is shown beside its field, in focus, until the field is edited', async (t) => {
  for (const c of FIELD_CASES) {
    await t.test(c.name, async () => {
      const { page, errors, close } = await openApp(office);
      const { field, text, fix } = await c.run(page);
      await fieldErrorShown(page, field, text);
      await shot(page, 'first-steps-field-' + FIELD_CASES.indexOf(c));
      await fieldErrorGoneAfterEdit(page, field, fix);
      assert.deepEqual(errors, []);
      await close();
    });
  }
  const names = (await api(office.srv.url, 'GET', '/api/users', { token: office.token })).data.map((u) => u.name);
  assert.deepEqual(names.sort(), ['Анна', 'Директор'], 'no refused form reached the server');
});

test('on a phone the message of the client card stays under its field', async () => {
  const { page, close } = await openApp(office, phone);
  const card = await openNewCard(page);
  await card.locator('.dlg-foot .btn.primary').click();
  await fieldErrorShown(page, card.locator('[data-k=name]'), 'Укажите имя клиента');
  await shot(page, 'first-steps-field-phone');
  await close();
});

test('without a bot "Отправить" is off, and the line beside it leads to where the bot is connected', async () => {
  const agency = await newAgency();
  const { page, errors, close } = await openApp(agency);
  await page.click('.cl-bar .cl-bcast');
  const dlg = page.locator('.mg-bc-dlg');
  const send = dlg.locator('.dlg-foot .btn.primary', { hasText: 'Отправить' });
  const why = dlg.locator('.dlg-foot .mg-bc-nobot');
  await why.waitFor();
  assert.equal(await send.isDisabled(), true);
  assert.equal(await why.textContent(), 'Telegram-бот не подключён — без него рассылка не уйдёт. Подключить бота в «Настройках»');
  assert.equal(await send.getAttribute('aria-describedby'), await why.getAttribute('id'));
  await dlg.locator('[name=text]').fill('Горящий тур');
  assert.equal(await send.isDisabled(), true, 'typing a text does not turn it on');
  await shot(page, 'first-steps-broadcast-no-bot');

  await why.locator('[data-act=botsettings]').click();
  await dlg.waitFor({ state: 'detached' });
  assert.equal(await page.locator('#view-title').textContent(), 'Настройки');
  const token = page.locator('[data-panel=cloud].mg-set-asked [name=cloudToken]');
  await token.waitFor();
  assert.equal(await token.evaluate((el) => el === document.activeElement), true, 'the token field has the focus');
  await shot(page, 'first-steps-bot-settings');
  await token.fill('123456:' + 'C'.repeat(35));
  await page.click('[data-act=cloudsave]');
  await eventually('connected', async () =>
    (await api(agency.srv.url, 'GET', '/api/tg/info', { token: agency.token })).data.bot === 'kr_first_bot');

  await page.evaluate(() => openBroadcast([]));
  await page.locator('.mg-bc-dlg .mg-bc-count b').waitFor();
  assert.equal(await page.locator('.mg-bc-dlg .dlg-foot .btn.primary').isDisabled(), false);
  assert.equal(await page.locator('.mg-bc-nobot').count(), 0);
  assert.deepEqual(errors, []);
  await close();
});

test('on a phone the line about the bot stays inside the broadcast window', async () => {
  const agency = await newAgency();
  const { page, close } = await openApp(agency, phone);
  await page.evaluate(() => openBroadcast([]));
  const why = page.locator('.mg-bc-dlg .dlg-foot .mg-bc-nobot');
  await why.waitFor();
  const box = await why.boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
  assert.equal(await page.locator('.mg-bc-dlg .dlg-foot .btn.primary').isDisabled(), true);
  await shot(page, 'first-steps-broadcast-no-bot-phone');
  await close();
});

// Where the attendance month does not fit: the page or the table's box scrolling sideways, or
// a cell whose text runs out of it.
async function attOverflow(page) {
  return page.evaluate(() => {
    const out = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) out.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
    const wrap = document.querySelector('.mg-att').parentElement;
    if (wrap.scrollWidth > wrap.clientWidth) out.push(`table ${wrap.scrollWidth} > ${wrap.clientWidth}`);
    for (const cell of document.querySelectorAll('.mg-att th, .mg-att td')) {
      if (cell.scrollWidth > cell.clientWidth) out.push(`cell «${cell.textContent}» ${cell.scrollWidth} > ${cell.clientWidth}`);
    }
    return out;
  });
}

const dayHeads = (page) => page.locator('.mg-att tr:first-child th').count().then((n) => n - 4);

test('the attendance month fits 1366×768 without sideways scrolling; a phone scrolls it in its box', async () => {
  const agency = await newAgency();
  const { srv, token } = agency;
  const rules = { start: '00:00', end: '23:59', off: [], grace: 0, lateFine: 1000000, lateCur: 'сум', absFine: 50, absCur: '$' };
  assert.equal((await api(srv.url, 'PUT', '/api/att/settings', { token, body: rules })).status, 200);
  for (const name of ['Анна', 'Александра Константинова']) {
    assert.equal((await api(srv.url, 'POST', '/api/users', { token, body: { name, password: 'pass12', role: 'agent' } })).status, 200);
    const login = await api(srv.url, 'POST', '/api/login', { body: { name, password: 'pass12' } });
    const mark = await api(srv.url, 'POST', '/api/att/in', { token: login.data.token, body: { reason: 'Пробки на дороге' } });
    assert.equal(mark.status, 200, JSON.stringify(mark.data));
  }

  const { page, errors, close } = await openApp(agency);
  await page.evaluate(() => openView('att'));
  await page.locator('.mg-att-name', { hasText: 'Александра Константинова' }).waitFor();
  const today = page.locator('.mg-att tr', { hasText: 'Анна' }).locator('.mg-att-cell.s-late');
  assert.match(await today.textContent(), /^\d\d:\d\d$/, 'the arrival time is in its day');
  assert.ok(/[1-9]/.test(await page.locator('.mg-att tr', { hasText: 'Анна' }).locator('td').last().textContent()),
    'the late fine is counted');
  assert.deepEqual(await attOverflow(page), []);
  await shot(page, 'first-steps-att-month');
  // The longest month too: one of the two after this one has 31 days.
  while ((await dayHeads(page)) < 31) {
    const before = await page.locator('.mg-month-name').textContent();
    await page.click('.mg-attv [data-act=next]');
    await page.locator('.mg-month-name', { hasNotText: before }).waitFor();
    await page.waitForFunction(() => document.querySelector('.mg-att th.today') === null);
  }
  assert.deepEqual(await attOverflow(page), []);
  assert.deepEqual(errors, []);
  await close();

  const onPhone = await openApp(agency, phone);
  await onPhone.page.evaluate(() => openView('att'));
  await onPhone.page.locator('.mg-att-name', { hasText: 'Анна' }).waitFor();
  const sideways = await onPhone.page.evaluate(() => {
    const wrap = document.querySelector('.mg-att').parentElement;
    return { page: document.documentElement.scrollWidth - document.documentElement.clientWidth, box: wrap.scrollWidth - wrap.clientWidth };
  });
  assert.equal(sideways.page, 0, 'the page itself does not scroll sideways');
  assert.ok(sideways.box > 0, 'the table scrolls inside its box');
  await shot(onPhone.page, 'first-steps-att-phone');
  await onPhone.close();
});

// Each icon of the side menu as drawn: a picture's inked pixels, or whether a sign comes out
// other than the box a font draws for a sign it lacks (an unassigned code point).
async function menuIcons(page) {
  return page.evaluate(async () => {
    const pixels = (draw) => {
      const c = document.createElement('canvas');
      c.width = 32;
      c.height = 32;
      const g = c.getContext('2d');
      draw(g);
      return g.getImageData(0, 0, 32, 32).data;
    };
    const sign = (text, font) => pixels((g) => { g.font = font; g.textBaseline = 'top'; g.fillText(text, 4, 4); }).join();
    const out = [];
    for (const icon of document.querySelectorAll('#menu .mi-icon')) {
      const item = icon.closest('.menu-item');
      const key = item.dataset.view + (item.dataset.sec ? '-' + item.dataset.sec : '');
      const svg = icon.querySelector('svg');
      if (!svg) {
        const font = getComputedStyle(icon).font;
        out.push({ key, picture: false, drawn: sign(icon.textContent, font) !== sign('\u0378', font) });
        continue;
      }
      const img = new Image();
      img.src = 'data:image/svg+xml,' + encodeURIComponent(new XMLSerializer().serializeToString(svg));
      await img.decode();
      const alpha = pixels((g) => g.drawImage(img, 0, 0, 32, 32)).filter((v, i) => i % 4 === 3 && v > 0).length;
      const box = svg.getBoundingClientRect();
      out.push({ key, picture: true, inked: alpha, width: box.width, height: box.height });
    }
    return out;
  });
}

test('every icon of the side menu is drawn; the salaries icon is a picture', async () => {
  const { page, errors, close } = await openApp(office);
  const icons = await menuIcons(page);
  assert.equal(icons.length, 20);
  const fin = icons.find((i) => i.key === 'fin');
  assert.equal(fin.picture, true, JSON.stringify(fin));
  assert.ok(fin.inked > 40 && fin.width >= 14 && fin.height >= 14, JSON.stringify(fin));
  assert.deepEqual(icons.filter((i) => !i.picture && !i.drawn).map((i) => i.key), []);
  await shot(page, 'first-steps-menu');
  assert.deepEqual(errors, []);
  await close();
});

// The guide's steps as shown: [key, done].
async function steps(page) {
  return page.locator('.cl-steps .cl-step').evaluateAll((items) =>
    items.map((li) => [li.dataset.key, li.classList.contains('done')]));
}

async function backToList(page) {
  await page.click('.menu-item[data-view=all][data-sec=tour]');
  await page.locator('.cl-wrap').waitFor();
}

async function stepDone(page, key) {
  await page.locator(`.cl-steps .cl-step.done[data-key=${key}]`).waitFor();
  assert.equal(await page.locator(`.cl-step[data-key=${key}] .cl-step-mark`).textContent(), '✓');
}

const focused = (locator) => locator.evaluate((el) => el === document.activeElement);

test('the head of an empty CRM gets the first steps, each leading to its place and marked once done', async () => {
  const agency = await newAgency();
  const { page, errors, close } = await openApp(agency);
  const guide = page.locator('.cl-steps');
  await guide.waitFor();
  assert.deepEqual(await steps(page), [['staff', false], ['plan', false], ['bot', false], ['clients', false]]);
  assert.equal(await page.locator('.cl-empty').textContent(), 'Клиентов пока нет');
  await shot(page, 'first-steps-guide');

  await guide.locator('[data-step=staff]').click();
  assert.equal(await page.locator('#view-title').textContent(), 'Сотрудники');
  const name = page.locator('.mg-staff-form [name=name]');
  assert.equal(await focused(name), true);
  await name.fill('Анна');
  await page.fill('.mg-staff-form [name=password]', 'anna12');
  await page.click('.mg-staff-form [data-act=add]');
  await page.locator('.mg-staff-card', { hasText: 'Анна' }).waitFor();
  await backToList(page);
  await stepDone(page, 'staff');

  await guide.locator('[data-step=plan]').click();
  const plan = page.locator('[data-panel=plan].mg-set-asked [name=kpi]');
  await plan.waitFor();
  assert.equal(await focused(plan), true);
  await page.click('[data-act=plansave]'); // the plan as it stands is a plan set too
  await page.locator('.toast', { hasText: 'План сохранён' }).waitFor();
  await backToList(page);
  await stepDone(page, 'plan');

  await guide.locator('[data-step=bot]').click();
  const botToken = page.locator('[data-panel=cloud].mg-set-asked [name=cloudToken]');
  await botToken.waitFor();
  assert.equal(await focused(botToken), true);
  await botToken.fill('123456:' + 'D'.repeat(35));
  await page.click('[data-act=cloudsave]');
  await eventually('connected', async () =>
    (await api(agency.srv.url, 'GET', '/api/tg/info', { token: agency.token })).data.bot === 'kr_first_bot');
  await backToList(page);
  await stepDone(page, 'bot');
  assert.deepEqual(await steps(page), [['staff', true], ['plan', true], ['bot', true], ['clients', false]]);
  await shot(page, 'first-steps-guide-three-done');

  await guide.locator('[data-step=import]').click();
  await page.locator('[data-panel=data].mg-set-asked').waitFor();
  await backToList(page);
  await guide.locator('[data-step=client]').click();
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.fill('.cd-dialog [data-k=name]', 'Мария Соколова');
  await page.click('.cd-dialog .dlg-foot .btn.primary');
  await page.locator('.cl-row', { hasText: 'Мария Соколова' }).waitFor();
  await guide.waitFor({ state: 'hidden' });
  await page.reload();
  await page.locator('.cl-row', { hasText: 'Мария Соколова' }).waitFor();
  assert.equal(await guide.isHidden(), true, 'the finished guide does not come back');
  assert.deepEqual(errors, []);
  await close();

  // A head opening an agency that already has clients on another computer gets no guide.
  const elsewhere = await openApp(agency);
  await elsewhere.page.locator('.cl-row', { hasText: 'Мария Соколова' }).waitFor();
  assert.equal(await elsewhere.page.locator('.cl-steps').isHidden(), true);
  await elsewhere.close();
});

test('the head may hide the first steps; an agent sees a plain empty list', async () => {
  const agency = await newAgency();
  const made = await api(agency.srv.url, 'POST', '/api/users',
    { token: agency.token, body: { name: 'Вера', password: 'vera12', role: 'agent' } });
  assert.equal(made.status, 200);

  const { page, errors, close } = await openApp(agency, phone);
  const guide = page.locator('.cl-steps');
  await guide.waitFor();
  assert.deepEqual(await steps(page), [['staff', true], ['plan', false], ['bot', false], ['clients', false]]);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - innerWidth), 0, 'no sideways scrolling');
  await shot(page, 'first-steps-guide-phone');
  await guide.locator('[data-step=hide]').click();
  await guide.waitFor({ state: 'hidden' });
  await page.reload();
  await page.locator('.cl-empty').waitFor();
  assert.equal(await guide.isHidden(), true, 'hidden for good');
  assert.deepEqual(errors, []);
  await close();

  const login = await api(agency.srv.url, 'POST', '/api/login', { body: { name: 'Вера', password: 'vera12' } });
  const agent = await openApp({ srv: agency.srv, token: login.data.token });
  await agent.page.locator('.cl-empty').waitFor();
  assert.equal(await agent.page.locator('.cl-empty').textContent(), 'Клиентов пока нет');
  assert.equal(await agent.page.locator('.cl-steps').isHidden(), true);
  await shot(agent.page, 'first-steps-agent-empty');
  await agent.close();
});

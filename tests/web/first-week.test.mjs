// What a new agency meets in its first week, in Chromium against the real programs: the
// reminder window after a big import (compact rows by day, a page at a time, "Отложить все"
// with some saves failing, and never over the attendance clock), an author tour just created,
// a participant added to a tour twice, and the calculator open beside a dialog.
// The big import sits on the office edition set up as the main computer, in this file's own
// network namespace; "Отложить все" has a cloud server of its own, and the author tours one
// with nothing to remind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startDesktop, serveWithHead, launchBrowser, openSignedIn, phone, shot, api } from './lib/harness.mjs';

const office = { viewport: { width: 1366, height: 768 } };
const ZONE = 5 * 3600 * 1000;
const plusDays = (n) => new Date(Date.now() + ZONE + n * 86400000).toISOString().slice(0, 10);
const dmy = (d) => d.split('-').reverse().join('.');
const today = plusDays(0);

let desk;
let headToken;
let agentToken;
let cloud;
let cloudHead;
let cloudAgent;
let browser;

// After an import from the old spreadsheet: 1 000 clients whose call fell due three days ago,
// five long forgotten ones, and two due today.
const IMPORTED = 1000;
const imported = [];
for (let i = 0; i < 5; i++) imported.push({ id: `old${i}`, name: `Давний ${i}`, status: 'new', remind: plusDays(-40) });
for (let i = 0; i < IMPORTED; i++) {
  const n = String(i).padStart(4, '0');
  imported.push({ id: `imp${n}`, name: `Импорт ${n}`, phone: `+998 90 ${n.slice(0, 3)} 00 ${n.slice(2)}`, status: 'new',
    remind: plusDays(-3), wish: 'Турция, Анталья, всё включено, на двоих в июле, бюджет до $1 500' });
}
imported.push({ id: 'now1', name: 'Сегодня Первый', status: 'new', remind: today });
imported.push({ id: 'now2', name: 'Сегодня Второй', status: 'new', remind: today });
const OVERDUE = IMPORTED + 5;

before(async () => {
  desk = await startDesktop({ edition: 'kalmorin-crm-office' });
  const setup = await fetch(desk.url + '/api/local/setup', { method: 'POST', body: JSON.stringify({ mode: 'server' }) });
  assert.equal(setup.status, 200);
  const head = await api(desk.url, 'POST', '/api/setup-admin', { body: { name: 'Директор', password: 'secret1' } });
  assert.equal(head.status, 200, JSON.stringify(head.data));
  headToken = head.data.token;
  const made = await api(desk.url, 'POST', '/api/users', { token: headToken, body: { name: 'Вера', password: 'pass12', role: 'agent' } });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  agentToken = (await api(desk.url, 'POST', '/api/login', { body: { name: 'Вера', password: 'pass12' } })).data.token;
  const r = await api(desk.url, 'POST', '/api/import', { token: headToken, body: imported });
  assert.equal(r.status, 200, JSON.stringify(r.data));

  ({ srv: cloud, token: cloudHead } = await serveWithHead());
  const agent = await api(cloud.url, 'POST', '/api/users', { token: cloudHead, body: { name: 'Анна', password: 'anna12', role: 'agent' } });
  assert.equal(agent.status, 200, JSON.stringify(agent.data));
  cloudAgent = (await api(cloud.url, 'POST', '/api/login', { body: { name: 'Анна', password: 'anna12' } })).data.token;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await desk?.close();
  await cloud?.close();
});

// A page of the main computer signed in with `token`; every window it opens is written down
// with the number of windows already open under it.
async function openDesk(token, contextOptions = office) {
  const context = await browser.newContext(contextOptions);
  await context.addInitScript((t) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('kr-token', t);
      sessionStorage.setItem('seeded', '1');
    }
    window.windowsOpened = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType !== 1 || !n.classList.contains('dlg-back')) continue;
          window.windowsOpened.push([n.querySelector('h2').textContent, n.parentNode.querySelectorAll('.dlg-back').length - 1]);
        }
      }
    }).observe(document, { childList: true, subtree: true });
  }, token);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(desk.url + '/');
  await page.waitForSelector('#shell:not([hidden]) .cl-wrap');
  return { page, errors, close: () => context.close() };
}

function dialogTitled(page, title) {
  return page.locator('#dialogs .dlg', { has: page.locator('h2', { hasText: title }) });
}

test('the reminder window waits until the attendance clock is closed', async () => {
  const settings = { start: '00:00', end: '23:59', off: [], grace: 0, lateFine: 0, lateCur: 'сум', absFine: 0, absCur: '$' };
  assert.equal((await api(desk.url, 'PUT', '/api/att/settings', { token: headToken, body: settings })).status, 200);
  const { page, errors, close } = await openDesk(agentToken);
  const clock = dialogTitled(page, 'Табель');
  await clock.waitFor();
  await shot(page, 'first-week-clock-first');
  await clock.locator('.dlg-foot button', { hasText: 'Закрыть' }).click();
  await page.locator('.rm-dialog').waitFor();
  assert.deepEqual(await page.evaluate(() => window.windowsOpened), [['Табель', 0], ['Напоминания на сегодня', 0]]);
  assert.deepEqual(errors, []);
  await close();
});

// Rows of the reminder window as the user sees them: name, height, and whether the row is
// marked as failed.
function rowsSeen(page) {
  return page.$$eval('.rm-dialog .rm-item', (rows) => rows.map((r) => ({
    name: r.querySelector('b').textContent, height: r.getBoundingClientRect().height, fail: r.classList.contains('fail'),
  })));
}

test('a thousand overdue reminders: compact rows by day, a page at a time, on a phone too', async () => {
  const { page, errors, close } = await openDesk(headToken);
  const win = page.locator('.rm-dialog');
  await win.waitFor();
  let rows = await rowsSeen(page);
  assert.equal(rows.length, 20);
  assert.deepEqual(rows.slice(0, 6).map((r) => r.name), ['Давний 0', 'Давний 1', 'Давний 2', 'Давний 3', 'Давний 4', 'Импорт 0000']);
  assert.deepEqual(await win.locator('.rm-day').allTextContents(),
    [`Просрочено: ${dmy(plusDays(-40))} · 5`, `Просрочено: ${dmy(plusDays(-3))} · ${IMPORTED}`]);
  const tallest = Math.max(...rows.map((r) => r.height));
  assert.ok(tallest <= 48, `a reminder row is ${tallest}px high at 1366×768`);
  assert.match(await win.locator('.rm-group').first().textContent(), new RegExp(`^Нужно перезвонить · ${OVERDUE + 2}`));
  assert.equal(await win.locator('.rm-more span').textContent(), `Показано 20 из ${OVERDUE + 2}`);
  await shot(page, 'first-week-reminders-1366');

  await win.locator('[data-rm=more]').click();
  await win.locator('.rm-more span', { hasText: `Показано 40 из ${OVERDUE + 2}` }).waitFor();
  rows = await rowsSeen(page);
  assert.equal(rows.length, 40);
  assert.equal(rows[39].name, 'Импорт 0034');
  assert.deepEqual(errors, []);
  await close();

  const small = await openDesk(headToken, phone);
  const pwin = small.page.locator('.rm-dialog');
  await pwin.waitFor();
  const fit = await small.page.evaluate(() => {
    const dlg = document.querySelector('.rm-dialog');
    const body = dlg.querySelector('.dlg-body');
    const b = dlg.querySelector('[data-rm=postpone]').getBoundingClientRect();
    return { wide: body.scrollWidth - body.clientWidth, right: dlg.getBoundingClientRect().right,
      button: b.right <= innerWidth && b.bottom <= innerHeight && b.top >= 0 };
  });
  assert.equal(fit.wide, 0, 'the rows fit the width of the window');
  assert.ok(fit.right <= 390, `the window ends at ${fit.right}px`);
  assert.ok(fit.button, '"Отложить все" stands on the screen');
  await shot(small.page, 'first-week-reminders-phone');
  assert.deepEqual(small.errors, []);
  await small.close();
});

// "Отложить все" on a server of its own: sixty overdue clients (three pages) and two due today.
test('"Отложить все" moves every overdue reminder to tomorrow; failed saves stay to be tried again', async () => {
  const { srv, token } = await serveWithHead();
  const overdue = [];
  for (let i = 0; i < 60; i++) overdue.push({ id: `p${i}`, name: `Просрочен ${i}`, status: 'new', remind: plusDays(i < 10 ? -9 : -1) });
  const due = [{ id: 'now1', name: 'Сегодня Первый', status: 'new', remind: today }, { id: 'now2', name: 'Сегодня Второй', status: 'new', remind: today }];
  assert.equal((await api(srv.url, 'POST', '/api/import', { token, body: [...overdue, ...due] })).status, 200);
  const stored = async () => (await api(srv.url, 'GET', '/api/clients', { token })).data.clients;
  const { page, errors, close } = await openSignedIn(browser, srv.url, token, office);
  const failing = ['p5', 'p30', 'p59'];
  const refuse = (route) => (route.request().method() === 'PUT' && failing.some((id) => route.request().url().endsWith('/' + id))
    ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"Диск переполнен"}' })
    : route.continue());
  await page.route('**/api/clients/*', refuse);
  const win = page.locator('.rm-dialog');
  await win.waitFor();
  await win.locator('[data-rm=postpone]').click();
  const ask = dialogTitled(page, 'Подтвердите');
  assert.match(await ask.textContent(), /все просроченные напоминания: 60\?/);
  await ask.locator('button', { hasText: 'Да' }).click();
  const note = win.locator('.rm-note.bad');
  await note.waitFor();
  assert.equal(await note.textContent(), 'Не удалось отложить: 3 из 60. Они остались в списке — нажмите «Отложить все» ещё раз.');
  const rows = await rowsSeen(page);
  assert.deepEqual(rows.map((r) => [r.name, r.fail]), [['Просрочен 5', true], ['Просрочен 30', true], ['Просрочен 59', true],
    ['Сегодня Первый', false], ['Сегодня Второй', false]]);
  await page.locator('.toast.bad', { hasText: 'Не сохранено: Диск переполнен' }).waitFor();
  await shot(page, 'first-week-reminders-failed');

  let list = await stored();
  const remindOf = (id) => list.find((c) => c.id === id).remind;
  assert.deepEqual(failing.map(remindOf), [plusDays(-9), plusDays(-1), plusDays(-1)]);
  assert.deepEqual(['now1', 'now2'].map(remindOf), [today, today]);
  assert.equal(list.filter((c) => c.remind === plusDays(1)).length, 57);

  await page.unroute('**/api/clients/*', refuse);
  await win.locator('[data-rm=postpone]').click();
  await ask.locator('button', { hasText: 'Да' }).click();
  await win.locator('.rm-note', { hasText: 'Отложено на завтра: 3' }).waitFor();
  assert.deepEqual((await rowsSeen(page)).map((r) => r.name), ['Сегодня Первый', 'Сегодня Второй']);
  assert.equal(await win.locator('[data-rm=postpone]').count(), 0, 'nothing overdue is left to postpone');
  list = await stored();
  assert.deepEqual(list.filter((c) => c.remind && c.remind < today), []);
  assert.equal(list.filter((c) => c.remind === plusDays(1)).length, 60);
  assert.deepEqual(errors, []);
  await close();
  await srv.close();
});

// ---- author tours ------------------------------------------------------------------------

async function groups() {
  return (await api(cloud.url, 'GET', '/api/groups', { token: cloudHead })).data.groups;
}

function footTexts(dlg) {
  return dlg.locator('.dlg-foot button').allTextContents();
}

test('a new author tour, once saved, has its title and the buttons of a saved tour', async () => {
  for (const [who, token] of [['Директор', cloudHead], ['Анна', cloudAgent]]) {
    const { page, errors, close } = await openSignedIn(browser, cloud.url, token, { ...office, acceptDownloads: true });
    await page.evaluate(() => openView('groups'));
    await page.click('[data-act=newgroup]');
    const dlg = page.locator('.mg-group-dlg');
    assert.equal(await dlg.locator('h2').textContent(), 'Новый авторский тур');
    assert.deepEqual(await footTexts(dlg), ['Сохранить']);

    await dlg.locator('[name=title]').fill(`Самарканд · ${who}`);
    await dlg.locator('.dlg-foot button', { hasText: 'Сохранить' }).click();
    await page.locator('.toast', { hasText: 'Тур создан' }).waitFor();
    assert.equal(await dlg.locator('h2').textContent(), `Самарканд · ${who}`, who);
    assert.deepEqual(await footTexts(dlg), ['Удалить', 'Excel', 'Сохранить'], who);
    await dlg.locator('[data-act=addmember]').waitFor();
    if (who === 'Директор') await shot(page, 'first-week-tour-after-first-save');

    // The same card goes on: a second save renames it in place, not a second tour.
    await dlg.locator('[name=title]').fill(`Самарканд и Бухара · ${who}`);
    await dlg.locator('.dlg-foot button', { hasText: 'Сохранить' }).click();
    await dlg.locator('h2', { hasText: `Самарканд и Бухара · ${who}` }).waitFor();
    assert.equal(await dlg.locator('[name=price]').inputValue(), '', 'a tour saved without a price shows none');
    const mine = (await groups()).filter((g) => g.title.endsWith(`· ${who}`));
    assert.deepEqual(mine.map((g) => g.title), [`Самарканд и Бухара · ${who}`]);

    const [file] = await Promise.all([page.waitForEvent('download'), dlg.locator('.dlg-foot button', { hasText: 'Excel' }).click()]);
    assert.equal(file.suggestedFilename(), `Авторский тур - Самарканд и Бухара · ${who}.csv`);
    assert.match(readFileSync(await file.path(), 'utf8'), /^\uFEFF/);

    await dlg.locator('.dlg-foot button', { hasText: 'Удалить' }).click();
    await page.locator('.dlg', { hasText: `Удалить тур «Самарканд и Бухара · ${who}»?` }).locator('button', { hasText: 'Да' }).click();
    await dlg.waitFor({ state: 'detached' });
    assert.deepEqual((await groups()).filter((g) => g.title.endsWith(`· ${who}`)), []);
    assert.deepEqual(errors, []);
    await close();
  }
});

test('a participant already in the tour, by passport number or by name, is added only after a question', async () => {
  const made = await api(cloud.url, 'POST', '/api/groups', { token: cloudHead, body: {
    title: 'Стамбул на выходные', status: 'sale', currency: '$', price: 500, docs: [],
    members: [{ name: 'Иван Иванов', passport: 'AA 1234567', price: 500, payments: [], docs: [] }] } });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  const tourId = made.data.group.id;
  const membersNow = async () => (await groups()).find((g) => g.id === tourId).members.map((m) => [m.name, m.passport]);
  const { page, errors, close } = await openSignedIn(browser, cloud.url, cloudHead, office);
  await page.evaluate(() => openView('groups'));
  await page.locator('.mg-group', { hasText: 'Стамбул на выходные' }).click();
  const card = page.locator('.mg-group-dlg');
  const twin = page.locator('.mg-twin-dlg');
  const memberCard = (title) => dialogTitled(page, title);
  const fillMember = async (dlg, fields) => {
    for (const [name, value] of Object.entries(fields)) await dlg.locator(`[name=${name}]`).fill(value);
    await dlg.locator('.dlg-foot button', { hasText: 'Сохранить' }).click();
  };

  await card.locator('[data-act=addmember]').click();
  const added = memberCard('Новый участник');
  await fillMember(added, { name: '  иванов   ИВАН ' });
  await twin.waitFor();
  assert.deepEqual(await twin.locator('li').allTextContents(), ['Иван Иванов AA 1234567 — то же имя']);
  assert.match(await twin.textContent(), /Всё равно добавить\?/);
  await twin.locator('.dlg-foot button', { hasText: 'Отмена' }).click();
  await twin.waitFor({ state: 'detached' });
  assert.equal(await added.count(), 1, 'the participant card stays open with what was typed');
  assert.deepEqual(await membersNow(), [['Иван Иванов', 'AA 1234567']]);

  await fillMember(added, { name: 'Пётр Сидоров', passport: 'aa-123 4567' });
  await twin.waitFor();
  assert.deepEqual(await twin.locator('li').allTextContents(), ['Иван Иванов AA 1234567 — тот же номер паспорта']);
  await shot(page, 'first-week-tour-participant-twice');
  await twin.locator('.dlg-foot button', { hasText: 'Добавить ещё раз' }).click();
  await added.waitFor({ state: 'detached' });
  assert.deepEqual(await membersNow(), [['Иван Иванов', 'AA 1234567'], ['Пётр Сидоров', 'aa-123 4567']]);

  // Someone new goes in without a question, and so does a change that makes no twin.
  await card.locator('[data-act=addmember]').click();
  await fillMember(memberCard('Новый участник'), { name: 'Мария Петрова', passport: 'AB 7654321' });
  await memberCard('Новый участник').waitFor({ state: 'detached' });
  await card.locator('[data-act=member]', { hasText: 'Мария Петрова' }).click();
  await fillMember(memberCard('Мария Петрова'), { notes: 'Место у окна' });
  await memberCard('Мария Петрова').waitFor({ state: 'detached' });
  assert.equal(await twin.count(), 0);
  assert.deepEqual(await membersNow(), [['Иван Иванов', 'AA 1234567'], ['Пётр Сидоров', 'aa-123 4567'], ['Мария Петрова', 'AB 7654321']]);

  // Changing a passport into one already in the tour asks too.
  await card.locator('[data-act=member]', { hasText: 'Мария Петрова' }).click();
  await fillMember(memberCard('Мария Петрова'), { passport: 'AA1234567' });
  await twin.waitFor();
  assert.equal(await twin.locator('li').count(), 2);
  assert.match(await twin.textContent(), /Всё равно сохранить\?/);
  await twin.locator('.dlg-foot button', { hasText: 'Отмена' }).click();
  await memberCard('Мария Петрова').locator('.dlg-x').click();
  assert.equal((await membersNow())[2][1], 'AB 7654321');
  assert.deepEqual(errors, []);
  await close();
});

// ---- the calculator beside a dialog ------------------------------------------------------

// Where the calculator and the top dialog stand, and whether each button of the dialog's foot
// and its × is on the screen and is what a click at its middle reaches.
function calcAndDialog(page) {
  return page.evaluate(() => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const dlg = [...document.querySelectorAll('#dialogs .dlg')].pop();
    const buttons = [...dlg.querySelectorAll('.dlg-foot button, .dlg-x')].map((b) => {
      const r = b.getBoundingClientRect();
      const onScreen = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
      return [b.textContent, onScreen && b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2))];
    });
    return { calc: box(document.querySelector('.mg-calc')), dialog: box(dlg), buttons, view: [innerWidth, innerHeight] };
  });
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the open calculator never covers the buttons of a dialog, at 1366×768 and on a phone', async () => {
  for (const [label, options] of [['1366', office], ['phone', phone]]) {
    const { page, errors, close } = await openSignedIn(browser, cloud.url, cloudHead, options);
    await page.evaluate(() => { openView('groups'); openCalc(); });
    await page.click('[data-act=newgroup]');
    const dlg = page.locator('.mg-group-dlg');
    await dlg.locator('[name=price]').click();
    for (const k of ['1', '2', '0', '0', '+', '5', '0', '=']) await page.click(`.mg-calc [data-k="${k}"]`);
    await page.click('.mg-calc [data-k=send]');
    assert.equal(await dlg.locator('[name=price]').inputValue(), '1250', label);

    const seen = await calcAndDialog(page);
    const [w, h] = seen.view;
    if (label === 'phone') assert.equal(w, 390, 'the page keeps to the width of the phone');
    assert.ok(seen.calc.left >= 0 && seen.calc.top >= 0 && seen.calc.right <= w && seen.calc.bottom <= h,
      `${label}: the calculator stands on the screen ${JSON.stringify(seen.calc)}`);
    assert.ok(!overlap(seen.calc, seen.dialog), `${label}: calculator ${JSON.stringify(seen.calc)} over dialog ${JSON.stringify(seen.dialog)}`);
    assert.deepEqual(seen.buttons, [['×', true], ['Сохранить', true]], label);
    await shot(page, `first-week-calc-dialog-${label}`);

    // A dialog over the tour card, and the card once the calculator is closed, use the window again.
    await dlg.locator('[name=title]').fill(`Калькулятор ${label}`);
    await dlg.locator('.dlg-foot button', { hasText: 'Сохранить' }).click();
    await dlg.locator('.dlg-foot button', { hasText: 'Удалить' }).click();
    const ask = dialogTitled(page, 'Подтвердите');
    const asked = await calcAndDialog(page);
    assert.ok(!overlap(asked.calc, asked.dialog), `${label}: calculator over the question`);
    assert.deepEqual(asked.buttons, [['×', true], ['Отмена', true], ['Да', true]], label);
    await ask.locator('button', { hasText: 'Отмена' }).click();
    await page.click('.mg-calc [data-k=close]');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.dlg-back')).paddingRight === '16px' &&
      getComputedStyle(document.querySelector('.dlg-back')).paddingBottom === '16px');
    assert.deepEqual(errors, []);
    await close();
  }
});

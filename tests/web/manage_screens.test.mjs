// The management screens in Chromium against a cloud server with a fake Bot API: the month
// report and its exported file, salaries, staff linking Telegram, an author tour with a
// participant and two payments, the journal, a broadcast to two subscribers, the calculator.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { serveWithHead, launchBrowser, desktop, shot, api } from './lib/harness.mjs';
import { startFakeBot } from './lib/fake_bot.mjs';
import { zipParts } from './lib/zip_read.mjs';

const NB = '\u00a0';
const month = new Date(Date.now() + 5 * 3600e3).toISOString().slice(0, 7);
const [yy, mm] = month.split('-');
const day = (d) => `${month}-${d}`;
const dotted = (d) => `${d}.${mm}.${yy}`;

let bot;
let srv;
let token;
let browser;
let page;
const errors = [];

// This month: Анна sold a tour with a margin and one in сум, Борис one tour; a sale of last
// month; a lead with a Telegram nick but no subscription. Two clients are subscribed.
const clients = [
  { id: 'c1', name: 'Ольга "VIP"', phone: '+998 90 111 22 33', status: 'bought', agent: 'Анна', buyDate: day('01'),
    price: '1300', basePrice: '1000', extras: [{ name: 'Виза', amount: '100' }], commission: '100', currency: '$',
    tags: '#горящие', tgChat: 1001, tgSub: 'yes', created: Date.now() },
  { id: 'c2', name: 'Бахтиёр', phone: '+998 90 222 33 44', status: 'bought', agent: 'Анна', buyDate: day('02'),
    price: '5 000 000', currency: 'сум', commission: '500 000', created: Date.now() },
  { id: 'c3', name: 'Сергей Петров', phone: '+998 90 333 44 55', status: 'bought', agent: 'Борис', buyDate: day('02'),
    price: '800', basePrice: '700', commission: '70', currency: '$', tags: '#горящие', tgChat: 1002, tgSub: 'yes',
    created: Date.now() },
  { id: 'c4', name: 'Лид', tg: 'lid_nick', status: 'new', tags: '#горящие', created: Date.now() },
  { id: 'c5', name: 'Прошлый месяц', status: 'bought', agent: 'Анна', buyDate: '2020-01-10', price: '999', created: Date.now() },
];

before(async () => {
  bot = await startFakeBot('kr_test_bot');
  ({ srv, token } = await serveWithHead({ KR_TG_API: bot.url, KR_TG_TOKEN: '123456:' + 'A'.repeat(35) }));
  for (const name of ['Анна', 'Борис']) {
    const r = await api(srv.url, 'POST', '/api/users', { token, body: { name, password: 'pass1', role: 'agent' } });
    assert.equal(r.status, 200);
    if (name === 'Анна') {
      await api(srv.url, 'POST', `/api/users/${r.data.id}/salary`, { token, body: { salary: 300, cur: '$' } });
    }
  }
  assert.equal((await api(srv.url, 'POST', '/api/import', { token, body: clients })).status, 200);
  browser = await launchBrowser();
  const ctx = await browser.newContext({ ...desktop, acceptDownloads: true });
  await ctx.addInitScript((t) => localStorage.setItem('kr-token', t), token);
  page = await ctx.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(srv.url + '/app?full=1');
  await page.waitForSelector('#splash', { state: 'hidden' });
});

after(async () => {
  await browser?.close();
  await srv?.close();
  await bot?.close();
});

async function openView(key) {
  await page.evaluate((k) => openView(k), key);
}

function figure(label) {
  return page.locator('.mg-fig', { has: page.locator('.mg-fig-label', { hasText: new RegExp('^' + label) }) })
    .locator('.mg-fig-value');
}

test('the month report shows the sales of the month and exports them', async () => {
  await openView('report');
  await page.waitForSelector('.mg-report');
  assert.equal(await figure('Продаж').textContent(), '3');
  assert.equal(await figure('Сумма продаж').textContent(), `$2${NB}100 + 5${NB}000${NB}000 сум`);
  assert.equal(await figure('Комиссия').textContent(), `$170 + 500${NB}000 сум`);
  assert.equal(await figure('Сверх прайса всего').textContent(), '$300');
  assert.equal(await figure('Агентам \\(30%\\)').textContent(), '$90');
  assert.equal(await figure('Остаётся агентству \\(70%\\)').textContent(), '$210');
  assert.equal(await figure('Лучший агент').textContent(), 'Анна');
  assert.deepEqual(await page.locator('.mg-rank-name').allTextContents(), ['Анна · 2 продажи', 'Борис · 1 продажа']);
  await shot(page, 'manage-report');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=export]')]);
  assert.equal(download.suggestedFilename(), `Kalmorin-отчёт-${month}.csv`);
  const text = readFileSync(await download.path(), 'utf8');
  assert.ok(text.startsWith('\uFEFF"Дата продажи";"Агент";"Клиент"'));
  assert.ok(text.endsWith('\r\n'));
  const lines = text.slice(1).split('\r\n');
  assert.equal(lines[1], `"${dotted('01')}";"Анна";"Ольга ""VIP""";"+998 90 111 22 33";"";"";"";"";"";"1000";"1300";` +
    '"200";"60";"100";"$";"";"";"#горящие"');
  assert.deepEqual(lines.slice(2, 4).map((l) => l.split(';')[1]), ['"Анна"', '"Борис"']);
  assert.equal(lines[4], '');
  assert.equal(lines[5], `"ИТОГО";"3";"";"";"";"";"";"";"";"";"$2${NB}100 + 5${NB}000${NB}000 сум";"$300";"$90";` +
    `"$170 + 500${NB}000 сум"`);
  assert.equal(lines[7], '"По агентам"');
  assert.equal(lines[8], `"Анна";"2";"$1${NB}300 + 5${NB}000${NB}000 сум";"комиссия: $100 + 500${NB}000 сум";` +
    '"сверх прайса: $200";"бонус 30%: $60";"до KPI: 8"');
  assert.equal(lines[9].split(';').pop(), '"до KPI: 9"');

  await page.selectOption('.mg-report select', 'Борис');
  assert.equal(await figure('Продаж').textContent(), '1');
  const [one] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=export]')]);
  assert.equal(one.suggestedFilename(), `Kalmorin-отчёт-${month}-Борис.csv`);
});

test('the month report exports an Excel workbook with typed cells', async () => {
  await openView('report');
  await page.selectOption('.mg-report select', '');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act=xlsx]')]);
  assert.equal(download.suggestedFilename(), `Kalmorin-отчёт-${month}.xlsx`);
  const bytes = readFileSync(await download.path());
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04');
  const parts = zipParts(bytes);
  const strings = [...parts.get('xl/sharedStrings.xml').matchAll(/<t[^>]*>([^<]*)<\/t>/g)].map((m) => m[1]);
  const sheet = parts.get('xl/worksheets/sheet1.xml');
  // The first row: the header's titles, in order, as shared strings.
  const first = /<row r="1"[^>]*>(.*?)<\/row>/.exec(sheet)[1];
  const titles = [...first.matchAll(/<v>(\d+)<\/v>/g)].map((m) => strings[Number(m[1])]);
  assert.deepEqual(titles.slice(0, 4), ['Дата продажи', 'Агент', 'Клиент', 'Телефон']);
  // Ольга's sale: the date a date serial with a date format, the sums numbers.
  const second = /<row r="2"[^>]*>(.*?)<\/row>/.exec(sheet)[1];
  const serial = (Date.UTC(Number(yy), Number(mm) - 1, 1) - Date.UTC(1899, 11, 30)) / 864e5;
  assert.match(second, new RegExp(`<c r="A2" s="\\d+"><v>${serial}</v></c>`));
  assert.match(second, /<c r="J2"[^>]*><v>1000<\/v><\/c><c r="K2"[^>]*><v>1300<\/v><\/c>/);
  assert.deepEqual(errors, []);
});

test("an agent's KPI panel counts own sales of the month only", async () => {
  const login = await api(srv.url, 'POST', '/api/login', { body: { name: 'Борис', password: 'pass1' } });
  assert.equal(login.status, 200);
  const ctx = await browser.newContext(desktop);
  await ctx.addInitScript((t) => localStorage.setItem('kr-token', t), login.data.token);
  const agent = await ctx.newPage();
  agent.on('pageerror', (e) => errors.push(e.message));
  await agent.goto(srv.url + '/app?full=1');
  await agent.waitForSelector('#splash', { state: 'hidden' });
  // The panel stands above the bought list of tours ("Мои продажи" for an agent).
  await agent.evaluate(() => openView('bought', 'tour'));
  assert.equal(await agent.locator('#view-title').textContent(), 'Мои продажи');
  const panel = agent.locator('.cl-wrap > .cl-kpi');
  assert.equal(await panel.locator('h3').textContent(), 'Осталось 9 туров до KPI-бонуса');
  assert.equal(await panel.locator('.mg-planes span.on').count(), 1);
  const fig = (label) => panel.locator('.mg-fig', { has: agent.locator('.mg-fig-label', { hasText: label }) })
    .locator('.mg-fig-value').textContent();
  assert.equal(await fig('Мои продажи'), '$800');
  assert.equal(await fig('Мой бонус: 30% сверх прайса'), '$30');
  assert.equal(await agent.locator('.cl-bcast').count(), 0, 'an agent has no broadcast button');
  await shot(agent, 'manage-kpi-agent');

  // A sale made elsewhere reaches the open list with the next reload, and the panel follows.
  const sale = { name: 'Новая продажа', status: 'bought', buyDate: day('03'), price: '500', currency: '$' };
  assert.equal((await api(srv.url, 'POST', '/api/clients', { token: login.data.token, body: sale })).status, 200);
  await panel.locator('h3', { hasText: 'Осталось 8 туров до KPI-бонуса' }).waitFor({ timeout: 12000 });
  assert.equal(await fig('Мои продажи'), '$1' + NB + '300');

  // Visas have no KPI panel.
  await agent.evaluate(() => openView('bought', 'visa'));
  await agent.locator('.cl-wrap .cl-rows').waitFor();
  assert.equal(await agent.locator('.cl-kpi').isHidden(), true);
  await ctx.close();
});

test('salaries add KPI pay, margin bonus and salary per person', async () => {
  await openView('fin');
  const anna = page.locator('.mg-fin tr', { hasText: 'Анна' });
  await anna.waitFor();
  const cells = await anna.locator('td').allTextContents();
  assert.equal(cells[1], '2');
  assert.equal(cells[2], `$10 + 50${NB}000 сум`);
  assert.equal(cells[3], '$60');
  // After today's working hours Анна, who never marked her arrival, is absent: $50 off.
  assert.ok(['—', '− $50'].includes(cells[5]), cells[5]);
  assert.equal(cells[6], `50${NB}000 сум + $` + (cells[5] === '—' ? '370' : '320'));
  assert.match(await page.locator('.mg-today').textContent(), /^Сегодня:/);
  await shot(page, 'manage-fin');
});

test('the staff screen links a Telegram account through the bot', async () => {
  await openView('staff');
  const card = page.locator('.mg-staff-card', { hasText: 'Анна' });
  await card.locator('[data-act=tglink]').click();
  const link = await page.locator('.mg-tglink').inputValue();
  const code = /^https:\/\/t\.me\/kr_test_bot\?start=([0-9a-f]{20})$/.exec(link);
  assert.ok(code, link);
  await shot(page, 'manage-staff-link');
  await page.click('.dlg .dlg-x');
  bot.message({ id: 5005, is_bot: false, username: 'anna_tg', first_name: 'Анна' }, '/start ' + code[1]);
  await card.locator('.mg-tg.on', { hasText: '@anna_tg' }).waitFor({ timeout: 20000 });
  await card.locator('[data-act=tgtest]').click();
  await page.locator('.toast', { hasText: 'Проверочное сообщение отправлено' }).waitFor();
  assert.ok(bot.calls.some((c) => c.method === 'sendMessage' && Number(c.params.chat_id) === 5005 &&
    c.params.text.includes('Проверка связи')));
  await shot(page, 'manage-staff');
});

test('an author tour gets a participant and two payments', async () => {
  await openView('groups');
  await page.click('[data-act=newgroup]');
  await page.fill('.dlg [name=title]', 'Грузия весной');
  await page.fill('.dlg [name=price]', '1000');
  await page.fill('.dlg [name=from]', '2031-04-10');
  await page.click('.dlg .btn.primary');
  await page.locator('.dlg [data-act=addmember]').click();
  await page.fill('.dlg >> nth=-1 >> [name=name]', 'Иван Иванов');
  await page.locator('.dlg').last().locator('.btn.primary').click();
  for (const amount of ['300', '200']) {
    await page.locator('.dlg [data-act=pay]').click();
    await page.locator('.dlg').last().locator('[name=amount]').fill(amount);
    await page.locator('.dlg').last().locator('.btn.primary').click();
    await page.locator('.toast', { hasText: 'Оплата добавлена' }).last().waitFor();
  }
  await page.locator('.mg-group-dlg .mg-fig', { hasText: 'Оплачено' }).locator('.mg-fig-value', { hasText: '$500' }).waitFor();
  assert.equal(await page.locator('.mg-group-dlg .mg-fig', { hasText: 'Осталось' }).locator('.mg-fig-value').textContent(), '$500');
  await shot(page, 'manage-group-card');
  await page.click('.mg-group-dlg .dlg-x');

  const r = await api(srv.url, 'GET', '/api/groups', { token });
  const g = r.data.groups.find((x) => x.title === 'Грузия весной');
  assert.deepEqual(g.members.map((m) => [m.name, m.price, m.payments.map((p) => p.amount)]), [['Иван Иванов', 1000, [300, 200]]]);
  await page.locator('.mg-group', { hasText: 'Грузия весной' }).waitFor();
  assert.match(await page.locator('.mg-group', { hasText: 'Грузия весной' }).textContent(), /Осталось \$500/);
  await shot(page, 'manage-groups');
});

test('the journal groups entries by day and narrows to money entries', async () => {
  await openView('log');
  const row = page.locator('.mg-log-row', { hasText: 'Создан авторский тур' });
  await row.waitFor();
  assert.equal(await row.locator('.mg-log-kind').textContent(), 'Авторский тур');
  assert.match(await page.locator('.mg-log-date').first().textContent(), /^Сегодня \d+$/);
  await shot(page, 'manage-log');
  await page.check('.mg-filters [name=money]');
  // The salary entry is shown before the filter too: wait for the narrowed list to replace it.
  await row.waitFor({ state: 'detached' });
  await page.locator('.mg-log-row', { hasText: 'Оклад' }).waitFor();
  assert.equal(await page.locator('.mg-log-row.money').count(), await page.locator('.mg-log-row').count());
});

test('a broadcast reaches the two subscribed clients and its progress ends done', async () => {
  await openView('settings');
  await page.click('[data-act=bcast]');
  await page.click('.mg-bc-tags [data-tag="#горящие"]');
  await page.locator('.mg-bc-n', { hasText: '2' }).waitFor();
  assert.match(await page.locator('.mg-bc-manual').textContent(), /Лид @lid_nick/);
  await page.fill('.mg-bc-dlg [name=text]', 'Привет, {имя}! Горящий тур в Анталью');
  assert.equal(await page.locator('.mg-bc-text').textContent(), 'Привет, Ольга! Горящий тур в Анталью');
  await shot(page, 'manage-broadcast');
  await page.locator('.mg-bc-dlg .btn.primary').click();
  await page.locator('.mg-bc-state', { hasText: 'Рассылка завершена доставлено 2 из 2' }).waitFor({ timeout: 15000 });
  const sent = bot.calls.filter((c) => c.method === 'sendMessage' && [1001, 1002].includes(Number(c.params.chat_id)));
  assert.deepEqual(sent.map((c) => c.params.text).sort(),
    ['Привет, Ольга! Горящий тур в Анталью', 'Привет, Сергей! Горящий тур в Анталью']);
  await page.locator('.mg-bc-hist', { hasText: 'доставлено 2 из 2' }).waitFor();
  await shot(page, 'manage-broadcast-done');
  await page.click('.mg-bc-dlg .dlg-x');
});

test("the head's list: the KPI board above bought tours, broadcasts from the toolbar and the hashtags", async () => {
  await openView('bought');
  const board = page.locator('.cl-wrap > .cl-kpi .mg-kpi.head');
  await board.waitFor();
  assert.equal(await board.locator('.mg-fig', { hasText: 'KPI выполнили' }).locator('.mg-fig-value').textContent(), '0 / 2');
  assert.deepEqual(await board.locator('.mg-board-name').allTextContents(), ['Анна', 'Борис']);
  await shot(page, 'manage-kpi-head');

  await openView('all');
  await page.click('.cl-ftoggle');
  assert.equal(await page.locator('.cl-bcast-tags').count(), 0, 'no hashtag broadcast before a tag is chosen');
  await page.click('.cl-chip[data-group=tags][data-key="#горящие"]');
  await shot(page, 'manage-list-broadcast');
  await page.click('.cl-bcast-tags');
  const dlg = page.locator('.mg-bc-dlg');
  await dlg.locator('.mg-bc-n', { hasText: '2' }).waitFor();
  assert.deepEqual(await dlg.locator('.mg-bc-tags .mg-chip.on').allTextContents(), ['#горящие']);
  assert.equal(await dlg.locator('[name=kind]').inputValue(), 'tour');
  await dlg.locator('.dlg-x').click();
  await page.click('[data-act=reset]');

  await page.click('.cl-bar .cl-bcast');
  await dlg.locator('.mg-bc-count b').waitFor();
  assert.equal(await dlg.locator('.mg-bc-tags .mg-chip.on').count(), 0);
  await dlg.locator('.dlg-x').click();
});

test('the calculator applies percent rules and sends its result into the last field', async () => {
  await openView('log');
  await page.click('.mg-filters [name=q]');
  await page.evaluate(() => openCalc());
  for (const k of ['1', '2', '0', '0', '+', '1', '0', '%', '=']) await page.click(`.mg-calc [data-k="${k}"]`);
  assert.equal(await page.locator('.mg-calc-screen').textContent(), '1 320');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kr-calc'))), ['1 200 + 10% = 1 320']);
  await shot(page, 'manage-calculator');
  await page.click('.mg-calc [data-k=send]');
  assert.equal(await page.inputValue('.mg-filters [name=q]'), '1320');
});

test('the remaining screens draw without script errors', async () => {
  await openView('ops');
  await page.locator('.mg-op', { hasText: 'MalvaTour' }).waitFor();
  await shot(page, 'manage-ops');
  for (const key of ['att', 'settings']) {
    await openView(key);
    await page.waitForTimeout(600);
    await shot(page, 'manage-' + key);
  }
  assert.deepEqual(errors, []);
});

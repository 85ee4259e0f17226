// Two people on the same client: the head's open card learns of an agent's sale and a save
// from it keeps the sale; a field both changed is chosen in a dialog; pages bring in only
// what changed and keep the list's scroll position; the lite page's form does the same.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, desktop, phone, shot, api, storeTokenOnce } from './lib/harness.mjs';

const ZONE = 5 * 3600 * 1000;
const plusDays = (n) => new Date(Date.now() + ZONE + n * 86400000).toISOString().slice(0, 10);

let srv;
let head;
let agent;
let browser;

async function call(token, method, path, body) {
  const r = await api(srv.url, method, path, { token, body });
  assert.ok(r.status < 300, `${method} ${path}: ${r.status} ${JSON.stringify(r.data)}`);
  return r.data;
}

const stored = async (id) => (await call(head, 'GET', '/api/clients')).clients.find((c) => c.id === id);

before(async () => {
  ({ srv, token: head } = await serveWithHead());
  await call(head, 'POST', '/api/users', { name: 'Сардор Алиев', password: 'sardor1', role: 'agent' });
  agent = (await call(null, 'POST', '/api/login', { name: 'Сардор Алиев', password: 'sardor1' })).token;
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

async function openApp(token) {
  const context = await browser.newContext(desktop);
  await storeTokenOnce(context, token);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const apiCalls = [];
  page.on('request', (r) => { if (r.url().includes('/api/clients')) apiCalls.push(r.method() + ' ' + new URL(r.url()).pathname + new URL(r.url()).search); });
  await page.goto(srv.url + '/app?full=1');
  await page.waitForSelector('#shell:not([hidden]) .cl-wrap');
  // The page marks the day once the windows of entering have had their turn.
  await page.waitForFunction(() => frameRemindDay !== '');
  await page.evaluate(() => document.querySelectorAll('.rm-dialog .dlg-x').forEach((b) => b.click()));
  return { page, errors, apiCalls, close: () => context.close() };
}

const card = '.cd-dialog';
const field = (key) => `${card} [data-k="${key}"]`;
const saveButton = (page) => page.locator(`${card} .dlg-foot button`, { hasText: 'Сохранить' });

async function openRow(page, name) {
  await page.locator('.cl-row', { hasText: name }).first().click();
  await page.waitForSelector(card);
}

test('a sale recorded while the head\'s card is open survives the head\'s save', async () => {
  const c = (await call(head, 'POST', '/api/clients', { name: 'Азиз Рахимов', phone: '+998 90 123 45 67',
    status: 'new', wish: 'Дубай в марте' })).client;
  const h = await openApp(head);
  const a = await openApp(agent);
  await openRow(h.page, 'Азиз Рахимов');
  await h.page.fill(field('wish'), 'Дубай в марте, 2 взрослых');  // typed, not yet saved

  await openRow(a.page, 'Азиз Рахимов');
  await a.page.click(`${card} [data-status="bought"]`);
  await a.page.fill(field('tour'), 'Дубай, 7 ночей');
  await a.page.fill(field('price'), '1200');
  await a.page.fill(field('notes'), 'предоплата 300 $');
  await saveButton(a.page).click();
  await a.page.locator('.toast', { hasText: 'Изменения сохранены' }).first().waitFor();

  // The head's next poll shows the banner and leaves what was typed.
  const banner = h.page.locator(`${card} .cd-sync`);
  await banner.waitFor({ timeout: 15000 });
  assert.equal((await banner.innerText()).trim(), 'Карточку изменил Сардор Алиев — обновить');
  assert.equal(await h.page.inputValue(field('wish')), 'Дубай в марте, 2 взрослых');
  await shot(h.page, 'sync-card-banner');

  await h.page.click(`${card} [data-remind="3"]`);
  await saveButton(h.page).click();
  await h.page.locator(card).waitFor({ state: 'detached' });  // closed once stored
  const after = await stored(c.id);
  assert.deepEqual([after.status, after.tour, after.price, after.agent, after.notes, after.remind, after.wish],
    ['bought', 'Дубай, 7 ночей', '1200', 'Сардор Алиев', 'предоплата 300 $', plusDays(3), 'Дубай в марте, 2 взрослых']);
  // The head's journal line names only what the head changed, not the sale undone.
  const log = (await call(head, 'GET', '/api/log?id=' + c.id)).items;
  const dmy = plusDays(3).split('-').reverse().join('.');
  assert.deepEqual([log[0].u, log[0].d], ['Директор', `Что хотел: «Дубай в марте, 2 взрослых»; Напоминание: — → ${dmy}`]);

  // The pages synced through change lists, not the whole list, after their first load.
  const lists = h.apiCalls.filter((x) => x.startsWith('GET /api/clients'));
  assert.equal(lists[0], 'GET /api/clients');
  assert.ok(lists.slice(1).length > 0 && lists.slice(1).every((x) => /\?since=\d+$/.test(x)), lists.join(', '));
  assert.deepEqual([...h.errors, ...a.errors], []);
  await h.close();
  await a.close();
});

test('a field both changed is chosen in a dialog, then saved; "обновить" brings the rest in', async () => {
  const c = (await call(head, 'POST', '/api/clients', { name: 'Нодира Каримова', status: 'new',
    notes: 'старое', tags: '#море' })).client;
  const h = await openApp(head);
  await openRow(h.page, 'Нодира Каримова');
  await h.page.fill(field('notes'), 'звонить после 18:00');
  // The colleague's save lands before the head's (no poll in between).
  await call(agent, 'PUT', '/api/clients/' + c.id, { ...c, notes: 'просила скидку', tags: '#море #семья' });
  await saveButton(h.page).click();
  const dlg = h.page.locator('.dlg', { hasText: 'Карточку изменили одновременно с вами' });
  await dlg.waitFor();
  assert.match(await dlg.innerText(), /Заметки[\s\S]*звонить после 18:00[\s\S]*Сардор Алиев:\s*просила скидку/);
  assert.doesNotMatch(await dlg.innerText(), /Хештеги/);  // only the head changed nothing there
  await shot(h.page, 'sync-card-conflict');
  await dlg.locator('input[value="theirs"]').check();
  await dlg.locator('button', { hasText: 'Сохранить выбранное' }).click();
  await h.page.locator(card).waitFor({ state: 'detached' });  // closed once stored
  let now = await stored(c.id);
  assert.deepEqual([now.notes, now.tags], ['просила скидку', '#море #семья']);

  // "обновить" without a conflict: the colleague's field comes in, the typed one stays.
  await openRow(h.page, 'Нодира Каримова');
  await h.page.fill(field('phone'), '+998 97 700 80 90');
  await call(agent, 'PUT', '/api/clients/' + c.id, { ...now, wish: 'Бали' });
  await h.page.locator(`${card} .cd-sync`).waitFor({ timeout: 15000 });
  await h.page.click(`${card} [data-act="sync-refresh"]`);
  assert.equal(await h.page.inputValue(field('wish')), 'Бали');
  assert.equal(await h.page.inputValue(field('phone')), '+998 97 700 80 90');
  assert.equal(await h.page.locator(`${card} .cd-sync`).count(), 0);
  await saveButton(h.page).click();
  await h.page.locator(card).waitFor({ state: 'detached' });  // closed once stored
  now = await stored(c.id);
  assert.deepEqual([now.wish, now.phone, now.notes], ['Бали', '+998 97 700 80 90', 'просила скидку']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the list takes in changes, additions and deletions without losing its scroll position', async () => {
  for (let i = 0; i < 30; i++) {
    await call(head, 'POST', '/api/clients', { name: `Клиент ${String(i).padStart(2, '0')}`, status: 'new' });
  }
  const h = await openApp(head);
  const scroller = await h.page.evaluate(() => {
    const main = document.getElementById('main');
    return main && main.scrollHeight > main.clientHeight ? 'main' : 'window';
  });
  const scrollTo = (y) => h.page.evaluate(([s, y]) => (s === 'main' ? document.getElementById('main').scrollTop = y : window.scrollTo(0, y)), [scroller, y]);
  const scrollY = () => h.page.evaluate((s) => (s === 'main' ? document.getElementById('main').scrollTop : window.scrollY), scroller);
  await scrollTo(400);
  const y = await scrollY();
  assert.ok(y > 0);
  const all = (await call(head, 'GET', '/api/clients')).clients;
  const gone = all.find((x) => x.name === 'Клиент 05');
  const changed = all.find((x) => x.name === 'Клиент 07');
  await call(head, 'DELETE', '/api/clients/' + gone.id);
  await call(agent, 'PUT', '/api/clients/' + changed.id, { ...changed, name: 'Клиент 07 (VIP)' });
  await call(agent, 'POST', '/api/clients', { name: 'Совсем Новый', status: 'new' });
  await h.page.locator('.cl-row', { hasText: 'Клиент 07 (VIP)' }).waitFor({ timeout: 15000 });
  assert.equal(await h.page.locator('.cl-row', { hasText: 'Клиент 05' }).count(), 0);
  assert.equal(await h.page.locator('.cl-row', { hasText: 'Совсем Новый' }).count(), 1);
  assert.equal(await scrollY(), y);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the lite page\'s form shows the colleague\'s change and the choice on a conflict', async () => {
  const c = (await call(head, 'POST', '/api/clients', { name: 'Лайт Конфликт', status: 'new', notes: 'а' })).client;
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(srv.url + '/lite');
  await page.locator('#signin-name').selectOption('Директор');
  await page.fill('#signin-pass', 'secret1');
  await page.click('#signin-go');
  await page.locator('#lite-title').waitFor();
  await page.click('[data-tab="clients"]');
  await page.click('.row:has-text("Лайт Конфликт")');
  await page.fill('#lite-form [data-f="wish"]', 'Турция');
  await call(agent, 'PUT', '/api/clients/' + c.id, { ...c, wish: 'Египет', tags: '#горящие' });
  await page.locator('.sheet .form-sync', { hasText: 'Карточку изменил Сардор Алиев' }).waitFor({ timeout: 20000 });
  assert.equal(await page.inputValue('#lite-form [data-f="wish"]'), 'Турция');
  await shot(page, 'sync-lite-banner');
  await page.click('[data-act="save"]');
  const sheet = page.locator('.sheet', { hasText: 'Карточку изменили одновременно с вами' });
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Турция[\s\S]*Египет/);
  await page.click('[data-act="conflict-save"]');  // keeps "Ваше:" as chosen by default
  await page.locator('#toast', { hasText: 'Сохранено' }).waitFor();
  const now = await stored(c.id);
  assert.deepEqual([now.wish, now.tags, now.notes], ['Турция', '#горящие', 'а']);
  assert.deepEqual(errors, []);
  await context.close();
});

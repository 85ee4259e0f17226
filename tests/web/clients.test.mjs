// The client workspace of the desktop page against a real `serve`: the "+" flow and the
// card's history, the duplicate dialog, a sale with commission percent and extras,
// documents and pasted screenshots, the lead banner and new-lead toasts, the reminder
// window, and filters agreeing with the list and the menu counters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, shot, api, openSignedIn } from './lib/harness.mjs';

let srv;
let headToken;
let agentToken;
let browser;

const ZONE = 5 * 3600 * 1000;
const today = () => new Date(Date.now() + ZONE).toISOString().slice(0, 10);
const plusDays = (n) => new Date(Date.now() + ZONE + n * 86400000).toISOString().slice(0, 10);
const dmy = (d) => d.split('-').reverse().join('.');

before(async () => {
  ({ srv, token: headToken } = await serveWithHead());
  const made = await api(srv.url, 'POST', '/api/users', {
    token: headToken, body: { name: 'Анна', password: 'anna123', role: 'agent' },
  });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  const r = await api(srv.url, 'POST', '/api/login', { body: { name: 'Анна', password: 'anna123' } });
  agentToken = r.data.token;
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

async function addClient(body, token = headToken) {
  const r = await api(srv.url, 'POST', '/api/clients', { token, body });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  return r.data.client;
}

async function clients() {
  const r = await api(srv.url, 'GET', '/api/clients', { token: headToken });
  return r.data.clients;
}

async function clientById(id) {
  return (await clients()).find((c) => c.id === id);
}

async function removeAll() {
  for (const c of await clients()) {
    await api(srv.url, 'DELETE', `/api/clients/${c.id}`, { token: headToken });
  }
}

// A signed-in page of the CRM (token stored before the page runs); reminders found at
// start are closed unless `keepReminders`.
async function openApp(token = headToken, { keepReminders = false } = {}) {
  const app = await openSignedIn(browser, srv.url, token);
  if (!keepReminders) await closeReminders(app.page);
  return app;
}

// The reminder window opens a moment after entering; tests that do not look at it close it.
async function closeReminders(page) {
  // The page marks the day once the windows of entering have had their turn.
  await page.waitForFunction(() => frameRemindDay !== '');
  await page.evaluate(() => document.querySelectorAll('.rm-dialog .dlg-x').forEach((b) => b.click()));
}

async function reloadApp(page) {
  await page.reload();
  await page.waitForSelector('#shell:not([hidden]) .cl-wrap');
  await closeReminders(page);
}

const card = '.cd-dialog';
const field = (key) => `${card} [data-k="${key}"]`;
const cardButton = (page, text) => page.locator(`${card} .dlg-foot button`, { hasText: text });

async function openRow(page, name) {
  await page.locator('.cl-row', { hasText: name }).first().click();
  await page.waitForSelector(card);
}

async function toastSeen(page, text) {
  await page.locator('.toast', { hasText: text }).first().waitFor();
}

// A save refused for one field: the message stands under that field of the card.
async function fieldMessageSeen(page, key, text) {
  const msg = page.locator(`${card} .field-err`, { hasText: text });
  await msg.waitFor();
  assert.equal(await page.getAttribute(field(key), 'aria-describedby'), await msg.getAttribute('id'));
}

test('a client made through "+" is saved, listed, and its card shows the history', async () => {
  await removeAll();
  const { page, errors, close } = await openApp();
  await page.click('[data-act="add"]');
  await page.locator('.dlg', { hasText: 'Что с клиентом сейчас?' }).waitFor();
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  assert.equal(await page.inputValue(field('called')), today());
  assert.equal(await page.inputValue(field('remind')), plusDays(10));
  assert.match(await page.textContent(`${card} .cd-call .cd-hint`), /^Напомню через 10 дней, /);

  await page.fill(field('name'), 'Мария Соколова');
  await page.fill(field('phone'), '+998 90 555 11 22');
  await page.fill(field('tg'), 'https://t.me/maria_s?x=1');
  await page.fill(field('wish'), 'Турция в июле #море');
  await page.selectOption(field('source'), 'Instagram');
  await page.click(`${card} [data-remind="3"]`);
  await shot(page, 'clients-card-new-tour');
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Клиент добавлен');
  await page.locator('.cl-row', { hasText: 'Мария Соколова' }).waitFor();

  const all = await clients();
  assert.equal(all.length, 1);
  const c = all[0];
  assert.deepEqual(
    [c.name, c.phone, c.tg, c.status, c.called, c.remind, c.source, c.createdBy],
    ['Мария Соколова', '+998 90 555 11 22', 'maria_s', 'new', today(), plusDays(3), 'Instagram', 'Директор']);
  const row = page.locator('.cl-row', { hasText: 'Мария Соколова' });
  assert.match(await row.textContent(), /@maria_s/);
  assert.match(await row.textContent(), /#море/);
  assert.match(await row.textContent(), new RegExp('Перезвонить ' + dmy(plusDays(3)).replace(/\./g, '\\.')));

  await openRow(page, 'Мария Соколова');
  await page.fill(field('phone'), '+998 90 555 11 23');
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Изменения сохранены');
  await openRow(page, 'Мария Соколова');
  await page.locator(`${card} .cd-hist summary`).click();
  const hist = page.locator(`${card} .cd-hist-list`);
  await hist.locator('.cd-hist-item', { hasText: 'Телефон: +998 90 555 11 22 → +998 90 555 11 23' }).waitFor();
  assert.match(await hist.textContent(), /Добавлен: Интересуется/);
  await shot(page, 'clients-card-history');
  await cardButton(page, 'Закрыть').click();
  await shot(page, 'clients-list');
  assert.deepEqual(errors, []);
  await close();
});

test('a bad Telegram nick and a blank name stop the save with their messages', async () => {
  const { page, close } = await openApp();
  await page.click('[data-act="add"]');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  await cardButton(page, 'Сохранить').click();
  await fieldMessageSeen(page, 'name', 'Укажите имя клиента');
  await page.fill(field('name'), 'Никита');
  await page.fill(field('tg'), '@ни');
  await cardButton(page, 'Сохранить').click();
  await fieldMessageSeen(page, 'tg', 'Telegram-ник: только латинские буквы, цифры и _, от 3 до 32 символов');
  assert.equal(await page.locator(card).count(), 1, 'the card stays open');
  assert.equal((await clients()).filter((c) => c.name === 'Никита').length, 0);
  await close();
});

test('closing a card with typed changes asks first; an unchanged card closes at once', async () => {
  await removeAll();
  await addClient({ name: 'Закрытие Карточки', status: 'new', notes: 'было' });
  const { page, errors, close } = await openApp();
  const ask = page.locator('.dlg', { hasText: 'Закрыть карточку без сохранения?' });
  await openRow(page, 'Закрытие Карточки');
  await page.keyboard.press('Escape');
  await page.locator(card).waitFor({ state: 'detached' });  // nothing typed: no question

  await openRow(page, 'Закрытие Карточки');
  await page.fill(field('notes'), 'стало');
  for (const how of ['Escape', 'x', 'Закрыть']) {
    if (how === 'Escape') await page.keyboard.press('Escape');
    else if (how === 'x') await page.click(`${card} .dlg-x`);
    else await cardButton(page, 'Закрыть').click();
    await ask.waitFor();
    await ask.locator('button', { hasText: 'Отмена' }).click();
    await ask.waitFor({ state: 'detached' });
    assert.equal(await page.inputValue(field('notes')), 'стало', how);
  }
  await shot(page, 'clients-card-close-ask');
  await cardButton(page, 'Закрыть').click();
  await ask.locator('button', { hasText: 'Да' }).click();
  await page.locator(card).waitFor({ state: 'detached' });
  assert.equal((await clients())[0].notes, 'было');

  // A new card with a name typed asks too.
  await page.click('[data-act="add"]');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  await page.fill(field('name'), 'Новый Набранный');
  await page.keyboard.press('Escape');
  await ask.waitFor();
  await ask.locator('button', { hasText: 'Да' }).click();
  await page.locator(card).waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await close();
});

test('keys: "/" goes to the search, N makes a new client, Ctrl+S and Ctrl+Enter save the card', async () => {
  await removeAll();
  await addClient({ name: 'Клавиши Тест', status: 'new', notes: 'было' });
  const { page, errors, close } = await openApp();
  // The buttons say their keys.
  assert.match(await page.getAttribute('.cl-add', 'title'), /\(N\)$/);
  assert.match(await page.getAttribute('.cl-search', 'title'), /клавиша \//);
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cl-search')), true);
  // In a field the keys are letters: "/" and N are typed, no card opens.
  await page.keyboard.type('n/');
  assert.equal(await page.inputValue('.cl-search'), 'n/');
  assert.equal(await page.locator('.dlg').count(), 0);
  await page.fill('.cl-search', '');
  await page.evaluate(() => document.activeElement.blur());

  await page.keyboard.press('n');
  await page.locator('.dlg', { hasText: 'Что с клиентом сейчас?' }).waitFor();
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  assert.match(await cardButton(page, 'Сохранить').getAttribute('title'), /Ctrl\+S или Ctrl\+Enter/);
  await page.fill(field('name'), 'Новый С Клавиатуры');
  await shot(page, 'clients-card-by-keys');
  await page.keyboard.press('Control+s');
  await toastSeen(page, 'Клиент добавлен');
  await page.locator(card).waitFor({ state: 'detached' });

  await openRow(page, 'Клавиши Тест');
  await page.fill(field('notes'), 'стало');
  await page.keyboard.press('Control+Enter');  // from inside the notes field
  await toastSeen(page, 'Изменения сохранены');
  await page.locator(card).waitFor({ state: 'detached' });
  const all = (await clients()).map((c) => [c.name, c.notes || '']).sort();
  assert.deepEqual(all, [['Клавиши Тест', 'стало'], ['Новый С Клавиатуры', '']]);
  assert.deepEqual(errors, []);
  await close();
});

test('a local phone number is written out with +998; a short one is warned about, not refused', async () => {
  await removeAll();
  const { page, errors, close } = await openApp();
  await page.click('[data-act="add"]');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  assert.equal(await page.getAttribute(field('phone'), 'placeholder'), '+998 90 123 45 67');
  await page.fill(field('name'), 'Телефонный Тест');
  await page.fill(field('phone'), '97 700 80 90');
  await page.press(field('phone'), 'Tab');
  assert.equal(await page.inputValue(field('phone')), '+998 97 700 80 90');
  assert.equal(await page.locator(`${card} .cd-phone-warn`).innerText(), '');
  await page.fill(field('phone'), '700 80 90');
  await page.press(field('phone'), 'Tab');
  assert.equal(await page.locator(`${card} .cd-phone-warn`).innerText(), 'В номере меньше 9 цифр — проверьте его');
  await shot(page, 'clients-card-phone-warning');
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Клиент добавлен');
  assert.equal((await clients()).find((c) => c.name === 'Телефонный Тест').phone, '700 80 90');
  assert.deepEqual(errors, []);
  await close();
});

test('a duplicate typed into a new card: the dialog, then "Обновить карточку"', async () => {
  await removeAll();
  const old = await addClient({ name: 'Иван Петров', phone: '+998 90 123 45 67', wish: 'Египет',
    notes: 'старая заметка', tags: '#египет', status: 'lost' });
  await addClient({ name: 'Иван Другой', phone: '123456' });
  const { page, errors, close } = await openApp();
  await page.click('[data-act="add"]');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.waitForSelector(card);
  await page.fill(field('name'), 'петров иван');
  await page.fill(field('phone'), '90-123-45-67');
  const dlg = page.locator('.dup-dialog');
  await dlg.waitFor();
  assert.match(await dlg.locator('h2').textContent(), /Такой клиент уже есть/);
  assert.match(await dlg.textContent(), /Совпадает: имя, телефон/);
  await shot(page, 'clients-dialog-duplicate');
  await page.click('.dup-dialog button:has-text("Это другой клиент")');
  await page.fill(field('wish'), 'Дубай на майские');
  await page.fill(field('tags'), '#дубай');
  await page.fill(field('notes'), 'звонила сама');
  await cardButton(page, 'Сохранить').click();
  // "Это другой клиент" lets this card be saved as a new client.
  await toastSeen(page, 'Клиент добавлен');
  const mine = (await clients()).find((c) => c.name === 'петров иван');
  await api(srv.url, 'DELETE', `/api/clients/${mine.id}`, { token: headToken });
  await reloadApp(page);

  await page.click('[data-act="add"]');
  await page.click('.dlg-foot button:has-text("Интересуется")');
  await page.fill(field('name'), 'Петров Иван');
  await page.fill(field('tg'), '@ivan_new');
  await page.fill(field('phone'), '+998901234567');
  await page.fill(field('wish'), 'Дубай на майские');
  await page.fill(field('notes'), 'звонила сама');
  await page.fill(field('tags'), '#дубай');
  await page.locator('.dup-dialog').waitFor();
  await page.click('.dup-dialog button:has-text("Обновить карточку")');
  await toastSeen(page, '🔄 Карточка «Иван Петров» обновлена — сведения добавлены в историю');

  const all = await clients();
  assert.equal(all.length, 2, 'no new client');
  const c = all.find((x) => x.id === old.id);
  assert.equal(c.status, 'new');
  assert.equal(c.wish, 'Дубай на майские');
  assert.equal(c.tg, 'ivan_new');
  assert.equal(c.remind, plusDays(10));
  assert.equal(c.called, today());
  assert.equal(c.tags, '#египет #дубай');
  assert.equal(c.notes, `📅 ${dmy(today())} — повторное обращение: Дубай на майские (раньше хотел: Египет)\n` +
    'звонила сама\nстарая заметка');
  assert.deepEqual(errors, []);
  await close();
});

test('a sale: percent chip, extras with quick buttons, margin, and the saved figures', async () => {
  await removeAll();
  const c0 = await addClient({ name: 'Ольга Ким', phone: '+998 91 000 00 01', remind: today() });
  const { page, errors, close } = await openApp();
  await openRow(page, 'Ольга Ким');
  await page.click(`${card} [data-status="bought"]`);
  assert.ok(await page.locator(`${card} .cd-call`).isHidden(), 'call section hidden');
  assert.equal(await page.inputValue(field('buyDate')), today());
  assert.equal(await page.inputValue(field('agent')), 'Директор');
  await page.fill(field('tour'), 'Турция, Kemer Resort 5*');
  await page.selectOption(field('currency'), '€');
  await page.fill(field('price'), '1 300');
  await page.fill(field('basePrice'), '1000');
  await page.click(`${card} [data-pct="7"]`);
  assert.equal(await page.inputValue(field('commission')), '70');
  await page.click(`${card} [data-extra="Виза"]`);
  await page.keyboard.type('60');
  await page.click(`${card} [data-extra=""]`);
  await page.locator(`${card} .cd-extra`).nth(1).locator('[data-x="amount"]').fill('40,5');
  await page.click(`${card} [data-extra="Трансфер"]`);
  assert.match(await page.textContent(`${card} .cd-margin`), /Маржа сверх прайса: €199,50/);
  assert.match(await page.textContent(`${card} .cd-margin`), /бонус агенту 30%: €59,85/);
  await page.click(`${card} [data-fb="yes"]`);
  await page.fill(field('to'), plusDays(-3));
  await shot(page, 'clients-card-bought-tour');
  await cardButton(page, 'Сохранить').click();
  await fieldMessageSeen(page, 'fbText', 'Напишите отзыв клиента');
  await page.fill(field('fbText'), 'Всё понравилось');
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Изменения сохранены');

  const c = await clientById(c0.id);
  assert.deepEqual(
    [c.status, c.remind, c.buyDate, c.agent, c.price, c.basePrice, c.currency, c.commission, c.commissionPct, c.fb, c.fbDate],
    ['bought', '', today(), 'Директор', '1 300', '1000', '€', '70', '7', 'yes', today()]);
  assert.deepEqual(c.extras, [{ name: 'Виза', amount: '60' }, { name: 'Расход', amount: '40,5' }]);
  assert.equal(await page.evaluate(() => localStorage.getItem('kr-pct')), '7');

  // Typing the commission by hand switches to manual mode.
  await openRow(page, 'Ольга Ким');
  assert.equal(await page.locator(`${card} [data-pct="7"].on`).count(), 1);
  await page.fill(field('commission'), '95');
  await page.fill(field('price'), '1400');
  assert.equal(await page.inputValue(field('commission')), '95');
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Изменения сохранены');
  const c2 = await clientById(c0.id);
  assert.deepEqual([c2.commission, c2.commissionPct, c2.price], ['95', '', '1400']);
  const row = page.locator('.cl-row', { hasText: 'Ольга Ким' });
  assert.match(await row.textContent(), /Доволен/);
  assert.match(await row.textContent(), /«Всё понравилось»/);
  assert.deepEqual(errors, []);
  await close();
});

test('documents: a PDF uploaded with its name, a pasted image becomes a screenshot', async () => {
  await removeAll();
  const c0 = await addClient({ name: 'Пётр Лим', status: 'bought', tour: 'ОАЭ', price: '900' });
  const { page, errors, close } = await openApp();
  await openRow(page, 'Пётр Лим');
  const pdf = Buffer.from('%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n');
  await page.setInputFiles(`${card} [data-act="doc-file"]`,
    { name: 'Договор №5.pdf', mimeType: 'application/pdf', buffer: pdf });
  await page.locator(`${card} .cd-doc`, { hasText: 'Договор №5.pdf' }).waitFor();
  const png = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8DwnwEJMCJzGBkYAABFGAL+1x1I3wAAAABJRU5ErkJggg==';
  await page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
    document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
  }, png);
  await page.locator(`${card} .cd-shot img`).waitFor();
  await cardButton(page, 'Сохранить').click();
  await toastSeen(page, 'Изменения сохранены');

  const c = await clientById(c0.id);
  assert.equal(c.docs.length, 1);
  assert.equal(c.docs[0].name, 'Договор №5.pdf');
  assert.match(c.docs[0].id, /^[0-9a-f]{24}\.pdf$/);
  assert.equal(c.docs[0].by, 'Директор');
  assert.equal(c.shots.length, 1);
  assert.match(c.shots[0].id, /^[0-9a-f]{24}\.png$/);
  const file = await fetch(`${srv.url}/api/files/${c.docs[0].id}?t=${headToken}`);
  assert.equal(Buffer.from(await file.arrayBuffer()).toString(), pdf.toString());

  // On a card that is not a bought tour a pasted image is a document named by the time.
  await addClient({ name: 'Без покупки' });
  await reloadApp(page);
  await openRow(page, 'Без покупки');
  await page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
    document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
  }, png);
  await page.locator(`${card} .cd-doc`, { hasText: `Скриншот ${today()} ` }).waitFor();
  await shot(page, 'clients-card-documents');
  assert.deepEqual(errors, []);
  await close();
});

test('a lead: banner, "Взять себе" by an agent, and a toast for a lead arriving later', async () => {
  await removeAll();
  const lead = await addClient({ name: 'Лид Первый', phone: '+998 93 111 22 33', leadNew: true,
    source: 'Instagram', campaign: 'Лето 2025', adName: 'Турция -20%', formName: 'Форма А' });
  const { page, errors, close } = await openApp(agentToken);
  await openRow(page, 'Лид Первый');
  const banner = page.locator(`${card} .cd-lead`);
  assert.match(await banner.textContent(), /Кампания: Лето 2025/);
  assert.match(await banner.textContent(), /Форма: Форма А/);
  assert.equal(await page.locator(field('agent')).getAttribute('readonly'), '');
  await shot(page, 'clients-card-lead');
  await banner.locator('button', { hasText: 'Взять себе' }).click();
  await toastSeen(page, 'Заявка ваша — позвоните клиенту');
  assert.equal(await banner.count(), 0);
  const taken = await clientById(lead.id);
  assert.deepEqual([taken.leadNew, taken.owner], [false, 'Анна']);
  await cardButton(page, 'Закрыть').click();

  await addClient({ name: 'Лид Второй', phone: '+998 93 444 55 66', leadNew: true, source: 'Сайт',
    wish: 'Грузия\nна 5 дней' });
  const t = page.locator('.cl-leadtoast');
  await t.waitFor({ timeout: 15000 });
  assert.match(await t.textContent(), /Новая заявка из Сайт/);
  assert.match(await t.textContent(), /Лид Второй/);
  assert.match(await t.textContent(), /Грузия/);
  assert.doesNotMatch(await t.textContent(), /на 5 дней/);
  await shot(page, 'clients-lead-toast');
  await t.click();
  await page.locator(`${card} .cd-lead`).waitFor();
  assert.deepEqual(errors, []);
  await close();
});

test('the reminder window: "Позвонил — напомнить через" and closing after the last item', async () => {
  await removeAll();
  const late = await addClient({ name: 'Звонок Вчера', remind: plusDays(-1), phone: '+998 90 000 00 01' });
  const now = await addClient({ name: 'Звонок Сегодня', remind: today() });
  await addClient({ name: 'Звонок Завтра', remind: plusDays(1) });
  const back = await addClient({ name: 'Вернулся Тур', status: 'bought', to: plusDays(-2), tour: 'Бали' });
  const { page, errors, close } = await openApp(headToken, { keepReminders: true });
  const win = page.locator('.rm-dialog');
  await win.waitFor({ timeout: 6000 });
  const names = await win.locator('.rm-item b').allTextContents();
  assert.deepEqual(names, ['Звонок Вчера', 'Звонок Сегодня', 'Вернулся Тур']);
  assert.match(await win.textContent(), new RegExp(`Просрочено: ${dmy(plusDays(-1)).replace(/\./g, '\\.')}`));
  await shot(page, 'clients-dialog-reminders');
  await win.locator('.rm-item', { hasText: 'Звонок Вчера' }).locator('[data-days="3"]').click();
  await toastSeen(page, 'Напомню');
  await win.locator('.rm-item', { hasText: 'Звонок Сегодня' }).locator('[data-rm="stop"]').click();
  await win.locator('.rm-item.done', { hasText: 'Звонок Сегодня' }).waitFor();
  await win.locator('.rm-item', { hasText: 'Вернулся Тур' }).locator('[data-rm="fb-no"]').click();
  await page.locator('.rm-fbtext').fill('Отель не тот');
  await page.click('.dlg-foot button:has-text("Сохранить")');
  await win.waitFor({ state: 'detached', timeout: 4000 });

  const [a, b, c] = await Promise.all([clientById(late.id), clientById(now.id), clientById(back.id)]);
  assert.deepEqual([a.called, a.remind], [today(), plusDays(3)]);
  assert.equal(b.remind, '');
  assert.deepEqual([c.fb, c.fbText, c.fbDate], ['no', 'Отель не тот', today()]);
  assert.deepEqual(errors, []);
  await close();
});

test('filters: each chip count equals the list it leaves, the menu counters agree', async () => {
  await removeAll();
  const made = [
    { name: 'Ф1', source: 'Instagram', tags: '#море', remind: plusDays(-1) },
    { name: 'Ф2', source: 'Instagram', wish: 'хочу #Море' },
    { name: 'Ф3', source: 'Сайт', tags: '#горы', status: 'lost' },
    { name: 'Ф4', status: 'bought', agent: 'Анна', tags: '#море' },
    { name: 'Ф5', source: 'Пришёл в офис', leadNew: true },
    { name: 'Ф6', kind: 'visa', status: 'bought', vstage: 'approved' },
    { name: 'Ф7', kind: 'visa', status: 'bought', vstage: 'docs' },
  ];
  for (const c of made) await addClient(c);
  const { page, errors, close } = await openApp(headToken);
  await page.evaluate(() => localStorage.removeItem('kr-filter'));
  const count = async () => Number(await page.textContent('.cl-count'));
  const chipN = async (sel) => Number(await page.locator(sel).locator('.cl-n').textContent());
  assert.equal(await count(), 5);
  assert.equal(await page.locator('.cl-row').count(), 5);
  await page.click('.cl-ftoggle');  // the chips live in the panel the bar opens

  const cases = [
    ['[data-group="source"][data-key="ig"]', 2],
    ['[data-group="tags"][data-key="#море"]', 3],
    ['[data-group="status"][data-key="lead"]', 1],
  ];
  for (const [sel, want] of cases) {
    assert.equal(await chipN(sel), want, sel);
    await page.click(sel);
    assert.equal(await count(), want, sel);
    assert.equal(await page.locator('.cl-row').count(), want, sel);
    await page.click(sel);
  }
  // Groups combine with "and": Instagram and #море leaves the two Instagram clients.
  await page.click('[data-group="tags"][data-key="#море"]');
  assert.equal(await chipN('[data-group="source"][data-key="ig"]'), 2);
  assert.equal(await chipN('[data-group="source"][data-key="office"]'), 0);
  assert.equal(await chipN('[data-group="source"][data-key="none"]'), 1);
  await page.click('[data-group="source"][data-key="ig"]');
  assert.equal(await count(), 2);
  await page.click('[data-group="source"][data-key="none"]');
  assert.equal(await count(), 3, 'chips of one group combine with "or"');
  await shot(page, 'clients-list-filtered');
  await reloadApp(page);
  assert.equal(await count(), 3, 'the filter is kept in kr-filter');
  await page.click('[data-act="reset"]');
  assert.equal(await count(), 5);

  const menu = async (key) => page.textContent(`[data-count="${key}"]`);
  assert.deepEqual(
    [await menu('all-tour'), await menu('leads-tour'), await menu('remind-tour'), await menu('bought-tour'),
      await menu('lost-tour'), await menu('all-visa'), await menu('bought-visa')],
    ['5', '1', '1', '1', '1', '2', '1']);
  await page.click('.menu-item[data-view="bought"][data-sec="visa"]');
  await page.locator('.cl-row', { hasText: 'Ф7' }).waitFor();
  await openRow(page, 'Ф7');
  await shot(page, 'clients-card-bought-visa');
  assert.deepEqual(errors, []);
  await close();
});

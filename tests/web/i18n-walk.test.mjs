// Every screen of the three pages in Uzbek and in English, with realistic Russian data: no
// Cyrillic word may be left in the visible interface text once the data (names, notes, tours,
// tags the agency typed) is taken out. Texts the server composes — journal lines, statuses,
// errors — are translated whole, never word by word.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, desktop, phone, shot, api } from './lib/harness.mjs';
import { startFakeBot } from './lib/fake_bot.mjs';

const day = (n) => new Date(Date.now() + 5 * 3600e3 + n * 86400e3).toISOString().slice(0, 10);

// What the agency typed: never translated, so taken out of the text before the check.
const DATA = ['Директор', 'Анна Каримова', 'Гульнара Ахмедова', 'Азиз Рахимов', 'Сардор Алиев',
  'Ольга Смирнова', 'Бахтиёр Юсупов', 'Лид Рекламы', 'Анталья, 5*, всё включено', 'Дубай', 'Шенген',
  'Хочет на море в июле с детьми', 'Позвонить после зарплаты', '#горящие', 'Грузия весной',
  'наличные', 'Самарканд', 'Германия'];

const clients = [
  { id: 'c1', name: 'Гульнара Ахмедова', phone: '+998 90 111 22 33', status: 'bought', agent: 'Анна Каримова',
    owner: 'Анна Каримова', buyDate: day(-2), tour: 'Анталья, 5*, всё включено', from: day(10), to: day(17),
    price: '1300', basePrice: '1000', commission: '100', currency: '$', tags: '#горящие',
    wish: 'Хочет на море в июле с детьми', source: 'Офис', called: day(-1), created: Date.now() - 5 * 86400e3 },
  { id: 'c2', name: 'Азиз Рахимов', phone: '+998 97 700 80 90', status: 'new', owner: 'Анна Каримова',
    remind: day(-1), notes: 'Позвонить после зарплаты', source: 'Instagram', created: Date.now() - 3 * 86400e3 },
  { id: 'c3', name: 'Сардор Алиев', phone: '+998 93 123 45 67', status: 'new', section: 'visa',
    tour: 'Шенген', vstage: 'docs', owner: 'Директор', created: Date.now() - 86400e3 },
  { id: 'c4', name: 'Ольга Смирнова', phone: '+998 90 222 33 44', status: 'lost', tour: 'Дубай',
    created: Date.now() - 7 * 86400e3 },
  { id: 'c5', name: 'Бахтиёр Юсупов', phone: '+998 91 555 66 77', status: 'bought', agent: 'Директор',
    buyDate: day(0), tour: 'Дубай', price: '5 000 000', currency: 'сум', created: Date.now() },
  { id: 'c6', name: 'Лид Рекламы', leadNew: true, leadId: 'L-1', source: 'Meta', created: Date.now() },
  // A second card of Азиз Рахимов, for the duplicate finder and its merge.
  { id: 'c7', name: 'Rahimov Aziz', phone: '97 700 80 90', status: 'new', created: Date.now() - 2 * 86400e3 },
];

let bot;
let srv;
let token;
let browser;

before(async () => {
  bot = await startFakeBot('kr_test_bot');
  ({ srv, token } = await serveWithHead({ KR_TG_API: bot.url, KR_TG_TOKEN: '123456:' + 'A'.repeat(35) }));
  const r = await api(srv.url, 'POST', '/api/users',
    { token, body: { name: 'Анна Каримова', password: 'pass1', role: 'agent' } });
  assert.equal(r.status, 200);
  assert.equal((await api(srv.url, 'POST', '/api/import', { token, body: clients })).status, 200);
  // Journal lines of every kind: a status change, field changes, an author tour with a payment.
  const list = (await api(srv.url, 'GET', '/api/clients', { token })).data.clients;
  const aziz = list.find((c) => c.id === 'c2');
  assert.equal((await api(srv.url, 'PUT', '/api/clients/c2',
    { token, body: { ...aziz, status: 'bought', tour: 'Дубай', price: '900', currency: '$', remind: day(3) } })).status, 200);
  const g = await api(srv.url, 'POST', '/api/groups', { token, body: {
    title: 'Грузия весной', dest: 'Самарканд', price: 1000, currency: '$', from: day(30), to: day(37), seats: 10 } });
  assert.equal(g.status, 200, JSON.stringify(g.data));
  const group = g.data.group;
  group.members = [{ id: 'm1', name: 'Гульнара Ахмедова', price: 1000,
    payments: [{ id: 'p1', amount: 300, method: 'наличные' }] }];
  assert.equal((await api(srv.url, 'PUT', '/api/groups/' + group.id, { token, body: group })).status, 200);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await srv?.close();
  await bot?.close();
});

// The visible interface text of the page with the data taken out, as the Cyrillic pieces left.
function leftovers(page) {
  return page.evaluate((data) => {
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (!el || !n.nodeValue.trim() || el.closest('script,style,textarea,option,[translate="no"],[data-noi18n]')) continue;
      if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height) continue;
      texts.push(n.nodeValue);
    }
    for (const el of document.querySelectorAll('input[placeholder],textarea[placeholder]')) {
      if (el.checkVisibility() && !el.closest('[translate="no"],[data-noi18n]')) texts.push(el.placeholder);
    }
    for (const s of document.querySelectorAll('select')) {
      if (s.checkVisibility() && s.selectedOptions[0]) texts.push(s.selectedOptions[0].textContent);
    }
    const sorted = [...data].sort((a, b) => b.length - a.length);
    const out = new Set();
    for (let t of texts) {
      for (const d of sorted) t = t.split(d).join(' ');
      if (/[\u0400-\u04FF]/.test(t)) out.add(t.trim().replace(/\s+/g, ' '));
    }
    return [...out];
  }, DATA);
}

// Waits until the page's text stops changing (the view has drawn what it fetched).
async function settled(page) {
  let last = null;
  for (let i = 0; i < 60; i++) {
    const now = await page.evaluate(() => document.body.innerText);
    if (now && now === last) return;
    last = now;
    await page.waitForTimeout(150);
  }
}

async function openPage(lang, url, options) {
  const ctx = await browser.newContext(options);
  await ctx.addInitScript(([t, l]) => {
    localStorage.setItem('kr-token', t);
    localStorage.setItem('kr-lang', l);
  }, [token, lang]);
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(srv.url + url);
  return { ctx, page, errors };
}

// Checks the screen in view; what is left is reported by screen, so one run lists them all.
async function check(page, left, screen) {
  await settled(page);
  const seen = await leftovers(page);
  if (seen.length) left[screen] = seen;
  await shot(page, `i18n-walk-${screen}`);
}

// Clicks each element of the selector in turn (found again after every click: views redraw).
async function eachOf(page, selector, name, visit) {
  const count = await page.locator(selector).count();
  for (let i = 0; i < count; i++) {
    const el = page.locator(selector).nth(i);
    const label = await el.evaluate(name);
    await el.click();
    await visit(label);
  }
}

for (const lang of ['uz', 'en']) {
  test(`desktop page in ${lang}: every menu screen, a card, an author tour and the journal`, async () => {
    const { ctx, page, errors } = await openPage(lang, '/app?full=1', desktop);
    await page.waitForSelector('#splash', { state: 'hidden' });
    const left = {};
    await eachOf(page, '.menu-item', (b) => b.dataset.view + (b.dataset.sec ? '-' + b.dataset.sec : ''),
      (view) => check(page, left, `${lang}-desk-${view}`));
    await page.click('.menu-item[data-view="all"][data-sec="tour"]');
    await page.locator('.cl-row', { hasText: 'Азиз Рахимов' }).click();
    await check(page, left, `${lang}-desk-card`);
    await page.keyboard.press('Escape');
    await page.click('.menu-item[data-view="groups"]');
    await page.locator('.mg-group', { hasText: 'Грузия весной' }).click();
    await check(page, left, `${lang}-desk-group`);
    await page.keyboard.press('Escape');
    await page.click('.menu-item[data-view="all"][data-sec="tour"]');
    await page.click('.cl-bar [data-act="dupes"]');
    await page.locator('.dpf-group').first().waitFor();
    await check(page, left, `${lang}-desk-duplicates`);
    await page.locator('[data-act="dpf-merge"]').first().click();
    await page.locator('.mg-dialog').waitFor();
    await check(page, left, `${lang}-desk-merge`);
    assert.deepEqual(left, {});
    assert.deepEqual(errors, []);
    await ctx.close();
  });

  test(`phone pages in ${lang}: every tab of the mini-app and the lite page, a client and the form`, async () => {
    const left = {};
    for (const [url, row, add] of [['/m', '[data-act="open-client"]', '[data-act="new-client"]'],
      ['/lite', '[data-act="edit"]', '[data-act="add"]']]) {
      const { ctx, page, errors } = await openPage(lang, url, phone);
      const at = `${lang}-${url.slice(1)}`;
      await page.locator('[data-act="tab"]').first().waitFor();
      await eachOf(page, '[data-act="tab"]', (b) => b.dataset.tab, async (tab) => {
        await check(page, left, `${at}-${tab}`);
      });
      await page.click('[data-act="tab"][data-tab="clients"]');
      await page.locator(row).first().click();
      await check(page, left, `${at}-client`);
      if (url === '/m') {
        await page.click('[data-act="client-log"]');
        await check(page, left, `${at}-client-log`);
        await page.goto(srv.url + url);
        await page.click('[data-act="tab"][data-tab="tours"]');
        await page.locator('[data-act="open-group"]').first().click();
        await check(page, left, `${at}-group`);
      }
      await page.goto(srv.url + url);
      await page.locator(add).first().click();
      await check(page, left, `${at}-form`);
      assert.deepEqual(errors, []);
      await ctx.close();
    }
    assert.deepEqual(left, {});
  });
}

// Room for the client list on the desktop page at the most common office screen (1366×768),
// signed in as the head with a realistic list: every list view shows at least 12 rows with
// default filters, the filters open from a one-line bar that counts the active ones, the
// head's side-menu entries can all be reached, and the page still fits a phone (as Telegram
// opens it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, phone, shot, api, openSignedIn } from './lib/harness.mjs';

const office = { viewport: { width: 1366, height: 768 } };
const LIST_VIEWS = ['all', 'leads', 'new', 'remind', 'bought', 'lost'];
const HEAD_ENTRIES = ['report', 'att', 'fin', 'log', 'staff', 'settings'];
const AGENTS = ['Анна', 'Борис', 'Дилноза'];

let srv;
let token;
let browser;
let seeded;

const ZONE = 5 * 3600 * 1000;
const plusDays = (n) => new Date(Date.now() + ZONE + n * 86400000).toISOString().slice(0, 10);

// Fifteen clients of each kind in each section, filled the way agents fill them: long
// wishes, hashtags, nicks, sale figures and feedback, so rows are as tall as in real use.
function realisticClients() {
  const first = ['Азиз', 'Гульнара', 'Шахзод', 'Мария', 'Бахтиёр', 'Нилуфар', 'Сергей', 'Малика',
    'Отабек', 'Ольга', 'Жасур', 'Камила'];
  const last = ['Рахимов', 'Ахмедова', 'Турсунов', 'Соколова', 'Каримов', 'Юсупова', 'Ким',
    'Исмоилова', 'Алиев', 'Петрова', 'Содиков', 'Хасанова'];
  const wishes = ['Турция, Анталья, 5*, всё включено, на двоих в июле, бюджет до $1 500 #море #семья',
    'Дубай на майские с детьми, отель у пляжа, трансфер #оаэ #дети',
    'Грузия на 5 дней, Тбилиси и Кахетия, экскурсии #горы',
    'Египет, Шарм-эль-Шейх, коралловый риф, дайвинг #море'];
  const sources = ['Instagram', 'Telegram', 'Сайт', 'Звонок', 'Рекомендация'];
  const out = [];
  let n = 0;
  for (const kind of ['', 'visa']) {
    for (const what of ['lead', 'remind', 'bought', 'lost']) {
      for (let i = 0; i < 15; i++, n++) {
        const c = {
          id: `l${n}`, kind, name: `${first[i % 12]} ${last[(i + n) % 12]}`,
          phone: `+998 9${n % 10} ${100 + n} ${10 + i} ${20 + i}`, tg: i % 3 ? `client_${n}` : '',
          wish: wishes[n % 4], tags: i % 2 ? '#вип #повторный' : '', source: sources[n % 5],
          called: plusDays(-3 - i), owner: AGENTS[n % 3], created: Date.now() - n * 3600e3,
          status: what === 'bought' || what === 'lost' ? what : 'new',
        };
        if (what === 'lead') Object.assign(c, { leadNew: true, called: '', remind: plusDays(2) });
        if (what === 'remind') c.remind = plusDays(i % 2 ? 0 : -2);
        if (what === 'bought') {
          Object.assign(c, { agent: AGENTS[n % 3], buyDate: plusDays(-i), tour: 'Турция, Kemer Resort 5*',
            price: '1 300', basePrice: '1000', commission: '100', currency: '$',
            extras: [{ name: 'Виза', amount: '60' }], from: plusDays(-9), to: plusDays(-2),
            fb: i % 2 ? 'yes' : '', fbText: i % 2 ? 'Всё понравилось, отель отличный' : '',
            vstage: kind ? ['docs', 'review', 'process'][i % 3] : '' });
        }
        out.push(c);
      }
    }
  }
  return out;
}

before(async () => {
  ({ srv, token } = await serveWithHead());
  for (const name of AGENTS) {
    const r = await api(srv.url, 'POST', '/api/users', { token, body: { name, password: 'pass12', role: 'agent' } });
    assert.equal(r.status, 200, JSON.stringify(r.data));
  }
  seeded = realisticClients();
  const r = await api(srv.url, 'POST', '/api/import', { token, body: seeded });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

// A signed-in page with a fresh store (default filters); the reminder window that opens
// after entering is closed, as it is not the list.
async function openApp(contextOptions) {
  const app = await openSignedIn(browser, srv.url, token, contextOptions);
  await app.page.waitForSelector('#splash', { state: 'hidden' });
  await closeReminders(app.page);
  return app;
}

async function closeReminders(page) {
  const win = page.locator('.rm-dialog');
  await win.waitFor({ timeout: 4000 }).catch(() => {});
  await page.evaluate(() => document.querySelectorAll('.rm-dialog .dlg-x').forEach((b) => b.click()));
  await win.waitFor({ state: 'detached' });
}

// Rows whose whole box is on screen: inside the window and inside every scrolling box around
// them, and not covered by anything else at its top, middle and bottom.
function countVisibleRows(page) {
  return page.evaluate(() => {
    let n = 0;
    for (const row of document.querySelectorAll('.cl-row')) {
      const b = row.getBoundingClientRect();
      let clip = { top: 0, bottom: innerHeight, left: 0, right: innerWidth };
      for (let el = row.parentElement; el && el !== document.body; el = el.parentElement) {
        if (getComputedStyle(el).overflowY === 'visible') continue;
        const r = el.getBoundingClientRect();
        clip = { top: Math.max(clip.top, r.top), bottom: Math.min(clip.bottom, r.bottom),
          left: Math.max(clip.left, r.left), right: Math.min(clip.right, r.right) };
      }
      if (b.height === 0 || b.top < clip.top || b.bottom > clip.bottom || b.left < clip.left ||
        b.right > clip.right) continue;
      const x = b.left + b.width / 2;
      const seen = [b.top + 2, b.top + b.height / 2, b.bottom - 2]
        .every((y) => row.contains(document.elementFromPoint(x, y)));
      if (seen) n++;
    }
    return n;
  });
}

async function openListView(page, view, sec) {
  await page.click(`.menu-item[data-view="${view}"][data-sec="${sec}"]`);
  await page.locator('#main .cl-wrap .cl-row').first().waitFor();
  if (view === 'remind') await closeReminders(page);  // this view opens the window itself
}

test('at 1366×768 every list view shows at least 12 client rows with default filters', async (t) => {
  const { page, errors, close } = await openApp(office);
  const entries = await page.$$eval('#menu .menu-item', (bs) => bs.map((b) => [b.dataset.view, b.dataset.sec]));
  const lists = entries.filter(([view]) => LIST_VIEWS.includes(view));
  assert.equal(lists.length, 12, JSON.stringify(entries));
  const seen = [];
  for (const [view, sec] of lists) {
    await openListView(page, view, sec);
    await shot(page, `layout-1366-${view}-${sec}`);
    seen.push(`${view}-${sec}: ${await countVisibleRows(page)}`);
  }
  t.diagnostic(`rows in view: ${seen.join(', ')}`);
  const short = seen.filter((s) => Number(s.split(': ')[1]) < 12);
  assert.deepEqual(short, [], seen.join(', '));
  // The head's KPI board stays above the bought tours, in a compact panel.
  await openListView(page, 'bought', 'tour');
  assert.equal(await page.locator('.cl-kpi .mg-kpi.head').isVisible(), true);
  assert.deepEqual(errors, []);
  await close();
});

// Every entry of the head's menu, from "Все клиенты" to "Настройки", either stands inside the
// window, or the menu scrolls and a visible cue at its foot says there is more and brings it.
async function assertMenuReachable(page, label) {
  const state = () => page.evaluate(() => {
    const menu = document.getElementById('menu');
    const box = menu.getBoundingClientRect();
    const bottom = Math.min(box.bottom, innerHeight);
    const cue = document.querySelector('.menu-more');
    const cueBox = cue && cue.getBoundingClientRect();
    const cueShown = !!cue && cueBox.height > 0 && getComputedStyle(cue).visibility !== 'hidden' &&
      cueBox.bottom <= innerHeight && cue.contains(document.elementFromPoint(cueBox.left + cueBox.width / 2,
        cueBox.top + cueBox.height / 2));
    const covered = cueShown ? cueBox.top : bottom;
    const inside = [...menu.querySelectorAll('.menu-item')].filter((b) => {
      const r = b.getBoundingClientRect();
      return r.top >= Math.max(box.top, 0) && r.bottom <= Math.min(bottom, covered);
    }).map((b) => b.dataset.view + '-' + b.dataset.sec);
    return { inside, cueShown, scrolls: menu.scrollHeight > menu.clientHeight,
      all: menu.querySelectorAll('.menu-item').length };
  });
  const reached = new Set();
  const first = await state();
  let s = first;
  for (let step = 0; step < 10; step++) {
    s.inside.forEach((k) => reached.add(k));
    if (reached.size === s.all || !s.cueShown) break;
    await page.click('.menu-more');
    await page.waitForTimeout(400);  // the menu scrolls smoothly
    s = await state();
  }
  assert.equal(reached.size, s.all, `${label}: reached only ${[...reached].join(', ')}`);
  for (const key of HEAD_ENTRIES) assert.ok(reached.has(key + '-'), `${label}: ${key}`);
  return { first, last: s };
}

test("the head's side menu: all entries fit at 768 px, a lower window scrolls with a cue", async () => {
  const { page, errors, close } = await openApp(office);
  const { first } = await assertMenuReachable(page, '1366×768');
  await shot(page, 'layout-1366-menu');
  assert.equal(first.inside.length, first.all, 'every entry stands in the window at once');
  assert.equal(first.cueShown, false, 'nothing below, so no cue');

  await page.setViewportSize({ width: 1366, height: 560 });
  await page.waitForFunction(() => {
    const cue = document.querySelector('.menu-more');
    return cue && cue.getBoundingClientRect().height > 0 && getComputedStyle(cue).visibility !== 'hidden';
  });
  const cueText = await page.evaluate(() => document.querySelector('.menu-more')?.textContent.trim());
  await shot(page, 'layout-1366x560-menu-cue');
  const low = await assertMenuReachable(page, '1366×560');
  assert.equal(low.first.scrolls, true);
  assert.equal(low.first.cueShown, true);
  assert.match(cueText || '', /▾ (Работа|Ещё)/, 'the cue says what lies below');
  assert.equal(low.last.cueShown, false, 'the cue goes once the end of the menu is in view');
  await shot(page, 'layout-1366x560-menu-end');
  assert.deepEqual(errors, []);
  await close();
});

test('the filters open from a one-line bar that counts the active ones, and still filter', async () => {
  const { page, errors, close } = await openApp(office);
  const toggle = page.locator('.cl-bar .cl-ftoggle');
  const panel = page.locator('.cl-filters');
  const count = async () => Number(await page.textContent('.cl-count'));
  const tour = seeded.filter((c) => c.kind !== 'visa');
  assert.equal(await count(), tour.length);
  assert.equal(await toggle.count(), 1, 'the bar has a filter opener');
  assert.equal(await toggle.evaluate((b) => b.tagName), 'BUTTON');
  assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
  assert.equal(await panel.isHidden(), true);
  assert.equal((await toggle.innerText()).trim(), 'Фильтры');
  // One line: the bar is no taller than twice its tallest control.
  const heights = await page.$$eval('.cl-bar, .cl-bar > *', (els) => els.filter((e) => e.offsetParent)
    .map((e) => e.getBoundingClientRect().height));
  assert.ok(heights[0] < 2 * Math.max(...heights.slice(1)), `bar ${heights.join(', ')}`);

  await toggle.click();
  assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
  assert.equal(await panel.isVisible(), true);
  assert.equal(await page.getAttribute('.cl-ftoggle', 'aria-controls'), await panel.getAttribute('id'));
  await page.click('.cl-chip[data-group="source"][data-key="ig"]');
  await page.click('.cl-chip[data-group="tags"][data-key="#вип"]');
  const want = tour.filter((c) => c.source === 'Instagram' && c.tags.includes('#вип')).length;
  assert.ok(want > 0 && want < tour.length);
  assert.equal(await count(), want);
  assert.equal(await page.locator('.cl-row').count(), want);
  assert.match(await toggle.innerText(), /^Фильтры\s*·\s*2$/);
  await shot(page, 'layout-1366-filters-open');

  // Closed again, the bar still says how many filters hold the list.
  await toggle.click();
  assert.equal(await panel.isHidden(), true);
  assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
  assert.match(await toggle.innerText(), /^Фильтры\s*·\s*2$/);
  assert.equal(await count(), want);
  await shot(page, 'layout-1366-filters-closed-active');

  // A status chip counts in "Все клиенты" only, where it applies.
  await toggle.click();
  await page.click('.cl-chip[data-group="status"][data-key="lost"]');
  assert.match(await toggle.innerText(), /·\s*3$/);
  await page.click('.menu-item[data-view="leads"][data-sec="tour"]');
  await page.locator('#view-title', { hasText: 'Новые заявки' }).waitFor();
  assert.match(await toggle.innerText(), /·\s*2$/);

  await page.reload();
  await page.waitForSelector('#shell:not([hidden]) .cl-wrap');
  await closeReminders(page);
  assert.match(await toggle.innerText(), /^Фильтры\s*·\s*3$/, 'the filters are kept, the panel starts closed');
  assert.equal(await panel.isHidden(), true);
  await page.click('.cl-bar [data-act="reset"]');
  assert.equal((await toggle.innerText()).trim(), 'Фильтры');
  assert.equal(await count(), tour.length);
  assert.equal(await page.locator('.cl-bar [data-act="reset"]').isHidden(), true);
  assert.deepEqual(errors, []);
  await close();
});

test('on a phone the page fits its width, the filters open, and the list starts on screen', async () => {
  const { page, errors, close } = await openApp(phone);
  const wide = () => page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
  assert.equal(await wide(), 0);
  assert.ok(await countVisibleRows(page) >= 5, `rows on screen: ${await countVisibleRows(page)}`);
  await shot(page, 'layout-phone-list');
  await page.click('.cl-ftoggle');
  await page.click('.cl-chip[data-group="source"][data-key="tg"]');
  assert.match(await page.locator('.cl-ftoggle').innerText(), /·\s*1$/);
  assert.equal(await wide(), 0);
  const outside = await page.$$eval('.cl-filters :is(.cl-chip, select, input)', (cs) => cs.filter((c) =>
    c.getBoundingClientRect().right > c.closest('.cl-filters').getBoundingClientRect().right).length);
  assert.equal(outside, 0, 'every control of the panel inside it');
  await shot(page, 'layout-phone-filters');
  await page.click('#menu-btn');
  await page.waitForTimeout(300);
  await assertMenuReachable(page, 'phone');
  await shot(page, 'layout-phone-menu');
  assert.deepEqual(errors, []);
  await close();
});

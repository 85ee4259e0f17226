// The desktop list with 10,000 clients: only the rows around the window are in the page, the
// list keeps the height of all of them so the scroll bar and the keys reach every client, and
// a change redraws the rows it touched, not the list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveWithHead, launchBrowser, shot, api, tempDir, openSignedIn } from './lib/harness.mjs';

const COUNT = 10000;
const name = (i) => 'Клиент ' + String(i).padStart(5, '0');

let srv;
let token;
let browser;

// Interested tour clients, newest first in the list (no reminders, so nothing jumps ahead):
// client i is the list's row i.
before(async () => {
  const dir = tempDir('kr-long-');
  const now = Date.now();
  const clients = Array.from({ length: COUNT }, (_, i) => ({
    id: 'long' + String(i).padStart(6, '0'), name: name(i), phone: '+998 90 ' + String(1000000 + i),
    status: 'new', wish: 'Турция #море', source: 'Instagram', created: now - i * 60000, createdBy: 'Директор',
  }));
  writeFileSync(join(dir, 'Лавента - данные.json'), JSON.stringify(clients));
  ({ srv, token } = await serveWithHead({ KR_DATA: dir }));
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

async function openApp() {
  const app = await openSignedIn(browser, srv.url, token);
  await app.page.waitForSelector('#shell:not([hidden]) .cl-wrap .cl-row');
  await app.page.waitForSelector('#splash', { state: 'hidden' });
  return app;
}

// The name in the row under a point of the window, its height and how many rows the page holds.
function rowAt(page, y) {
  return page.evaluate((at) => {
    const box = document.querySelector('.cl-rows').getBoundingClientRect();
    const row = document.elementFromPoint(box.left + box.width / 2, at === 'middle' ? innerHeight / 2 : at)
      ?.closest('.cl-row');
    return { name: row?.querySelector('.cl-name').textContent || '', height: row?.getBoundingClientRect().height || 0,
      top: box.top, rows: document.querySelectorAll('.cl-row').length };
  }, y);
}

test('10,000 clients: the rows around the window are drawn, the scroll and the keys reach every one', async () => {
  const { page, errors, close } = await openApp();
  assert.equal(Number(await page.textContent('.cl-count')), COUNT);
  const first = await rowAt(page, 'middle');
  assert.ok(first.rows >= 12 && first.rows <= 60, `rows in the page: ${first.rows}`);
  assert.equal(await page.locator('[data-act="more"]').count(), 0, 'no "Показать ещё": the list is whole');
  const rowsBox = await page.$eval('.cl-rows', (b) => b.getBoundingClientRect().height);
  assert.ok(Math.abs(rowsBox - COUNT * first.height) < first.height, `the list is ${rowsBox}px high`);

  // The scroll bar dragged to a point: the row there is the one the list has there.
  for (const part of [0.37, 0.8]) {
    await page.evaluate((p) => scrollTo(0, document.documentElement.scrollHeight * p), part);
    // The scroll event comes with the next frame, later on a busy machine: wait for the rows there.
    await page.waitForFunction(() => {
      const box = document.querySelector('.cl-rows').getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, innerHeight / 2)?.closest('.cl-row');
    });
    const at = await rowAt(page, 'middle');
    const want = Math.floor((await page.evaluate(() => innerHeight / 2) - at.top) / first.height);
    assert.ok([want - 1, want, want + 1].map(name).includes(at.name), `at ${part}: ${at.name}, about ${name(want)}`);
    assert.ok(at.rows <= 60, `rows in the page: ${at.rows}`);
  }
  await shot(page, 'clients-long-list-middle');

  // The keys: End brings the last client, Home the first; arrows move between rows, Enter opens.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('End');
  await page.locator('.cl-row', { hasText: name(COUNT - 1) }).waitFor();
  assert.ok(await page.locator('.cl-row', { hasText: name(COUNT - 1) }).isVisible());
  await shot(page, 'clients-long-list-end');
  await page.keyboard.press('Home');
  await page.locator('.cl-row', { hasText: name(0) }).waitFor();
  await page.locator('.cl-row', { hasText: name(0) }).focus();
  for (let i = 0; i < 25; i++) await page.keyboard.press('ArrowDown');
  assert.match(await page.evaluate(() => document.activeElement.textContent), new RegExp(name(25)));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-posinset')), '26');
  await page.keyboard.press('Enter');
  await page.locator('.cd-dialog [data-k="name"]').waitFor();
  assert.equal(await page.inputValue('.cd-dialog [data-k="name"]'), name(25));
  assert.deepEqual(errors, []);
  await close();
});

test('a save redraws its own row; a colleague\'s changes move only the clients they touched', async () => {
  const { page, errors, close } = await openApp();
  const menu = (key) => page.textContent(`[data-count="${key}"]`);
  // Every row drawn now is remembered, to tell a kept row from one drawn again.
  const markRows = () => page.evaluate(() => { window.seenRows = new Set(document.querySelectorAll('.cl-row')); });
  const redrawn = () => page.evaluate(() => [...document.querySelectorAll('.cl-row')]
    .filter((r) => !window.seenRows.has(r)).map((r) => r.querySelector('.cl-name').textContent));
  await markRows();
  await page.locator('.cl-row', { hasText: name(3) }).click();
  await page.fill('.cd-dialog [data-k="wish"]', 'Мальдивы в августе');
  await page.locator('.cd-dialog .dlg-foot button', { hasText: 'Сохранить' }).click();
  await page.locator('.toast', { hasText: 'Изменения сохранены' }).waitFor();
  assert.deepEqual(await redrawn(), [name(3)]);
  assert.match(await page.locator('.cl-row', { hasText: name(3) }).textContent(), /Мальдивы в августе/);
  const rows = await page.$$eval('.cl-row .cl-name', (els) => els.map((e) => e.textContent));
  assert.deepEqual(rows.slice(0, 5), [0, 1, 2, 3, 4].map(name), 'the saved client keeps its place');

  // Elsewhere: client 1 lost, client 2 deleted, a new client added; the open page syncs.
  await page.click('.menu-item[data-view="new"][data-sec="tour"]');
  await page.locator('#view-title', { hasText: 'Интересуются' }).waitFor();
  assert.equal(await menu('new-tour'), String(COUNT));
  await markRows();
  const all = (await api(srv.url, 'GET', '/api/clients', { token })).data.clients;
  const one = all.find((c) => c.name === name(1));
  assert.equal((await api(srv.url, 'PUT', '/api/clients/' + one.id, { token, body: { ...one, status: 'lost' } })).status, 200);
  const two = all.find((c) => c.name === name(2));
  assert.equal((await api(srv.url, 'DELETE', '/api/clients/' + two.id, { token })).status, 200);
  assert.equal((await api(srv.url, 'POST', '/api/clients', { token, body: { name: 'Совсем Новый', status: 'new' } })).status, 200);
  await page.locator('.cl-row', { hasText: 'Совсем Новый' }).waitFor({ timeout: 15000 });
  await page.locator('.cl-row', { hasText: name(2) }).waitFor({ state: 'detached' });
  assert.equal(await page.locator('.cl-row', { hasText: name(1) }).count(), 0);
  assert.deepEqual((await page.$$eval('.cl-row .cl-name', (els) => els.map((e) => e.textContent))).slice(0, 4),
    ['Совсем Новый', name(0), name(3), name(4)]);
  assert.equal(Number(await page.textContent('.cl-count')), COUNT - 1);
  assert.deepEqual([await menu('new-tour'), await menu('lost-tour'), await menu('all-tour')],
    [String(COUNT - 1), '1', String(COUNT)]);
  // The new client and rows that came into the window from below are drawn; the rows of
  // clients no change touched stay (client 3 comes back with the sync of the page's own save).
  const drawnAgain = await redrawn();
  assert.ok(drawnAgain.includes('Совсем Новый'));
  assert.ok(!drawnAgain.some((n) => [0, 4, 5, 6, 7, 8, 9, 10].map(name).includes(n)), drawnAgain.join(', '));
  await shot(page, 'clients-long-list-synced');
  assert.deepEqual(errors, []);
  await close();
});

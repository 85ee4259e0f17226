// The head's duplicate finder on the desktop page against a real `serve`, at 1366×768: the
// groups with what they share, the merge dialog with both cards side by side asking for each
// differing field, and the merged card on the server; an agent has no finder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, shot, api, openSignedIn } from './lib/harness.mjs';

const small = { viewport: { width: 1366, height: 768 } };
let srv;
let headToken;
let agentToken;
let browser;

before(async () => {
  ({ srv, token: headToken } = await serveWithHead());
  const made = await api(srv.url, 'POST', '/api/users', {
    token: headToken, body: { name: 'Анна', password: 'anna123', role: 'agent' },
  });
  assert.equal(made.status, 200, JSON.stringify(made.data));
  const login = { body: { name: 'Анна', password: 'anna123' } };
  agentToken = (await api(srv.url, 'POST', '/api/login', login)).data.token;
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

async function addClient(body) {
  const r = await api(srv.url, 'POST', '/api/clients', { token: headToken, body });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  return r.data.client;
}

async function clients() {
  return (await api(srv.url, 'GET', '/api/clients', { token: headToken })).data.clients;
}

async function openApp(token) {
  const app = await openSignedIn(browser, srv.url, token, small);
  await app.page.waitForFunction(() => frameRemindDay !== '');
  await app.page.evaluate(() =>
    document.querySelectorAll('.rm-dialog .dlg-x').forEach((b) => b.click()));
  return app;
}

test('the finder shows the groups and merges two cards with the fields chosen', async () => {
  const keep = await addClient({ name: 'Шахзод Турсунов', phone: '+998 90 123 45 67',
    notes: 'звонил в мае' });
  const drop = await addClient({ name: 'Tursunov Shaxzod', phone: '+998 93 000 00 00',
    wish: 'Турция', notes: 'просил скидку' });
  await addClient({ name: 'Гульнора Каримова', phone: '+998 91 555 00 11' });
  await addClient({ name: 'Gulnoza Karimova' });

  const { page, errors, close } = await openApp(headToken);
  await page.click('.cl-bar [data-act="dupes"]');
  const group = page.locator('.dpf-group');
  await group.first().waitFor();
  assert.equal(await group.count(), 1, 'Gulnora and Gulnoza are two people');
  assert.match(await group.first().textContent(), /Совпадает: имя/);
  assert.match(await group.first().textContent(), /Шахзод Турсунов.*Tursunov Shaxzod/s);
  await shot(page, 'clients-merge-finder');

  await group.first().locator('[data-act="dpf-merge"]').click();
  const dlg = page.locator('.mg-dialog');
  await dlg.waitFor();
  // Both cards side by side; only the fields both fill differently are asked.
  const asked = await dlg.locator('tr.mg-differs th').allTextContents();
  assert.deepEqual(asked, ['Имя', 'Телефон']);
  assert.match(await dlg.locator('tr', { hasText: 'Что хотел' }).textContent(), /Турция/);
  const box = await dlg.boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 768, 'the dialog fits a 1366×768 screen');
  await dlg.locator('input[name="mg-phone"][value="drop"]').check();
  await shot(page, 'clients-merge-dialog');
  await dlg.locator('.dlg-foot button', { hasText: 'Объединить' }).click();
  await dlg.waitFor({ state: 'detached' });

  // The finder reloads with nothing left, and the list holds the one card.
  await page.locator('.dpf-none', { hasText: 'Дубликатов не найдено' }).waitFor();
  const list = await clients();
  const merged = list.find((c) => c.id === keep.id);
  assert.equal(list.some((c) => c.id === drop.id), false);
  assert.equal(merged.name, 'Шахзод Турсунов');
  assert.equal(merged.phone, '+998 93 000 00 00');
  assert.equal(merged.wish, 'Турция');
  assert.equal(merged.notes, 'звонил в мае\nпросил скидку\nИз карточки «Tursunov Shaxzod»: ' +
    'Имя: Tursunov Shaxzod; Телефон: +998 90 123 45 67');
  assert.equal(await page.locator('.cl-row', { hasText: 'Tursunov Shaxzod' }).count(), 0);
  assert.deepEqual(errors, []);
  await close();
});

test('a card changed meanwhile: the server names what differs and the dialog asks again', async () => {
  const a = await addClient({ name: 'Ёқубов Ўткир' });
  const b = await addClient({ name: 'Yakubov Utkir' });
  const { page, errors, close } = await openApp(headToken);
  await page.click('.cl-bar [data-act="dupes"]');
  const group = page.locator('.dpf-group', { hasText: 'Yakubov Utkir' });
  await group.locator('[data-act="dpf-merge"]').click();
  const dlg = page.locator('.mg-dialog');
  await dlg.waitFor();
  assert.deepEqual(await dlg.locator('tr.mg-differs th').allTextContents(), ['Имя']);
  // Someone gives the dropped card a phone of its own meanwhile; the kept card gets another.
  for (const [c, phone] of [[a, '+998 90 111 11 11'], [b, '+998 90 222 22 22']]) {
    const body = { ...c, phone };
    const r = await api(srv.url, 'PUT', `/api/clients/${c.id}`, { token: headToken, body });
    assert.equal(r.status, 200);
  }
  await dlg.locator('.dlg-foot button', { hasText: 'Объединить' }).click();
  await page.locator('.toast', { hasText: 'Карточки изменились' }).waitFor();
  assert.deepEqual(await dlg.locator('tr.mg-differs th').allTextContents(), ['Имя', 'Телефон']);
  await dlg.locator('.dlg-foot button', { hasText: 'Объединить' }).click();
  await dlg.waitFor({ state: 'detached' });
  const left = (await clients()).filter((c) => c.id === a.id || c.id === b.id);
  assert.deepEqual(left.map((c) => [c.id, c.phone]), [[a.id, '+998 90 111 11 11']]);
  assert.deepEqual(errors, []);
  await close();
});

test('an agent has no finder and the routes refuse them', async () => {
  const { page, close } = await openApp(agentToken);
  assert.equal(await page.locator('.cl-bar [data-act="dupes"]').count(), 0);
  await close();
  const r = await api(srv.url, 'GET', '/api/duplicates', { token: agentToken });
  assert.equal(r.status, 403);
});

// A card saved on an agent computer while its CRM server is down: the page says it was
// saved without a connection, the row shows "⏳ не отправлено", and once the server is back
// the change reaches it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, startServe, startDesktop, launchBrowser, desktop, shot, api } from './lib/harness.mjs';

let srv;
let token;
let agentPc;
let browser;

before(async () => {
  ({ srv, token } = await serveWithHead());
  agentPc = await startDesktop({ edition: 'kalmorin-crm' });
  const r = await api(agentPc.url, 'POST', '/api/local/setup', { body: { mode: 'agent', server: srv.url } });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await agentPc?.close(); await srv?.close(); });

test('an offline save through an agent computer is marked and sent later', async () => {
  const made = await api(srv.url, 'POST', '/api/clients', { token, body: { name: 'Офлайн Клиент', phone: '+998 90 777 66 55' } });
  assert.equal(made.status, 200);
  const context = await browser.newContext(desktop);
  await context.addInitScript((t) => localStorage.setItem('kr-token', t), token);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(agentPc.url + '/');
  await page.locator('.cl-row', { hasText: 'Офлайн Клиент' }).waitFor({ timeout: 20000 });

  await srv.stop();
  await page.locator('.cl-row', { hasText: 'Офлайн Клиент' }).click();
  await page.fill('.cd-dialog [data-k="wish"]', 'Стамбул без связи');
  await page.click('.cd-dialog .dlg-foot button:has-text("Сохранить")');
  await page.locator('.toast', { hasText: '📴 Сохранено без связи — отправится, когда главный компьютер включится' }).waitFor();
  const row = page.locator('.cl-row', { hasText: 'Офлайн Клиент' });
  await row.locator('.cl-pending', { hasText: '⏳ не отправлено' }).waitFor();
  await shot(page, 'clients-list-offline-pending');

  const back = await startServe({ KR_DATA: srv.dir, KR_LISTEN: `127.0.0.1:${srv.port}` });
  srv = back;
  const until = Date.now() + 60000;
  let stored;
  while (Date.now() < until) {
    const r = await api(srv.url, 'GET', '/api/clients', { token });
    stored = r.data.clients.find((c) => c.id === made.data.client.id);
    if (stored && stored.wish === 'Стамбул без связи') break;
    await new Promise((res) => setTimeout(res, 1000));
  }
  assert.equal(stored.wish, 'Стамбул без связи');
  assert.ok(!('pending' in stored), 'the page mark never reaches the server');
  await row.locator('.cl-pending').waitFor({ state: 'detached', timeout: 20000 });
  assert.deepEqual(errors, []);
  await context.close();
});

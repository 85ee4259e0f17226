// Settings and attendance on a main computer (office edition set up as the main computer, in
// this file's own network namespace): saving the plan and the website address, and an
// arrival mark that needs a reason.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFileSync, chmodSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, launchBrowser, desktop, shot, api, tempDir } from './lib/harness.mjs';

let desk;
let token;
let browser;
let page;
let leadPhp;
let tunnelDir;
const leadKeys = [];
const errors = [];

// The website's lead script: answers every request with an empty list and notes the key.
async function startLeadPhp() {
  const server = createServer((req, res) => {
    leadKeys.push(req.headers['x-key']);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ app: 'kalmorin-lead', error: '', leads: [] }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/lead/lead.php`, close: () => new Promise((r) => server.close(r)) };
}

before(async () => {
  leadPhp = await startLeadPhp();
  // A stand-in for the tunnel program: prints a quick-tunnel address and stays up a while.
  tunnelDir = tempDir('kr-tunnel-');
  const tunnel = join(tunnelDir, 'cloudflared-fake');
  writeFileSync(tunnel, '#!/bin/sh\necho "INF |  https://calm-river-test.trycloudflare.com  |"\nexec sleep 60\n');
  chmodSync(tunnel, 0o755);
  desk = await startDesktop({ edition: 'kalmorin-crm-office', env: { KR_CLOUDFLARED: tunnel } });
  const setup = await fetch(desk.url + '/api/local/setup', { method: 'POST', body: JSON.stringify({ mode: 'server' }) });
  assert.equal(setup.status, 200);
  const head = await api(desk.url, 'POST', '/api/setup-admin', { body: { name: 'Директор', password: 'secret1' } });
  assert.equal(head.status, 200, JSON.stringify(head.data));
  token = head.data.token;
  const agent = await api(desk.url, 'POST', '/api/users', { token, body: { name: 'Вера', password: 'pass1', role: 'agent' } });
  assert.equal(agent.status, 200);
  browser = await launchBrowser();
  const ctx = await browser.newContext(desktop);
  await ctx.addInitScript((t) => localStorage.setItem('kr-token', t), token);
  page = await ctx.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(desk.url + '/');
  await page.waitForSelector('#shell:not([hidden])');
  await page.waitForSelector('#splash', { state: 'hidden' });
  // The windows of entering come one after the other (the attendance clock where it is due,
  // then the reminders): each is closed until the page marks them all had their turn.
  for (;;) {
    await page.waitForFunction(() => frameRemindDay !== '' || document.querySelector('#dialogs .dlg'));
    const done = await page.evaluate(() => {
      const open = [...document.querySelectorAll('#dialogs .dlg-x')];
      open.forEach((b) => b.click());
      return frameRemindDay !== '' && !open.length;
    });
    if (done) break;
  }
});

after(async () => {
  await browser?.close();
  await desk?.close();
  await leadPhp?.close();
  if (tunnelDir) rmSync(tunnelDir, { recursive: true, force: true });
});

test('settings save the KPI plan and connect the website address', async () => {
  await page.evaluate(() => openView('settings'));
  await page.locator('[data-panel=conn]').waitFor();
  await page.fill('[name=kpi]', '12');
  await page.fill('[name=share]', '40');
  await page.fill('[name=kpiPct]', '2.5');
  await page.click('[data-act=plansave]');
  await page.locator('.toast', { hasText: 'План сохранён' }).waitFor();
  const clients = await api(desk.url, 'GET', '/api/clients', { token });
  assert.deepEqual([clients.data.kpi, clients.data.share, clients.data.kpiPct], [12, 40, 2.5]);

  const site = (await api(desk.url, 'GET', '/api/local/site')).data;
  assert.equal(await page.inputValue('[name=siteKey]'), site.key);
  await page.fill('[name=siteUrl]', leadPhp.url);
  await page.click('[data-act=siteon]');
  await page.locator('[data-status=site]', { hasText: 'Проверяю новые заявки каждые 2 минуты' }).waitFor();
  const after = (await api(desk.url, 'GET', '/api/local/site')).data;
  assert.equal(after.url, leadPhp.url);
  assert.equal(after.connected, true);
  assert.ok(leadKeys.includes(site.key));

  await page.fill('[name=kpi]', '0');
  await page.click('[data-act=plansave]');
  await page.locator('[data-panel=plan] .field-err', { hasText: 'План должен быть от 1 до 1000 туров' }).waitFor();
  await page.evaluate(() => document.getElementById('main').scrollTo(0, 0));
  await shot(page, 'manage-settings-main');
});

test('switching internet access on shows the tunnel working at its address', async () => {
  await page.evaluate(() => openView('settings'));
  await page.check('[name=tunnel]');
  const state = page.locator('[data-status=tunnel]');
  await state.locator('.mg-tun.t-on', { hasText: 'Туннель работает' }).waitFor({ timeout: 15000 });
  assert.match(await state.textContent(), /Адрес: https:\/\/calm-river-test\.trycloudflare\.com/);
  assert.equal((await api(desk.url, 'GET', '/api/local/online')).data.tunnel, true);
  await page.locator('[data-panel=online]').scrollIntoViewIfNeeded();
  await shot(page, 'manage-settings-tunnel');
  await page.uncheck('[name=tunnel]');
  await state.locator('.mg-tun').waitFor({ state: 'detached' });
  assert.equal((await api(desk.url, 'GET', '/api/local/online')).data.tunnel, false);
});

test('a late arrival asks for a reason of at least three characters before it is marked', async () => {
  const settings = { start: '00:00', end: '23:59', off: [], grace: 0, lateFine: 100000, lateCur: 'сум', absFine: 50, absCur: '$' };
  assert.equal((await api(desk.url, 'PUT', '/api/att/settings', { token, body: settings })).status, 200);
  // The page's one request routine keeps the refusal's status and numbers on its error.
  const refused = await page.evaluate(() => api('POST', '/api/att/in', { reason: '' }).then(() => null,
    (e) => ({ message: e.message, status: e.status, data: e.data })));
  assert.equal(refused.status, 409);
  assert.equal(refused.data.error, 'need_reason');
  assert.ok(refused.data.lateMin > 0 && refused.data.fine > 0 && refused.data.cur === 'сум', JSON.stringify(refused.data));
  await page.evaluate(() => openView('att'));
  await page.click('[data-act=clock]');
  await page.locator('.dlg .btn.primary', { hasText: 'Пришёл на работу' }).click();
  const ask = page.locator('.dlg', { hasText: 'Укажите причину' });
  await ask.waitFor();
  assert.match(await ask.textContent(), /Вы опаздываете на \d+ мин\. Штраф: [\d\u00a0]+ сум\./);
  await ask.locator('[name=reason]').fill('ок');
  await ask.locator('.btn.primary').click();
  await ask.locator('.field-err', { hasText: 'Напишите причину' }).waitFor();
  assert.equal((await api(desk.url, 'GET', '/api/att/me', { token })).data.today.in, undefined);
  await shot(page, 'manage-att-reason');
  await ask.locator('[name=reason]').fill('Пробки на дороге');
  await ask.locator('.btn.primary').click();
  const done = page.locator('.toast', { hasText: '✅ Приход отмечен:' });
  await done.waitFor();
  assert.match(await done.textContent(), /^✅ Приход отмечен: \d\d:\d\d$/);
  const me = (await api(desk.url, 'GET', '/api/att/me', { token })).data;
  assert.ok(me.today.in > 0);
  assert.equal(me.today.inReason, 'Пробки на дороге');
  await page.locator('.mg-att-name', { hasText: 'Вера' }).waitFor();
  await shot(page, 'manage-att');
  assert.deepEqual(errors, []);
});

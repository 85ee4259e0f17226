// The desktop page with a large client list: time from opening the page to the first rows,
// a search typed into the list, a filter chip pressed, and the client card opened.
// Run: node bench/web/client_list.mjs [clients] (default 10000), with KR_BIN_DIR naming the
// build folder (default build/release); the page is driven in headless Chromium.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServe, launchBrowser, desktop, api, tempDir, binDir } from '../../tests/web/lib/harness.mjs';
import { spawnSync } from 'node:child_process';

const count = Number(process.argv[2] || 10000);
const names = ['Мария', 'Иван', 'Ольга', 'Сергей', 'Анна', 'Бахтиёр', 'Дильноза', 'Тимур'];
const families = ['Соколова', 'Петров', 'Ким', 'Алиев', 'Юсупова', 'Каримов'];
const statuses = ['new', 'interested', 'remind', 'bought', 'lost'];
const sources = ['Instagram', 'Telegram', 'Звонок', 'Сайт', 'Офис'];
const day = 86400000;
const now = Date.now();

function client(i) {
  const created = now - (i % 400) * day;
  const c = {
    id: 'b' + String(i).padStart(11, '0'),
    name: `${names[i % names.length]} ${families[i % families.length]} ${i}`,
    phone: '+998 90 ' + String(1000000 + i).slice(-7),
    status: statuses[i % statuses.length],
    source: sources[i % sources.length],
    wish: i % 3 ? 'Турция, июль #море' : 'Дубай #горящие',
    kind: i % 4 === 0 ? 'visa' : 'tour',
    created, createdBy: 'Директор', updated: created,
  };
  if (c.status === 'bought') Object.assign(c, { price: '1 200 $', basePrice: '1000', buyDate: new Date(created).toISOString().slice(0, 10), agent: 'Директор' });
  if (c.status === 'remind') c.remind = new Date(now + ((i % 7) - 3) * day).toISOString().slice(0, 10);
  return c;
}

async function timed(label, fn) {
  const t = performance.now();
  await fn();
  const ms = performance.now() - t;
  console.log(`${label.padEnd(44)} ${ms.toFixed(0).padStart(6)} ms`);
  return ms;
}

const dir = tempDir('kr-bench-');
writeFileSync(join(dir, 'Лавента - данные.json'), JSON.stringify(Array.from({ length: count }, (_, i) => client(i))));
const admin = spawnSync(join(binDir, 'kalmorin-crm'), ['admin', 'Директор', 'secret1'], { env: { ...process.env, KR_DATA: dir, KR_ADMIN_PASS: '' } });
if (admin.status !== 0) throw new Error('admin: ' + admin.stderr);
const srv = await startServe({ KR_DATA: dir });
const { data } = await api(srv.url, 'POST', '/api/login', { body: { name: 'Директор', password: 'secret1' } });
const browser = await launchBrowser();
const context = await browser.newContext(desktop);
await context.addInitScript((t) => localStorage.setItem('kr-token', t), data.token);
const page = await context.newPage();
console.log(`desktop page, ${count} clients`);
await timed('open the page → first rows drawn', async () => {
  await page.goto(srv.url + '/app?full=1');
  await page.locator('.cl-row').first().waitFor({ timeout: 60000 });
});
await page.waitForSelector('#splash', { state: 'hidden' });
// Today's reminders open by themselves about two seconds after entering: close them first.
await page.waitForTimeout(3000);
for (let i = 0; i < 3 && await page.locator('#dialogs .dlg').count(); i++) await page.keyboard.press('Escape');
await page.locator('#dialogs .dlg').first().waitFor({ state: 'detached', timeout: 5000 }).catch(() => {});
const rows = (sel) => page.locator(sel).count();
await timed('search "Ким 12" → rows redrawn', async () => {
  await page.fill('.cl-search', 'Ким 12');
  await page.waitForFunction(() => [...document.querySelectorAll('.cl-row')].every((r) => r.textContent.includes('Ким')));
});
await page.fill('.cl-search', '');
await page.waitForTimeout(400);
await timed('press the "Instagram" chip (counts redrawn)', async () => {
  const before = await page.locator('.cl-sum').textContent();
  await page.click('.cl-chip[data-group=source][data-key=instagram], .cl-chip:has-text("Instagram")');
  await page.waitForFunction((b) => document.querySelector('.cl-sum').textContent !== b, before);
});
await timed('open the first client card', async () => {
  await page.locator('.cl-row').first().click();
  await page.locator('.dlg').first().waitFor();
});
const heap = await page.evaluate(() => performance.memory ? performance.memory.usedJSHeapSize : 0);
console.log(`${'page JS heap after these steps'.padEnd(44)} ${(heap / 1048576).toFixed(1).padStart(6)} MiB`);
console.log(`rows in the document: ${await rows('.cl-row')}`);
await browser.close();
await srv.close();

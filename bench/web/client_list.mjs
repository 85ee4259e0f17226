// The desktop page with a large client list: time from opening the page to the first rows,
// a search typed into the list, a filter chip pressed, and the client card opened.
// Run: node bench/web/client_list.mjs [clients] (default 10000), with KR_BIN_DIR naming the
// build folder (default build/release); the page is driven in headless Chromium.
import { launchBrowser, desktop } from '../../tests/web/lib/harness.mjs';
import { agencyWith } from './clients_fixture.mjs';

const count = Number(process.argv[2] || 10000);

async function timed(label, fn) {
  const t = performance.now();
  await fn();
  const ms = performance.now() - t;
  console.log(`${label.padEnd(44)} ${ms.toFixed(0).padStart(6)} ms`);
  return ms;
}

const { srv, token } = await agencyWith(count);
const browser = await launchBrowser();
const context = await browser.newContext(desktop);
await context.addInitScript((t) => localStorage.setItem('kr-token', t), token);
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

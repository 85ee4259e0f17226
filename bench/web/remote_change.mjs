// What one change made elsewhere costs an open desktop page with a large client list: the bytes
// its sync downloads and the time from asking to the list redrawn, first as a page that fetches
// the whole list (what every page did before change lists), then with GET /api/clients?since=.
// Run: node bench/web/remote_change.mjs [clients] (default 10000), with KR_BIN_DIR naming the
// build folder (default build/release); the page is driven in headless Chromium.
import { launchBrowser, desktop, api } from '../../tests/web/lib/harness.mjs';
import { agencyWith } from './clients_fixture.mjs';

const count = Number(process.argv[2] || 10000);
const rounds = 5;
const { srv, token } = await agencyWith(count);
const browser = await launchBrowser();
const context = await browser.newContext(desktop);
await context.addInitScript((t) => localStorage.setItem('kr-token', t), token);
const page = await context.newPage();
await page.goto(srv.url + '/app?full=1');
await page.locator('.cl-row').first().waitFor({ timeout: 60000 });
await page.waitForTimeout(3000);
for (let i = 0; i < 3 && await page.locator('#dialogs .dlg').count(); i++) await page.keyboard.press('Escape');

// Bytes of every API reply the page receives (headers and body as sent, before decoding).
let bytes = 0;
page.on('requestfinished', async (req) => {
  if (!req.url().includes('/api/')) return;
  const sizes = await req.sizes().catch(() => null);
  if (sizes) bytes += sizes.responseBodySize + sizes.responseHeadersSize;
});

// One change as a colleague's: a note on one client.
async function remoteChange(n) {
  const list = await api(srv.url, 'GET', '/api/clients', { token });
  const c = list.data.clients[(n * 997) % list.data.clients.length];
  const r = await api(srv.url, 'PUT', '/api/clients/' + c.id, { token, body: { ...c, notes: 'перезвонить ' + n } });
  if (r.status !== 200) throw new Error('PUT ' + r.status);
}

console.log(`desktop page, ${count} clients, one change made elsewhere (median of ${rounds})`);
for (const [label, whole] of [['whole list (before)', true], ['changes only (after)', false]]) {
  const ms = [];
  const kb = [];
  for (let n = 0; n < rounds; n++) {
    await remoteChange(n + (whole ? 0 : rounds));
    await page.waitForTimeout(200);
    bytes = 0;
    // The page's own sync step, run at once instead of waiting for its five-second poll.
    ms.push(await page.evaluate(async (w) => {
      if (w) rev = 0;
      const t = performance.now();
      await reloadClients();
      return performance.now() - t;
    }, whole));
    await page.waitForTimeout(300);
    kb.push(bytes / 1024);
  }
  const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(`${label.padEnd(24)} ${median(kb).toFixed(1).padStart(9)} KiB ${median(ms).toFixed(0).padStart(6)} ms`);
}
await browser.close();
await srv.close();

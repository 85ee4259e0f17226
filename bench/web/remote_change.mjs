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

// Bytes of every API reply the page receives: on the wire (headers and the body as sent,
// gzip where the server compresses) and as JSON the page parses. Counted after each timed
// step, so that reading the replies does not slow the step down.
let finished = [];
page.on('requestfinished', (req) => { if (req.url().includes('/api/')) finished.push(req); });
async function replyBytes() {
  let wire = 0;
  let text = 0;
  for (const req of finished.splice(0)) {
    const sizes = await req.sizes().catch(() => null);
    if (sizes) wire += sizes.responseBodySize + sizes.responseHeadersSize;
    const body = await (await req.response())?.body().catch(() => null);
    if (body) text += body.length;
  }
  return [wire / 1024, text / 1024];
}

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
  const wireKb = [];
  const textKb = [];
  for (let n = 0; n < rounds; n++) {
    await remoteChange(n + (whole ? 0 : rounds));
    await page.waitForTimeout(200);
    finished = [];
    // The page's own sync step, run at once instead of waiting for its five-second poll.
    ms.push(await page.evaluate(async (w) => {
      if (w) rev = 0;
      const t = performance.now();
      await reloadClients();
      return performance.now() - t;
    }, whole));
    await page.waitForTimeout(300);
    const [w, t] = await replyBytes();
    wireKb.push(w);
    textKb.push(t);
  }
  const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(`${label.padEnd(24)} wire ${median(wireKb).toFixed(1).padStart(8)} KiB  JSON ${median(textKb).toFixed(1).padStart(8)} KiB  ${median(ms).toFixed(0).padStart(5)} ms`);
}
await browser.close();
await srv.close();

// The desktop page with a large client list, step by step as an agent uses it: opening the page
// to the first rows, switching views, a search, a filter chip, opening and saving a card,
// scrolling far down and, where the page still has it, "Показать ещё".
// Each step is timed inside the page from the action to the frame that shows its result, and
// the longest task the page ran meanwhile (the freeze an agent feels) is printed beside it.
// Run: node bench/web/client_list.mjs [clients ...] (default 10000 50000), with KR_BIN_DIR
// naming the build folder (default build/release) and KR_WEB_DIR, when set, the assembled
// pages to serve; the page is driven in headless Chromium.
import { launchBrowser, desktop } from '../../tests/web/lib/harness.mjs';
import { agencyWith } from './clients_fixture.mjs';

const counts = process.argv.slice(2).map(Number).filter((n) => n > 0);

function print(label, ms, freeze) {
  const f = freeze === undefined ? '' : `   longest task ${freeze.toFixed(0).padStart(5)} ms`;
  console.log(`  ${label.padEnd(46)} ${ms.toFixed(0).padStart(6)} ms${f}`);
}

// Runs `act` in the page, then waits frame by frame until `done` holds and one more frame has
// been drawn. Both are function bodies taking `arg`.
async function step(page, label, act, done, arg) {
  const r = await page.evaluate(async ({ act, done, arg }) => {
    const run = new Function('arg', act);
    const ok = new Function('arg', done);
    const tasks = [];
    const obs = new PerformanceObserver((l) => l.getEntries().forEach((e) => tasks.push(e.duration)));
    obs.observe({ type: 'longtask' });
    const frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
    // The action runs as a task of its own, as an event would, so that its length is reported.
    const t0 = performance.now();
    await new Promise((res, rej) => setTimeout(() => Promise.resolve().then(() => run(arg)).then(res, rej), 0));
    while (!ok(arg)) {
      if (performance.now() - t0 > 120000) throw new Error('the step never finished');
      await frame();
    }
    await frame();
    const ms = performance.now() - t0;
    await new Promise((res) => setTimeout(res, 100)); // long tasks are reported a little later
    obs.disconnect();
    return { ms, freeze: Math.max(0, ...tasks) };
  }, { act, done, arg });
  print(label, r.ms, r.freeze);
  return r;
}

const rowAtMiddle = `const el = document.elementFromPoint(innerWidth / 2 + 124, innerHeight / 2);
  return !!(el && el.closest('.cl-row'));`;

async function closeDialogs(page) {
  for (let i = 0; i < 5 && await page.locator('#dialogs .dlg').count(); i++) {
    await page.evaluate(() => document.querySelectorAll('#dialogs .dlg-x').forEach((b) => b.click()));
    await page.waitForTimeout(300);
  }
}

async function run(count) {
  const { srv, token } = await agencyWith(count);
  const browser = await launchBrowser();
  const context = await browser.newContext(desktop);
  await context.addInitScript((t) => localStorage.setItem('kr-token', t), token);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  console.log(`desktop page, ${count} clients`);
  const t = performance.now();
  await page.goto(srv.url + '/app?full=1');
  await page.locator('.cl-row').first().waitFor({ timeout: 120000 });
  print('open the page → first rows drawn', performance.now() - t);
  await page.waitForSelector('#splash', { state: 'hidden' });
  // Today's reminders open by themselves about two seconds after entering: close them first.
  await page.waitForTimeout(3500);
  await closeDialogs(page);

  const menu = (view) => `document.querySelector('.menu-item[data-view="${view}"][data-sec="tour"]').click();`;
  const titled = (text) => `return document.getElementById('view-title').textContent === ${JSON.stringify(text)} &&
    !!document.querySelector('#main .cl-row');`;
  await step(page, 'switch to "Интересуются"', menu('new'), titled('Интересуются'));
  await step(page, 'switch to "Все клиенты"', menu('all'), titled('Все клиенты'));

  const typed = `const s = document.querySelector('.cl-search'); s.value = arg; s.dispatchEvent(new Event('input', { bubbles: true }));`;
  await step(page, 'search "Ким 12" (with the 150 ms typing pause)', typed,
    `const rows = [...document.querySelectorAll('.cl-row')];
     return rows.length > 0 && rows.every((r) => r.textContent.includes('Ким'));`, 'Ким 12');
  await step(page, 'search cleared', typed,
    `return [...document.querySelectorAll('.cl-row')].some((r) => !r.textContent.includes('Ким'));`, '');

  await step(page, 'open the filter panel (chip counts)', `document.querySelector('.cl-ftoggle').click();`,
    `return !!document.querySelector('.cl-chip[data-group="source"][data-key="ig"]');`);
  const sum = await page.locator('.cl-sum').textContent();
  await step(page, 'press the "Instagram" chip', `document.querySelector('.cl-chip[data-group="source"][data-key="ig"]').click();`,
    `return document.querySelector('.cl-sum').textContent !== arg;`, sum);
  const sum2 = await page.locator('.cl-sum').textContent();
  await step(page, 'release the chip', `document.querySelector('.cl-chip[data-group="source"][data-key="ig"]').click();`,
    `return document.querySelector('.cl-sum').textContent !== arg;`, sum2);
  await page.evaluate(() => document.querySelector('.cl-ftoggle').click());

  await step(page, 'open the first client card', `document.querySelector('.cl-row').click();`,
    `return !!document.querySelector('.cd-dialog [data-k="wish"]');`);
  const id = await page.evaluate(() => document.querySelector('.cl-row').dataset.id);
  await step(page, 'save the card (one field changed)',
    `const w = document.querySelector('.cd-dialog [data-k="wish"]');
     w.value = arg.wish; w.dispatchEvent(new Event('input', { bubbles: true }));
     [...document.querySelectorAll('.cd-dialog .dlg-foot button')].find((b) => b.textContent.includes('Сохранить')).click();`,
    `const row = document.querySelector('.cl-row[data-id="' + arg.id + '"]');
     return !document.querySelector('.cd-dialog') && !!row && row.textContent.includes(arg.wish);`,
    { id, wish: 'Мальдивы, август #море' });
  await page.waitForTimeout(500);

  await step(page, 'scroll far down (90% of the page)',
    'scrollTo(0, document.documentElement.scrollHeight * 0.9);', rowAtMiddle);
  const far = await page.evaluate(() => {
    const row = document.elementFromPoint(innerWidth / 2 + 124, innerHeight / 2)?.closest('.cl-row');
    const rows = [...document.querySelectorAll('.cl-row')];
    return row ? Number(row.getAttribute('aria-posinset')) || rows.indexOf(row) + 1 : 0;
  });
  console.log(`  ${'row at the middle of the window'.padEnd(46)} ${String(far).padStart(6)}`);
  if (await page.locator('[data-act="more"]').count()) {
    await step(page, '"Показать ещё"', `arg.n = document.querySelectorAll('.cl-row').length;
      document.querySelector('[data-act="more"]').click();`,
    'return document.querySelectorAll(\'.cl-row\').length > arg.n;', {});
  } else {
    console.log(`  ${'"Показать ещё"'.padEnd(46)}   none`);
  }
  const heap = await page.evaluate(() => (performance.memory ? performance.memory.usedJSHeapSize : 0));
  console.log(`  ${'page JS heap after these steps'.padEnd(46)} ${(heap / 1048576).toFixed(1).padStart(6)} MiB`);
  console.log(`  ${'rows in the document'.padEnd(46)} ${String(await page.locator('.cl-row').count()).padStart(6)}`);
  if (errors.length) console.log('  page errors: ' + errors.join('; '));
  await browser.close();
  await srv.close();
}

for (const count of counts.length ? counts : [10000, 50000]) await run(count);

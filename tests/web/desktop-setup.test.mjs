// The office edition's desktop runs in this test's own network namespace: the first run
// becomes the main computer and creates the first head; a second computer finds it on an
// office network (a virtual cable in this namespace), connects as an agent and signs in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, launchBrowser, desktop, shot } from './lib/harness.mjs';

const settingsFile = 'Лавента - настройки.json';
let main;
let agent;
let browser;

before(async () => {
  // An office network: broadcasts to 10.9.0.255 reach the main computer's discovery port.
  const ip = (...args) => execFileSync('ip', args);
  ip('link', 'add', 'v0', 'type', 'veth', 'peer', 'name', 'v1');
  ip('addr', 'add', '10.9.0.1/24', 'brd', '+', 'dev', 'v0');
  ip('link', 'set', 'v0', 'up');
  ip('link', 'set', 'v1', 'up');
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await agent?.close();
  await main?.close();
});

function settings(run) {
  const file = join(run.dir, settingsFile);
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
}

async function newPage() {
  const page = await browser.newPage(desktop);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const webHeaders = [];
  page.on('request', (r) => { if (r.headers()['x-kr-web']) webHeaders.push(r.url()); });
  return { page, errors, webHeaders };
}

// Waits until the main computer's CRM server answers on the office network.
async function crmAnswers(base) {
  for (let i = 0; i < 150; i++) {
    try {
      if ((await fetch(base + '/api/status')).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${base} does not answer`);
}

const preTitle = '#pre:not([hidden]) #pre-body h2';
const shell = '#shell:not([hidden])';

test('first run: the main computer is set up and its first head signs in', async () => {
  main = await startDesktop();
  const { page, errors, webHeaders } = await newPage();
  // As on a Windows main computer whose firewall still blocks the agents.
  await page.route('**/api/local/info', async (route) => {
    const info = await (await route.fetch()).json();
    if (info.mode === 'server') info.firewall = false;
    await route.fulfill({ json: info });
  });
  await page.goto(main.url + '/');
  await page.waitForSelector(preTitle);
  assert.equal(await page.textContent(preTitle), 'Первый запуск');
  await page.waitForSelector('#splash', { state: 'hidden' });
  await shot(page, 'desktop-first-run');

  await page.click('[data-act=server]');
  await page.waitForSelector(preTitle + ':text-is("Создание руководителя")');
  assert.equal(settings(main).mode, 'server');
  await shot(page, 'desktop-create-head');

  const attempts = [
    { password: 'abc', repeat: 'abc', error: 'Пароль должен быть не короче 4 символов' },
    { password: 'secret1', repeat: 'secret2', error: 'Пароли не совпадают' },
  ];
  await page.fill('[name=name]', 'Директор');
  for (const a of attempts) {
    await page.fill('[name=password]', a.password);
    await page.fill('[name=repeat]', a.repeat);
    await page.click('#pre-body button[type=submit]');
    await page.waitForSelector(`.pre-err:text-is("${a.error}")`);
  }
  await page.fill('[name=repeat]', 'secret1');
  await page.click('#pre-body button[type=submit]');
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('.su-name'), 'Директор');
  assert.equal(await page.textContent('.su-role'), 'Руководитель');
  for (const key of ['staff', 'settings', 'log', 'fin', 'att', 'report']) {
    assert.ok(await page.isVisible(`.menu-item[data-view=${key}]`), key);
  }
  await page.waitForSelector('.dlg h2:text-is("Агенты не могут подключиться")');
  await shot(page, 'desktop-main-head');
  const fixed = page.waitForRequest((r) => r.url().endsWith('/api/local/firewall') && r.method() === 'POST');
  await page.click('.dlg button:text-is("Исправить")');
  await fixed;
  await page.waitForSelector('.toast:text-is("Доступ для агентов открыт")');
  assert.deepEqual(webHeaders, [], 'no X-KR-Web in the app window');
  assert.deepEqual(errors, []);
  await page.close();
});

test('an agent computer finds the main computer, connects and signs in', async () => {
  agent = await startDesktop();
  const { page, errors, webHeaders } = await newPage();
  await page.goto(agent.url + '/');
  await page.click('[data-act=agent]');
  await page.waitForSelector(preTitle + ':text-is("Подключение к главному компьютеру")');
  const found = page.locator('.found-item[data-server="10.9.0.1:47816"]');
  await found.waitFor({ timeout: 15000 });
  await shot(page, 'desktop-connect-found');

  // An address where no CRM answers: the checklist names it.
  await page.fill('[name=server]', '127.0.0.1:9');
  await page.click('#pre-body button[type=submit]');
  await page.waitForSelector('[data-check] ol li');
  assert.match(await page.textContent('[data-check]'), /Не удалось подключиться к\s+127\.0\.0\.1:9/);
  assert.equal(await page.locator('[data-check] li').count(), 3);
  assert.equal(settings(agent).mode ?? '', '', 'a failed test changes nothing');
  await shot(page, 'desktop-connect-failed');

  await found.click();
  await page.waitForSelector(preTitle + ':text-is("Вход")');
  assert.deepEqual({ mode: settings(agent).mode, server: settings(agent).server },
    { mode: 'agent', server: '10.9.0.1:47816' });
  assert.ok(await page.isVisible('[data-act=server]:text-is("Сменить сервер")'));
  await page.selectOption('[name=name]', 'Директор');
  await page.fill('[name=password]', 'secret1');
  await page.click('#pre-body button[type=submit]');
  await page.waitForSelector(shell);
  assert.equal(await page.textContent('.su-name'), 'Директор');
  assert.deepEqual(webHeaders, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// An agent computer that has never reached its main computer holds no offline copy, so
// nothing can be shown without the connection. (One that has, starts from its copy.)
test('an agent whose main computer is gone shows the offline screen until it is back', async () => {
  await main.stop();
  const fresh = await startDesktop();
  const setup = await fetch(fresh.url + '/api/local/setup', {
    method: 'POST', body: JSON.stringify({ mode: 'agent', server: '10.9.0.1:47816' }),
  });
  assert.equal(setup.status, 200);
  const { page, errors } = await newPage();
  await page.goto(fresh.url + '/');
  await page.waitForSelector(preTitle + ':text-is("Нет связи с сервером")');
  assert.match(await page.textContent('#pre-body'), /10\.9\.0\.1:47816/);
  assert.ok(await page.isVisible('[data-act=server]:text-is("Сменить сервер")'));
  await page.waitForSelector('#splash', { state: 'hidden' });
  await shot(page, 'desktop-agent-offline');

  await main.restart();
  await crmAnswers('http://10.9.0.1:47816');
  await page.click('[data-act=retry]');
  await page.waitForSelector(preTitle + ':text-is("Вход")');
  assert.deepEqual(errors, []);
  await page.close();
  await fresh.close();
});

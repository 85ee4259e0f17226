// The Windows programs under Wine, against the same black-box checks as the Linux build:
// the cloud server's routes, the office program set up as the main computer with a data
// folder under a Cyrillic user name, and an agent computer working through a Linux server
// and then from its offline copy. Run by tests/windows/run-in-netns: one network namespace
// and one Wine prefix for the file, so the wineserver opens its sockets in that namespace.
//
// Environment: KR_WIN_DIR — the Windows build (kalmorin-crm.exe, kalmorin-crm-office.exe);
// KR_BIN_DIR — the Linux build, for the server the programs are compared with; KR_SHOTS_DIR —
// where the screenshot of the tray goes (default <KR_WIN_DIR>/wine-shots).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import {
  api, freePort, quietEnv, serveWithHead, tempDir, waitForPort,
} from '../web/lib/harness.mjs';
import { grabScreen, pixel, writePng } from './screen.mjs';

const winDir = process.env.KR_WIN_DIR;
const wine = existsSync('/usr/bin/wine64') ? '/usr/bin/wine64' : '/usr/lib/wine/wine64';
const wineserver = existsSync('/usr/bin/wineserver') ? '/usr/bin/wineserver' : '/usr/lib/wine/wineserver';
const prefix = tempDir('kr-wine-');
const wineEnv = { WINEPREFIX: prefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=' };
after(() => {
  spawnSync(wineserver, ['-k'], { env: { ...process.env, ...wineEnv } });
  rmSync(prefix, { recursive: true, force: true });
});

// A Linux path as the Windows program sees it (Wine's Z: drive is the root folder).
const winPath = (p) => 'Z:' + p.replaceAll('/', '\\');

function startWine(exe, args, env = {}) {
  const child = spawn(wine, [exe, ...args], {
    env: { ...process.env, ...quietEnv, ...wineEnv, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await exited;
    },
  };
}

async function runWine(exe, args, env) {
  const p = startWine(exe, args, env);
  return { code: await p.exited, output: p.output() };
}

// `kalmorin-crm.exe serve` with its first head, made by the `admin` command as on Linux.
async function winServeWithHead(name, password) {
  const dir = tempDir('kr-wserve-');
  const exe = join(winDir, 'kalmorin-crm.exe');
  const made = await runWine(exe, ['admin', name, password], { KR_DATA: winPath(dir), KR_ADMIN_PASS: '' });
  assert.equal(made.code, 0, made.output);
  const port = await freePort();
  const proc = startWine(exe, ['serve'], { KR_DATA: winPath(dir), KR_LISTEN: `127.0.0.1:${port}` });
  await waitForPort(port, 60);
  const url = `http://127.0.0.1:${port}`;
  const r = await api(url, 'POST', '/api/login', { body: { name, password } });
  assert.equal(r.status, 200, JSON.stringify(r.data));
  return { proc, dir, url, token: r.data.token };
}

// One short session of calls: the statuses, the error texts and what the client looks like
// afterwards, with the values that differ by nature (ids, times, tokens) left out.
async function session(url, token) {
  const seen = [];
  const note = (what, r, keep = (d) => d) => seen.push([what, r.status, keep(r.data)]);
  note('status', await api(url, 'GET', '/api/status'), (d) => ({ app: d.app, version: d.version, needAdmin: d.needAdmin }));
  note('wrong password', await api(url, 'POST', '/api/login', { body: { name: 'Директор', password: 'nope' } }));
  note('no session', await api(url, 'GET', '/api/clients'));
  const made = await api(url, 'POST', '/api/clients', {
    token, body: { name: 'Зафар Каримов', phone: '+998 90 123 45 67', notes: 'Анталья, 2 взрослых' },
  });
  note('add', made, (d) => ({ name: d.client.name, phone: d.client.phone, notes: d.client.notes }));
  const id = made.data.client.id;
  note('empty name', await api(url, 'POST', '/api/clients', { token, body: { name: '' } }));
  const ver = made.data.client.ver;
  note('change', await api(url, 'PUT', `/api/clients/${id}`, {
    token, body: { ...made.data.client, status: 'thinking', notes: 'Анталья, 2 взрослых, 1 ребёнок' },
  }), (d) => ({ status: d.client?.status, notes: d.client?.notes }));
  note('stale change', await api(url, 'PUT', `/api/clients/${id}`, {
    token, body: { ...made.data.client, ver, notes: 'Египет' },
  }), (d) => ({ error: d.error, conflicts: d.conflicts }));
  note('list', await api(url, 'GET', '/api/clients', { token }), (d) => d.clients.map((c) => [c.name, c.status, c.notes]));
  note('bad since', await api(url, 'GET', '/api/clients?since=abc', { token }));
  note('unknown route', await api(url, 'GET', '/api/no-such-route', { token }), () => null);
  return seen;
}

test('kalmorin-crm.exe serve answers a session exactly as the Linux server does', async () => {
  const win = await winServeWithHead('Директор', 'secret1');
  const { srv: linux, token } = await serveWithHead({}, 'Директор', 'secret1');
  try {
    const onWindows = await session(win.url, win.token);
    const onLinux = await session(linux.url, token);
    assert.deepEqual(onWindows, onLinux);
    // The data file has its Cyrillic name on disk and holds the client.
    const data = readFileSync(join(win.dir, 'Лавента - данные.json'), 'utf8');
    assert.match(data, /Зафар Каримов/);
    assert.ok(existsSync(join(win.dir, 'Резервные копии')));
  } finally {
    await win.proc.stop();
    await linux.close();
    rmSync(win.dir, { recursive: true, force: true });
  }
});

test('the office program in a Cyrillic user folder becomes the main computer and keeps its clients', async () => {
  const home = tempDir('kr-whome-');
  // The program lives, and keeps its data, in a folder under a Cyrillic user name.
  const folder = join(home, 'Пользователи', 'Гульнара', 'CRM Kalmorin');
  mkdirSync(folder, { recursive: true });
  const exe = join(folder, 'kalmorin-crm-office.exe');
  copyFileSync(join(winDir, 'kalmorin-crm-office.exe'), exe);
  const port = await freePort();
  const env = { KR_PORT: String(port), APPDATA: winPath(join(home, 'AppData')) };
  let desk = startWine(exe, ['--background'], env);
  try {
    await waitForPort(port, 60);
    const local = `http://127.0.0.1:${port}`;
    const setup = await api(local, 'POST', '/api/local/setup', { body: { mode: 'server', server: '' } });
    assert.equal(setup.status, 200, JSON.stringify(setup.data));
    await waitForPort(47816, 30);
    const head = await api(local, 'POST', '/api/setup-admin', { body: { name: 'Гульнара', password: 'secret1' } });
    assert.equal(head.status, 200, JSON.stringify(head.data));
    const token = head.data.token;
    const added = await api(local, 'POST', '/api/clients', { token, body: { name: 'Шахзод Турсунов', phone: '+998 97 700 80 90' } });
    assert.equal(added.status, 200, JSON.stringify(added.data));
    // The office network reaches the same server on the fixed port.
    const lan = await api('http://127.0.0.1:47816', 'GET', '/api/clients', { token });
    assert.deepEqual(lan.data.clients.map((c) => c.name), ['Шахзод Турсунов']);

    await desk.stop();
    // The clients file is a JSON array of the clients.
    const data = JSON.parse(readFileSync(join(folder, 'Лавента - данные.json'), 'utf8'));
    assert.deepEqual(data.map((c) => c.name), ['Шахзод Турсунов']);

    desk = startWine(exe, ['--background'], env);
    await waitForPort(port, 60);
    await waitForPort(47816, 30);
    const back = await api(local, 'GET', '/api/clients', { token });
    assert.equal(back.status, 200, JSON.stringify(back.data));
    assert.deepEqual(back.data.clients.map((c) => [c.name, c.phone]), [['Шахзод Турсунов', '+998 97 700 80 90']]);
  } finally {
    await desk.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('an agent computer works through a Linux server, then from its offline copy', async () => {
  const { srv, token: headToken } = await serveWithHead({}, 'Руководитель', '1234');
  const home = tempDir('kr-wagent-');
  const exe = join(home, 'kalmorin-crm.exe');
  copyFileSync(join(winDir, 'kalmorin-crm.exe'), exe);
  const port = await freePort();
  const agent = startWine(exe, ['--background'], { KR_PORT: String(port), APPDATA: winPath(join(home, 'AppData')) });
  try {
    await waitForPort(port, 60);
    const local = `http://127.0.0.1:${port}`;
    const setup = await api(local, 'POST', '/api/local/setup', { body: { mode: 'agent', server: `127.0.0.1:${srv.port}` } });
    assert.equal(setup.status, 200, JSON.stringify(setup.data));
    const made = await api(srv.url, 'POST', '/api/clients', { token: headToken, body: { name: 'Азиз Рахимов', phone: '+998901234567' } });
    assert.equal(made.status, 200);

    const login = await api(local, 'POST', '/api/login', { body: { name: 'Руководитель', password: '1234' } });
    assert.equal(login.status, 200, JSON.stringify(login.data));
    const token = login.data.token;
    const online = await api(local, 'GET', '/api/clients', { token });
    assert.equal(online.status, 200);
    assert.equal(online.headers.get('x-offline'), null);
    assert.deepEqual(online.data.clients.map((c) => c.name), ['Азиз Рахимов']);

    await srv.stop();
    const offline = await api(local, 'GET', '/api/clients', { token });
    assert.equal(offline.status, 200);
    assert.equal(offline.headers.get('x-offline'), '1');
    assert.deepEqual(offline.data.clients, online.data.clients);
    const refused = await api(local, 'GET', '/api/users', { token });
    assert.equal(refused.status, 503);
    assert.equal(refused.headers.get('x-offline'), '1');
  } finally {
    await agent.stop();
    await srv.close();
    rmSync(home, { recursive: true, force: true });
  }
});

// The pixels of the taskbar's right end (where Wine's virtual desktop keeps the tray) that are
// not the taskbar's own colour: an icon there has many, an empty tray none.
function trayIconPixels(shot) {
  const bar = pixel(shot, Math.floor(shot.width / 2), shot.height - 8);
  let n = 0;
  for (let y = shot.height - 20; y < shot.height - 1; y++) {
    for (let x = shot.width - 40; x < shot.width - 1; x++) {
      const p = pixel(shot, x, y);
      if (p.some((v, i) => Math.abs(v - bar[i]) > 60)) n++;
    }
  }
  return n;
}

test('the office program puts its icon in the tray', async () => {
  // A display of its own: the first number without an X server on it.
  let display = 90;
  while (existsSync(`/tmp/.X${display}-lock`)) display++;
  const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
    { stdio: 'ignore' });
  const home = tempDir('kr-wtray-');
  const exe = join(home, 'kalmorin-crm-office.exe');
  copyFileSync(join(winDir, 'kalmorin-crm-office.exe'), exe);
  const port = await freePort();
  // Wine's virtual desktop has a taskbar with a tray, as Windows has.
  const desk = startWine('explorer', ['/desktop=kr,1024x768', exe, '--background'], {
    DISPLAY: `:${display}`, KR_PORT: String(port), APPDATA: winPath(join(home, 'AppData')),
  });
  try {
    await waitForPort(port, 60);
    let shot = null;
    for (let i = 0; i < 40; i++) {
      shot = grabScreen(`:${display}`);
      if (trayIconPixels(shot) >= 40) break;
      await new Promise((r) => setTimeout(r, 500));
    }
    const shots = process.env.KR_SHOTS_DIR || join(winDir, 'wine-shots');
    mkdirSync(shots, { recursive: true });
    writePng(shot, join(shots, 'tray.png'));
    assert.ok(trayIconPixels(shot) >= 40, 'no icon in the tray (see tray.png)');
  } finally {
    await desk.stop();
    xvfb.kill();
    rmSync(home, { recursive: true, force: true });
  }
});

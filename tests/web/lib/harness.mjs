// What the page tests share: the real executables started on loopback with fresh data
// folders, Debian's Chromium driven by playwright-core, and screenshots for reviewers.
//
// Environment: KR_BIN_DIR — the build folder holding kalmorin-crm and kalmorin-crm-office;
// KR_SHOTS_DIR — where screenshots go (default <KR_BIN_DIR>/web-shots); KR_WEB_DIR, when set,
// is passed on to the program (pages read from disk, see scripts/web-assemble).
import { spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, mkdirSync, rmSync, chmodSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoDir = join(here, '..', '..', '..');
export const binDir = process.env.KR_BIN_DIR || join(repoDir, 'build', 'test');
export const shotsDir = process.env.KR_SHOTS_DIR || join(binDir, 'web-shots');

// Outside hosts the program would reach by itself point at a closed loopback port.
export const quietEnv = {
  KR_TIME_TRACE_URL: 'http://127.0.0.1:9/cdn-cgi/trace',
  KR_TIME_DATE_URL: 'http://127.0.0.1:9/',
  KR_SAAS_BASE: 'http://127.0.0.1:9',
  KR_TG_API: 'http://127.0.0.1:9',
  KR_GRAPH_API: 'http://127.0.0.1:9',
  DISPLAY: '',
  WAYLAND_DISPLAY: '',
};

export function tempDir(prefix = 'kr-web-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function waitForPort(port, seconds = 30) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const s = connect(port, '127.0.0.1');
      s.on('connect', () => { s.destroy(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nothing listens on port ${port}`);
}

function startProcess(exe, args, env, cwd) {
  const child = spawn(exe, args, {
    cwd,
    env: { ...process.env, ...quietEnv, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  // A program that cannot be started emits 'error' and never 'exit': end with code -1 so no
  // one waits for it forever.
  const exited = new Promise((resolve) => {
    child.on('exit', (code) => resolve(code));
    child.on('error', (e) => { output += `cannot start ${exe}: ${e.message}\n`; resolve(-1); });
  });
  return {
    child,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await exited;
    },
  };
}

// `kalmorin-crm serve` on a free loopback port with a fresh data folder; KR_DATA and
// KR_LISTEN in `env` start it again on an earlier folder and port.
export async function startServe(env = {}) {
  const dir = env.KR_DATA || tempDir('kr-serve-');
  const port = env.KR_LISTEN ? Number(env.KR_LISTEN.split(':').pop()) : await freePort();
  const proc = startProcess(join(binDir, 'kalmorin-crm'), ['serve'], {
    KR_DATA: dir, KR_LISTEN: `127.0.0.1:${port}`, ...env,
  }, dir);
  await waitForPort(port);
  return {
    ...proc, dir, port, url: `http://127.0.0.1:${port}`,
    async close() { await proc.stop(); rmSync(dir, { recursive: true, force: true }); },
  };
}

// A desktop run of one edition ("kalmorin-crm-office" or "kalmorin-crm"): a copy of the
// executable in a fresh folder, which becomes its data folder, and its local API on a free
// loopback port. A main computer binds the fixed CRM port, so tests that set one up run in a
// network namespace of their own (tests/web/run-in-netns does that for every test file).
export async function startDesktop({ edition = 'kalmorin-crm-office', env = {}, dir } = {}) {
  dir = dir || tempDir('kr-desk-');
  const home = tempDir('kr-home-');
  const exe = join(dir, edition);
  copyFileSync(join(binDir, edition), exe);
  chmodSync(exe, 0o755);
  const port = await freePort();
  const procEnv = {
    KR_PORT: String(port), HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), ...env,
  };
  let proc = startProcess(exe, ['--background'], procEnv, home);
  await waitForPort(port);
  return {
    get output() { return proc.output(); },
    dir, home, port, url: `http://127.0.0.1:${port}`,
    stop: () => proc.stop(),
    // Starts the program again on the same folder and port (after a set-up restarts it).
    async restart() {
      await proc.stop();
      proc = startProcess(exe, ['--background'], procEnv, home);
      await waitForPort(port);
    },
    async close() {
      await proc.stop();
      rmSync(dir, { recursive: true, force: true });
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Headless Chromium kept off every network but loopback.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.KR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage'],
  });
}

export const phone = {
  viewport: { width: 390, height: 844 },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
    'Chrome/156.0.0.0 Mobile Safari/537.36',
  isMobile: true,
  hasTouch: true,
};

export const desktop = { viewport: { width: 1366, height: 860 } };

// Saves a screenshot as <KR_SHOTS_DIR>/<name>.png for a reviewer to look at.
export async function shot(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: join(shotsDir, `${name}.png`), fullPage: false });
}

// Stores the sign-in token before the first page of the context runs, once: a later reload
// sees whatever the page itself left (signed out, a new token).
export async function storeTokenOnce(context, token) {
  await context.addInitScript((t) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('kr-token', t);
      sessionStorage.setItem('seeded', '1');
    }
  }, token);
}

// A signed-in desktop page of the CRM at `url` (the token stored before the page runs), once
// the shell and its list are shown; the page's script errors are collected in `errors`.
export async function openSignedIn(browser, url, token, contextOptions = desktop) {
  const context = await browser.newContext(contextOptions);
  await storeTokenOnce(context, token);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url + '/app?full=1');
  await page.waitForSelector('#shell:not([hidden]) .cl-wrap');
  return { page, errors, close: () => context.close() };
}

// A JSON call to the CRM API outside the browser (preparing data for a test).
export async function api(base, method, path, { token, body } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers['X-Token'] = token;
  const res = await fetch(base + path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch { data = text; }
  return { status: res.status, data, headers: res.headers };
}

// A cloud server with its first head (made by the `admin` command, as on a real cloud
// server): returns the server and the head's token.
export async function serveWithHead(env = {}, name = 'Директор', password = 'secret1') {
  const dir = env.KR_DATA || tempDir('kr-serve-');
  const made = await runOnce(join(binDir, 'kalmorin-crm'), ['admin', name, password],
    { KR_DATA: dir, KR_ADMIN_PASS: '' });
  if (made.code !== 0) throw new Error(`admin: ${made.code} ${made.output}`);
  const srv = await startServe({ ...env, KR_DATA: dir });
  const r = await api(srv.url, 'POST', '/api/login', { body: { name, password } });
  if (r.status !== 200) throw new Error(`login: ${r.status} ${JSON.stringify(r.data)}`);
  return { srv, token: r.data.token, user: r.data.user };
}

// Runs a program to its end; resolves with its exit code and output.
async function runOnce(exe, args, env) {
  const proc = startProcess(exe, args, env, env.KR_DATA);
  const code = await proc.exited;
  return { code, output: proc.output() };
}

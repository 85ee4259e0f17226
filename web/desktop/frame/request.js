// The one request routine of the CRM API, the local API calls, and loading and saving clients.

const MSG_NO_PROGRAM = 'Программа не отвечает. Перезапустите её.';
const MSG_NO_LINK = 'Нет связи с главным компьютером';

let linkDown = false;     // the last request could not reach the server
let offlineMode = false;  // the agent computer answers from its local copy

async function readReply(res) {
  const text = await res.text();
  if (!text) return {};
  try {
    return JSON.parse(text);
  } catch (e) {
    return {};
  }
}

// The headers of every JSON request: the session and, in a browser, the mark of the web page.
function jsonHeaders() {
  const headers = { 'Content-Type': 'application/json' };
  const token = storedToken();
  if (token) headers['X-Token'] = token;
  if (info.mode === 'web') headers['X-KR-Web'] = '1';
  return headers;
}

async function api(method, path, body) {
  const headers = jsonHeaders();
  let res;
  try {
    res = await fetch(path, {
      method, headers, body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    setLinkDown(true);
    throw new Error(MSG_NO_PROGRAM);
  }
  setOfflineMode(res.headers.get('X-Offline') === '1');
  if (res.status === 502) {
    setLinkDown(true);
    throw new Error(MSG_NO_LINK);
  }
  setLinkDown(false);
  if (res.status === 204) return {};
  const data = await readReply(res);
  if (res.status === 401 && data.error === 'login') {
    signedOutByServer();
    throw Object.assign(new Error('Нужно войти'), { status: 401, data });
  }
  if (!res.ok) throw replyError(res.status, data);
  return data;
}

// A file the server makes from a JSON body (POST): the reply's bytes as a Blob; a refusal
// throws like api().
async function apiFile(path, body) {
  const headers = jsonHeaders();
  let res;
  try {
    res = await fetch(path, { method: 'POST', headers, body: JSON.stringify(body) });
  } catch (e) {
    throw new Error(MSG_NO_PROGRAM);
  }
  if (!res.ok) throw replyError(res.status, await readReply(res));
  return res.blob();
}

// A refusal: the message is the text to show; `status` and the decoded reply `data` stay on
// the error for callers that act on them (a 409 that asks for a reason carries its numbers).
function replyError(status, data) {
  const err = new Error(typeof data.error === 'string' && data.error ? data.error : 'Ошибка');
  err.status = status;
  err.data = data;
  return err;
}

// Local API of this computer: no headers, JSON bodies.
async function localCall(method, path, body) {
  let res;
  try {
    res = await fetch(path, {
      method, body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    throw new Error(MSG_NO_PROGRAM);
  }
  const data = await readReply(res);
  if (!res.ok) throw replyError(res.status, data);
  return data;
}

function localGet(path) {
  return localCall('GET', path);
}

function localPost(path, body) {
  return localCall('POST', path, body === undefined ? {} : body);
}

// A 401 "login": whoever was signed in is signed out and asked to sign in again.
function signedOutByServer() {
  const wasSignedIn = !!me;
  storeToken('');
  if (!wasSignedIn) return;
  leaveApplication();
  showSignIn('Войдите снова');
}

function setLinkDown(down) {
  if (linkDown === down) return;
  linkDown = down;
  drawNetState();
}

function setOfflineMode(on) {
  if (offlineMode === on) return;
  offlineMode = on;
  drawNetState();
}

function drawNetState() {
  const strip = byId('net-strip');
  byId('conn-dot').classList.toggle('down', linkDown || offlineMode);
  if (linkDown) {
    strip.textContent = 'Нет связи с сервером. Изменения не сохраняются — проверьте сеть.';
  } else if (offlineMode) {
    strip.textContent = 'Офлайн-режим: клиентов можно добавлять и менять, они уйдут на сервер, когда появится связь.';
  }
  strip.classList.toggle('offline', !linkDown && offlineMode);
  // Before sign-in the screens say it themselves.
  strip.hidden = !me || !(linkDown || offlineMode);
  document.body.classList.toggle('has-strip', !strip.hidden);
}

// Brings the client list up to date (only what changed once a list is held), the plan figures
// and the author tours. Only this sets `rev`: a save of our own leaves it, so that the next sync
// also brings a colleague's change made just before ours.
async function loadClients() {
  const r = await api('GET', clientsPath(rev, rev > 0));
  ALL = applyClientsReply(ALL, r);
  rev = Number.isInteger(r.rev) ? r.rev : 0;
  kpi = numberOr(r.kpi, 10);
  share = numberOr(r.share, 30);
  kpiPct = numberOr(r.kpiPct, 1);
  try {
    const g = await api('GET', '/api/groups');
    GROUPS = Array.isArray(g.groups) ? g.groups : [];
  } catch (e) {
    // the author tours keep their last state
  }
}

// Stores one client: PUT when it has an id, else POST; the list and the revision follow.
async function saveClient(c) {
  const r = c.id
    ? await api('PUT', '/api/clients/' + encodeURIComponent(c.id), c)
    : await api('POST', '/api/clients', c);
  const stored = r.client || c;
  const at = stored.id ? ALL.findIndex((x) => x.id === stored.id) : -1;
  if (at >= 0) ALL[at] = stored;
  else ALL.push(stored);
  return stored;
}

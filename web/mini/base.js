// What both phone pages share beside the client rules of shared/rules.js: the one request
// routine, the stored token, sums per currency, HTML escaping, toasts, the bottom sheet, the
// Telegram web-app wrapper and the sign-in form.

const Net = {
  token: localStorage.getItem('kr-token') || '',
  // Called when a signed-in call answers 401 "login" (the session is gone).
  onExpired: null,
};

function setToken(token) {
  Net.token = token || '';
  if (Net.token) localStorage.setItem('kr-token', Net.token);
  else localStorage.removeItem('kr-token');
}

async function api(method, path, body) {
  const headers = { 'X-KR-Web': '1' };
  if (Net.token) headers['X-Token'] = Net.token;
  const init = { method, headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch (e) {
    throw new Error('Нет связи с сервером');
  }
  if (res.status === 204) return {};
  let data = {};
  try {
    data = await res.json();
  } catch (e) {
    data = {};
  }
  if (res.status === 401 && data.error === 'login') {
    setToken('');
    if (Net.onExpired) Net.onExpired();
    throw new Error('Сессия закончилась — войдите снова');
  }
  if (!res.ok) {
    // The status and the reply stay on the error for callers that act on them (a 409).
    throw Object.assign(new Error((data && data.error) || 'Ошибка ' + res.status),
      { status: res.status, data });
  }
  return data;
}

// Uploads one file to the attachments; resolves to a document entry of a client or tour.
async function uploadFile(file, by) {
  let res;
  try {
    res = await fetch('/api/files', {
      method: 'POST',
      headers: { 'X-Token': Net.token, 'X-KR-Web': '1', 'X-Name': encodeURIComponent(file.name) },
      body: file,
    });
  } catch (e) {
    throw new Error('Нет связи с сервером');
  }
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(data.error || 'Ошибка ' + res.status);
  return { id: data.id, name: file.name, size: data.size, by, at: Date.now() };
}

function fileUrl(id, name) {
  let url = '/api/files/' + encodeURIComponent(id) + '?t=' + encodeURIComponent(Net.token);
  if (name) url += '&n=' + encodeURIComponent(name);
  return url;
}

function addMonths(month, n) {
  const [y, m] = month.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1 + n, 1)).toISOString().slice(0, 7);
}

// Sums per currency: {"$": 1500, "сум": 200000} printed as "$1 500 + 200 000 сум" ("0" when empty).
function addSum(sums, cur, amount) {
  sums[cur] = round2((sums[cur] || 0) + amount);
}

function sumsText(sums) {
  const parts = Object.keys(sums).filter((k) => sums[k]).map((k) => moneyText(sums[k], k));
  return parts.length ? parts.join(' + ') : '0';
}

let toastTimer = 0;
function toast(text) {
  let el = document.getElementById('toast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'toast';
    el.className = 'toast';
    document.body.appendChild(el);
  }
  el.textContent = text;
  el.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('show'), 2400);
}

// A failed first load: the error and a button that starts the page again.
function loadFailedHtml(message) {
  return `<div class="loading"><p>${esc(message)}</p>` +
    '<button class="btn" onclick="location.reload()">Обновить</button></div>';
}

// Bottom sheet: one at a time; the poll never reloads while it is open.
// `mayClose`, when set, is asked before the user closes the sheet; false keeps it open.
const Sheet = { el: null, onClose: null, mayClose: null };

function openSheet(title, bodyHtml, onClose) {
  closeSheet();
  const wrap = document.createElement('div');
  wrap.className = 'sheet-wrap';
  wrap.innerHTML = '<div class="sheet-back" data-act="sheet-close"></div>' +
    '<div class="sheet" role="dialog"><div class="sheet-grip"></div>' +
    (title ? `<div class="sheet-title">${esc(title)}</div>` : '') +
    `<div class="sheet-body">${bodyHtml}</div></div>`;
  document.body.appendChild(wrap);
  Sheet.el = wrap;
  Sheet.onClose = onClose || null;
  tgBackSync();
  return wrap;
}

function closeSheet() {
  if (!Sheet.el) return;
  Sheet.el.remove();
  Sheet.el = null;
  Sheet.mayClose = null;
  const cb = Sheet.onClose;
  Sheet.onClose = null;
  tgBackSync();
  if (cb) cb();
}

// The user closes the sheet (its backdrop, Telegram's back button).
function userClosesSheet() {
  if (Sheet.mayClose && !Sheet.mayClose()) return;
  closeSheet();
}

// Asked before typed data would be lost; true to go on.
function confirmDiscard() {
  return confirm('Закрыть без сохранения? Введённое пропадёт.');
}

function sheetOpen() {
  return !!Sheet.el;
}

function inputFocused() {
  const a = document.activeElement;
  return !!a && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName);
}

function haptic(kind) {
  const hf = TG.app && TG.app.HapticFeedback;
  if (!hf) return;
  try {
    if (kind === 'success' || kind === 'error') hf.notificationOccurred(kind);
    else hf.impactOccurred('light');
  } catch (e) { /* older clients */ }
}

// Telegram web-app wrapper: the script from Telegram's address, with a fallback timer.
const TG = { app: null, onBack: null };

function loadTelegram(waitMs) {
  return new Promise((resolve) => {
    const ready = () => {
      const w = window.Telegram && window.Telegram.WebApp;
      TG.app = w || null;
      resolve(TG.app);
    };
    if (window.Telegram && window.Telegram.WebApp) return ready();
    const s = document.createElement('script');
    s.src = 'https://telegram.org/js/telegram-web-app.js';
    const timer = setTimeout(ready, waitMs);
    const done = () => { clearTimeout(timer); ready(); };
    s.onload = done;
    s.onerror = done;
    document.head.appendChild(s);
  });
}

function insideTelegram() {
  return !!(TG.app && TG.app.initData);
}

function tgCall(fn) {
  try { fn(TG.app); } catch (e) { /* method missing in this client */ }
}

function prepareTelegram() {
  if (!insideTelegram()) return;
  tgCall((a) => a.ready());
  tgCall((a) => a.expand());
  tgCall((a) => a.disableVerticalSwipes && a.disableVerticalSwipes());
  tgCall((a) => a.setHeaderColor('#02275C'));
  tgCall((a) => a.setBackgroundColor('#F2F5FA'));
  tgCall((a) => a.setBottomBarColor && a.setBottomBarColor('#FFFFFF'));
  tgCall((a) => a.BackButton.onClick(() => {
    if (sheetOpen()) userClosesSheet();
    else if (TG.onBack) TG.onBack();
  }));
  document.documentElement.classList.add('in-tg');
  document.addEventListener('click', onTelegramLink);
}

// Inside Telegram, Telegram links open in Telegram and other outside links in its browser.
function onTelegramLink(e) {
  const a = e.target.closest('a[href]');
  if (!a || !insideTelegram()) return;
  const href = a.href;
  if (/^https:\/\/t\.me\//.test(href) && TG.app.openTelegramLink) {
    e.preventDefault();
    tgCall((w) => w.openTelegramLink(href));
  } else if (a.target === '_blank' && !href.startsWith(location.origin) && TG.app.openLink) {
    e.preventDefault();
    tgCall((w) => w.openLink(href));
  }
}

// Shows Telegram's back button while a sheet or a pushed screen is open.
function tgBackSync(hasStack) {
  if (!insideTelegram() || !TG.app.BackButton) return;
  if (typeof hasStack === 'boolean') TG.hasStack = hasStack;
  const show = sheetOpen() || !!TG.hasStack;
  tgCall((a) => (show ? a.BackButton.show() : a.BackButton.hide()));
}

function langSelectHtml() {
  return typeof window.krLangSelect === 'function' ? window.krLangSelect() : '';
}

// The sign-in card: language switch, staff names, password. onSigned receives the reply.
async function showSignIn(root, message, onSigned) {
  root.innerHTML = '<div class="signin"><div class="card signin-card">' +
    '<div class="logo">Kalmorin CRM</div>' +
    `<div class="lang">${langSelectHtml()}</div>` +
    `<div class="msg" id="signin-msg">${esc(message || '')}</div>` +
    '<label>Сотрудник<select id="signin-name"></select></label>' +
    '<label>Пароль<input id="signin-pass" type="password" autocomplete="current-password"></label>' +
    '<button class="btn primary wide" id="signin-go">Войти</button></div></div>';
  const sel = root.querySelector('#signin-name');
  const msg = root.querySelector('#signin-msg');
  try {
    const names = await api('GET', '/api/users-public');
    const last = localStorage.getItem('kr-last') || '';
    sel.innerHTML = names.map((n) =>
      `<option${n === last ? ' selected' : ''}>${esc(n)}</option>`).join('');
  } catch (e) {
    msg.textContent = e.message;
  }
  const go = async () => {
    const name = sel.value;
    const password = root.querySelector('#signin-pass').value;
    if (!name || !password) { msg.textContent = 'Выберите имя и введите пароль'; return; }
    try {
      const r = await api('POST', '/api/login', { name, password });
      setToken(r.token);
      localStorage.setItem('kr-last', name);
      onSigned(r);
    } catch (e) {
      msg.textContent = e.message;
      haptic('error');
    }
  };
  root.querySelector('#signin-go').addEventListener('click', go);
  root.querySelector('#signin-pass').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') go();
  });
}

const AVA_COLORS = ['#2F80ED', '#27AE60', '#EB5757', '#9B51E0', '#F2994A', '#00A3A3',
  '#E0529C', '#56657F', '#C49A00', '#3F51B5'];

function avatarColor(name) {
  return AVA_COLORS[colorIndex(name)];
}

// A user's picture over their initials: when the picture fails to load, the initials stay.
function avatarHtml(user, cls) {
  const a = user && user.avatar;
  const name = user ? user.name : '';
  let img = '';
  if (a === 'kalm') img = '/img/avatar.jpg';
  else if (a) img = fileUrl(a);
  return `<span class="ava ${cls || ''}" translate="no" style="background:${avatarColor(name)}">` +
    `${esc(initialsOf(name))}` +
    (img ? `<img src="${esc(img)}" alt="" onerror="this.remove()">` : '') + '</span>';
}

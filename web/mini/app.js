// The mini-app's frame: page state, the screen stack under the tabs, delegated taps, the
// start sequence (Telegram, stored token, Telegram sign-in, sign-in form), entering and the
// 30-second revision poll.

const App = {
  me: null,
  all: [],
  rev: 0,
  kpi: 10,
  share: 30,
  kpiPct: 1,
  biz: 'tour',
  names: [],
  groups: [],
  tab: 'home',
  stack: [],
  pollTimer: 0,
};

// Tap handlers by the data-act attribute of the tapped element (filled by every screen file).
const ACTIONS = {};

function isHead() {
  return !!App.me && App.me.role === 'admin';
}

function myName() {
  return App.me ? App.me.name : '';
}

// Own client: the head owns every client, an agent the ones they are responsible for.
function isOwn(c) {
  return isHead() || responsibleOf(c) === myName();
}

function ownSale(c) {
  return isOwnSale(c, App.me);
}

function rootEl() {
  return document.getElementById('app');
}

// --- screens and tabs ---

function tabsFor() {
  const tabs = [['home', 'home', 'Главная']];
  if (App.biz !== 'visa') tabs.push(['clients', 'users', 'Клиенты']);
  tabs.push(['visas', 'passport', 'Визы']);
  if (App.biz !== 'visa') tabs.push(['tours', 'compass', 'Туры']);
  tabs.push(['more', 'menu', 'Ещё']);
  return tabs;
}

function rootScreen(tab) {
  if (tab === 'clients') return listScreen('tour');
  if (tab === 'visas') return listScreen('visa');
  if (tab === 'tours') return toursScreen();
  if (tab === 'more') return moreScreen();
  return homeScreen();
}

function homeBadge() {
  const today = todayStr();
  return App.all.filter((c) => (needsCall(c, today) && isOwn(c)) || c.leadNew === true).length;
}

function topScreen() {
  return App.stack[App.stack.length - 1];
}

function openTab(tab) {
  App.tab = tab;
  App.stack = [rootScreen(tab)];
  renderApp();
  window.scrollTo(0, 0);
}

function pushScreen(screen) {
  const top = topScreen();
  if (top) top.scrollY = window.scrollY;
  App.stack.push(screen);
  renderApp();
  window.scrollTo(0, 0);
}

// `saved`: the top screen's form has just been saved, so nothing typed is lost.
function popScreen(saved) {
  if (App.stack.length <= 1) return;
  const top = topScreen();
  if (!saved && top.form && formDirty(top) && !confirmDiscard()) return;
  App.stack.pop();
  renderApp();
  window.scrollTo(0, topScreen().scrollY || 0);
}

// Replaces the top screen (a form that saved goes back to the screen under it).
function replaceTop(screen) {
  App.stack[App.stack.length - 1] = screen;
  renderApp();
}

function frameHtml() {
  return '<header class="bar"><button class="back" data-act="back" aria-label="Назад">‹</button>' +
    '<div class="bar-title" id="bar-title"></div></header>' +
    '<main id="screen" class="screen"></main><nav class="tabs" id="tabs"></nav>';
}

function renderTabs() {
  const badge = homeBadge();
  document.getElementById('tabs').innerHTML = tabsFor().map(([key, ico, label]) => {
    const b = key === 'home' && badge ? `<span class="badge" id="home-badge">${badge}</span>` : '';
    return `<button class="tab${App.tab === key ? ' on' : ''}" data-act="tab" data-tab="${key}">` +
      `<span class="tab-ico">${icon(ico)}${b}</span><span>${esc(label)}</span></button>`;
  }).join('');
}

function renderApp() {
  if (!document.getElementById('screen')) rootEl().innerHTML = frameHtml();
  const top = topScreen();
  const deep = App.stack.length > 1;
  rootEl().classList.toggle('deep', deep);
  document.getElementById('bar-title').textContent = top.title;
  const el = document.getElementById('screen');
  el.innerHTML = top.html();
  if (top.mount) top.mount(el);
  renderTabs();
  TG.onBack = () => popScreen();
  tgBackSync(deep);
}

// Redraws the top screen in place after a reload, keeping the scroll position.
function redrawInPlace() {
  if (!App.me || !topScreen() || inputFocused()) return;
  const y = window.scrollY;
  renderApp();
  window.scrollTo(0, y);
}

function isFormOpen() {
  const top = topScreen();
  return !!top && !!top.form;
}

// --- taps ---

function onTap(e) {
  const el = e.target.closest('[data-act]');
  if (!el) return;
  const fn = ACTIONS[el.dataset.act];
  if (!fn) return;
  e.preventDefault();
  fn(el, e);
}

ACTIONS.back = () => popScreen();
ACTIONS.tab = (el) => { haptic(); openTab(el.dataset.tab); };
ACTIONS['sheet-close'] = () => userClosesSheet();

// --- data ---

// Brings the list up to date: only what changed once a list is held. Only this sets App.rev, so
// that a sync after a save of our own also brings a colleague's change made just before it.
async function loadClients() {
  const r = await api('GET', clientsPath(App.rev, App.rev > 0));
  App.all = applyClientsReply(App.all, r);
  App.rev = Number.isInteger(r.rev) ? r.rev : 0;
  App.kpi = r.kpi || 10;
  App.share = r.share == null ? 30 : r.share;
  App.kpiPct = r.kpiPct == null ? 1 : r.kpiPct;
  if (App.biz !== 'visa') {
    try {
      App.groups = (await api('GET', '/api/groups')).groups || [];
    } catch (e) {
      App.groups = [];
    }
  }
}

// Stores a client (PUT with id, else POST) and updates the list and the revision.
async function saveClient(c) {
  const r = c.id ? await api('PUT', '/api/clients/' + encodeURIComponent(c.id), c)
    : await api('POST', '/api/clients', c);
  const i = App.all.findIndex((x) => x.id === r.client.id);
  if (i >= 0) App.all[i] = r.client;
  else App.all.push(r.client);
  return r.client;
}

function clientById(id) {
  return App.all.find((c) => c.id === id);
}

// An open form is not redrawn: it learns whether its client changed elsewhere.
async function pollRev() {
  if (!App.me || sheetOpen()) return;
  try {
    const r = await api('GET', '/api/rev');
    if (r.rev === App.rev || sheetOpen()) return;
    await loadClients();
    if (isFormOpen()) return noteFormChange();
    if (sheetOpen()) return;
    redrawInPlace();
  } catch (e) { /* the next tick tries again */ }
}

// --- start and entering ---

function showExpired() {
  App.me = null;
  clearInterval(App.pollTimer);
  closeSheet();
  showSignIn(rootEl(), 'Сессия закончилась — войдите снова', (r) => enter(r.user));
}

function showStaffOnly() {
  rootEl().innerHTML = '<div class="signin"><div class="card signin-card center">' +
    `<div class="big-ico">${icon('lock', 44)}</div>` +
    '<h2>CRM только для сотрудников</h2>' +
    '<button class="btn primary wide" data-act="tg-close">Вернуться в чат</button>' +
    '<button class="link" data-act="password-login">Я сотрудник — войти паролем</button>' +
    '</div></div>';
}

ACTIONS['tg-close'] = () => tgCall((a) => a.close());
ACTIONS['password-login'] = () => {
  sessionStorage.setItem('kr-nologin', '1');
  showSignIn(rootEl(), '', (r) => enter(r.user));
};

async function askBiz() {
  const body = '<div class="choice">' +
    '<button class="btn wide" data-act="biz-set" data-biz="tour">Турагентство</button>' +
    '<button class="btn wide" data-act="biz-set" data-biz="visa">Визовый центр</button></div>';
  openSheet('Кто вы?', body);
}

ACTIONS['biz-set'] = async (el) => {
  try {
    await api('PUT', '/api/biz', { biz: el.dataset.biz });
    location.reload();
  } catch (e) {
    toast(e.message);
  }
};

async function enter(user) {
  App.me = user;
  rootEl().innerHTML = '<div class="loading">Загрузка…</div>';
  try {
    await loadClients();
  } catch (e) {
    if (App.me) rootEl().innerHTML = loadFailedHtml(e.message);
    return;
  }
  let askKind = false;
  try {
    const b = await api('GET', '/api/biz');
    App.biz = b.biz === 'visa' ? 'visa' : 'tour';
    askKind = !!b.ask && isHead();
  } catch (e) {
    App.biz = 'tour';
  }
  try {
    App.names = await api('GET', '/api/users-public');
  } catch (e) {
    App.names = [];
  }
  rootEl().innerHTML = '';
  openTab('home');
  if (askKind) askBiz();
  clearInterval(App.pollTimer);
  App.pollTimer = setInterval(pollRev, 30000);
}

async function tryTelegramLogin() {
  try {
    const r = await api('POST', '/api/tg-login', { initData: TG.app.initData });
    setToken(r.token);
    enter(r.user);
  } catch (e) {
    if (/notlinked/.test(e.message)) showStaffOnly();
    else showSignIn(rootEl(), e.message, (r) => enter(r.user));
  }
}

async function startMini() {
  rootEl().innerHTML = '<div class="loading">Kalmorin CRM</div>';
  document.addEventListener('click', onTap);
  await loadTelegram(3500);
  prepareTelegram();
  Net.onExpired = showExpired;
  const viaTelegram = insideTelegram() && !sessionStorage.getItem('kr-nologin');
  if (Net.token) {
    if (viaTelegram) Net.onExpired = null;
    try {
      const me = await api('GET', '/api/me');
      Net.onExpired = showExpired;
      enter(me);
      return;
    } catch (e) {
      Net.onExpired = showExpired;
      if (!viaTelegram) {
        // An expired session has already put the sign-in form up with its message.
        if (Net.token) showSignIn(rootEl(), e.message, (r) => enter(r.user));
        return;
      }
    }
  }
  if (viaTelegram) {
    tryTelegramLogin();
    return;
  }
  showSignIn(rootEl(), '', (r) => enter(r.user));
}

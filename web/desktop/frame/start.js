// The start sequence, entering and leaving the application, the timers, the beacon on
// leave and the splash screen.

const pageLoadedAt = Date.now();
let startRunNo = 0;         // raised by every start, so that an older one stops drawing
let enterTimers = [];     // timers of one signed-in stay
let revPollBusy = false;
let frameRemindDay = '';       // the day whose reminders were shown

function isLocalHost() {
  return location.hostname === '127.0.0.1' || location.hostname === 'localhost';
}

async function readInfo() {
  try {
    info = await localGet('/api/local/info');
  } catch (e) {
    info = {};
  }
  if (!info || typeof info !== 'object') info = {};
  if (!info.mode && !isLocalHost()) info.mode = 'web';
}

function showFirstRun() {
  if (info.edition === 'client') showCloudConnect();
  else showSetup();
}

async function startSequence() {
  const run = ++startRunNo;
  const current = () => run === startRunNo;
  await readInfo();
  if (!current()) return;
  if (!info.mode) return showFirstRun();
  if (info.mode === 'web') await prepareTelegram();
  let status;
  try {
    status = await api('GET', '/api/status');
  } catch (e) {
    if (!current()) return;
    if (e.message === 'setup') return showFirstRun();
    return info.mode === 'agent' ? showOffline() : showStartError(e.message);
  }
  if (!current()) return;
  if (status.needAdmin) return info.mode === 'server' ? showCreateHead() : showNotReady();
  if (storedToken()) {
    try {
      const user = await api('GET', '/api/me');
      if (!current()) return;
      me = user;
      return enterApplication();
    } catch (e) {
      // an unknown token just leads to the sign-in screen
    }
  }
  if (!current()) return;
  if (tgInitData()) {
    try {
      const r = await api('POST', '/api/tg-login', { initData: tgInitData() });
      return signedIn(r, r.user && r.user.name);
    } catch (e) {
      if (/notlinked/.test(e.message)) return showStaffOnly();
    }
  }
  showSignIn('');
}

async function enterApplication() {
  try {
    await loadClients();
  } catch (e) {
    me = null;
    if (!storedToken()) return; // signed out by the server: the sign-in screen is up
    toast('Не загрузил список клиентов: ' + e.message);
    await sleep(3000);
    return startSequence();
  }
  if (typeof rememberLeads === 'function') rememberLeads();
  drawSideUser();
  drawSideFoot();
  await loadStaffAndBiz();
  byId('pre').hidden = true;
  byId('shell').hidden = false;
  drawNetState();
  revealPage();
  drawMenu();
  SECTION = BIZ === 'visa' ? 'visa' : 'tour';
  openView('all', SECTION);
  if (bizAskPending && isHead()) askBizKind();
  if (info.mode === 'server' && info.firewall === false && isHead()) askFirewall();
  enterTimers.push(setTimeout(windowsAtStart, 2000));
}

let bizAskPending = false;

async function loadStaffAndBiz() {
  USERS = [];
  if (isHead()) {
    try {
      const list = await api('GET', '/api/users');
      if (Array.isArray(list)) USERS = list;
    } catch (e) {
      USERS = [];
    }
  }
  bizAskPending = false;
  try {
    const b = await api('GET', '/api/biz');
    BIZ = b.biz === 'visa' ? 'visa' : 'tour';
    bizAskPending = !!b.ask;
  } catch (e) {
    BIZ = 'tour';
  }
}

function askBizKind() {
  const pick = (biz) => async () => {
    try {
      await api('PUT', '/api/biz', { biz });
      location.reload();
    } catch (e) {
      toast(e.message);
      return false;
    }
  };
  openDialog({
    title: 'Кто вы?',
    body: '<p class="dlg-text">' + esc('От этого зависят разделы программы.') + '</p>',
    buttons: [
      { text: 'Турагентство', primary: true, onClick: pick('tour') },
      { text: 'Визовый центр', primary: true, onClick: pick('visa') },
    ],
  });
}

function askFirewall() {
  openDialog({
    title: 'Агенты не могут подключиться',
    body: '<p class="dlg-text">' + esc('Брандмауэр Windows закрывает доступ к этому компьютеру. ' +
      'Нажмите «Исправить» и разрешите изменение в окне Windows.') + '</p>',
    buttons: [
      { text: 'Позже' },
      { text: 'Исправить', primary: true, onClick: fixFirewall },
    ],
  });
}

async function fixFirewall() {
  try {
    const r = await localPost('/api/local/firewall');
    toast(r.ok ? 'Доступ для агентов открыт' : 'Не удалось открыть доступ');
    if (r.ok) info.firewall = true;
  } catch (e) {
    toast('Не удалось открыть доступ: ' + e.message);
  }
}

// The windows of entering, one after the other: the attendance clock where it is due, then
// the reminders, which wait until the clock (or any other window) is closed.
async function windowsAtStart() {
  await attClockAtStart();
  remindersAtStart();
}

function remindersAtStart() {
  if (!me || typeof showReminders !== 'function') return;
  frameRemindDay = new Date().toDateString();
  showReminders(true);
}

async function attClockAtStart() {
  if (!me || info.mode === 'web' || typeof openAttClock !== 'function') return;
  await openAttClock();
}

// Leaves the signed-in state: timers stop, the shell is hidden.
function leaveApplication() {
  for (const t of enterTimers) clearTimeout(t);
  enterTimers = [];
  me = null;
  ALL = [];
  rev = 0;
  USERS = [];
  byId('shell').hidden = true;
  byId('dialogs').innerHTML = '';
  drawNetState();
}

async function signOut() {
  try {
    await api('POST', '/api/logout');
  } catch (e) {
    // signed out here in any case
  }
  storeToken('');
  leaveApplication();
  showSignIn('');
}

// Every 5 seconds: a changed revision reloads the list.
async function pollRev() {
  if (!me || revPollBusy) return;
  revPollBusy = true;
  try {
    const r = await api('GET', '/api/rev');
    if (me && r.rev !== undefined && r.rev !== rev) await reloadClients();
    if (me && info.mode === 'agent') await checkOfflineQueue();
  } catch (e) {
    // the strip shows a lost connection
  } finally {
    revPollBusy = false;
  }
}

// Brings in what changed elsewhere; the list keeps its scroll position and an open card keeps
// what the user typed (it shows a banner instead).
async function reloadClients() {
  const before = ALL;
  await loadClients();
  if (!me) return;
  if (typeof announceLeads === 'function') announceLeads(before);
  const main = byId('main');
  const top = main ? main.scrollTop : 0;
  const pageTop = window.scrollY;
  redrawView();
  if (main) main.scrollTop = top;
  window.scrollTo(window.scrollX, pageTop);
  if (typeof noteRemoteChange === 'function') noteRemoteChange();
}

// An agent computer tells the user once its offline changes have reached the server.
async function checkOfflineQueue() {
  const q = await localGet('/api/local/offline');
  if (q.sent > 0 && !q.queue && !q.syncing) {
    toast('Изменения, сделанные без связи, отправлены на сервер');
    await localGet('/api/local/offline?ack=1');
  }
}

function everyTenMinutes() {
  if (!me) return;
  redrawView();
  const day = new Date().toDateString();
  if (day !== frameRemindDay && typeof showReminders === 'function') {
    frameRemindDay = day;
    showReminders(false);
  }
}

function everyTenSeconds() {
  if (!me) return;
  if (openViewKey === 'settings' && info.mode === 'server' && typeof refreshSettings === 'function') {
    refreshSettings();
  }
  if (openViewKey === 'staff' && typeof refreshStaff === 'function') refreshStaff();
}

function everyFiveMinutes() {
  if (me && !isHead() && typeof refreshAtt === 'function') refreshAtt();
}

function ping() {
  if (info.mode === 'web') return;
  fetch('/api/ping', { method: 'POST' }).catch(() => {});
}

function sayBye(e) {
  if (e.persisted || info.mode === 'web') return;
  if (navigator.sendBeacon) navigator.sendBeacon('/api/bye');
}

// The splash stays at least 1.9 s after load and at most 7 s.
function revealPage() {
  const wait = Math.max(0, 1900 - (Date.now() - pageLoadedAt));
  setTimeout(hideSplash, wait);
}

function hideSplash() {
  const s = byId('splash');
  if (!s || s.classList.contains('gone')) return;
  s.classList.add('gone');
  setTimeout(() => { s.hidden = true; }, 400);
}

function wirePage() {
  byId('menu').addEventListener('click', onMenuClick);
  byId('side-user').addEventListener('click', onSideFoot);
  watchMenuFold();
  byId('menu-btn').addEventListener('click', () => document.body.classList.toggle('menu-open'));
  const foot = byId('side-foot');
  foot.addEventListener('click', onSideFoot);
  foot.addEventListener('change', onSideFoot);
  foot.addEventListener('input', onSideFoot);
  window.addEventListener('pagehide', sayBye);
}

function krBoot() {
  takeSsoLink();
  detectTelegram();
  wirePage();
  setTimeout(hideSplash, 7000);
  playWelcome();
  setInterval(ping, 5000);
  setInterval(pollRev, 5000);
  setInterval(everyTenMinutes, 10 * 60 * 1000);
  setInterval(everyTenSeconds, 10 * 1000);
  setInterval(everyFiveMinutes, 5 * 60 * 1000);
  startSequence().then(ping);
}

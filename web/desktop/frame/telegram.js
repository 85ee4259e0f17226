// Telegram Mini App mode: Telegram's web-app script, full screen, colours, safe-area insets,
// the back button for open menus and dialogs, and links opened through Telegram.

const TG_SCRIPT = 'https://telegram.org/js/telegram-web-app.js';
let tgApp = null;

function detectTelegram() {
  if (/tgWebApp/.test(location.hash + location.search)) sessionStorage.setItem(KEY_TG, '1');
}

function inTelegram() {
  return sessionStorage.getItem(KEY_TG) === '1';
}

function tgInitData() {
  return tgApp && tgApp.initData ? tgApp.initData : '';
}

// Loads Telegram's script (waiting at most 4 seconds) and sets the Mini App up.
async function prepareTelegram() {
  if (!inTelegram() || tgApp) return;
  if (!(window.Telegram && window.Telegram.WebApp)) await loadTgScript();
  const app = window.Telegram && window.Telegram.WebApp;
  if (!app) return;
  tgApp = app;
  setUpTgApp(app);
}

function loadTgScript() {
  return new Promise((resolve) => {
    const s = document.createElement('script');
    s.src = TG_SCRIPT;
    s.onload = resolve;
    s.onerror = resolve;
    document.head.appendChild(s);
    setTimeout(resolve, 4000);
  });
}

function tgCall(fn) {
  try {
    fn();
  } catch (e) {
    // an older Telegram client lacks the call
  }
}

function setUpTgApp(app) {
  document.body.classList.add('in-tg');
  tgCall(() => app.ready());
  tgCall(() => app.expand());
  const phone = app.platform === 'ios' || app.platform === 'android';
  if (phone && app.isVersionAtLeast && app.isVersionAtLeast('8.0')) {
    tgCall(() => app.requestFullscreen());
  }
  tgCall(() => app.disableVerticalSwipes());
  tgCall(() => app.setHeaderColor('#02275C'));
  tgCall(() => app.setBackgroundColor('#F2F5FA'));
  tgCall(() => app.setBottomBarColor('#FFFFFF'));
  updateTgInsets(app);
  tgCall(() => app.onEvent('safeAreaChanged', () => updateTgInsets(app)));
  tgCall(() => app.onEvent('contentSafeAreaChanged', () => updateTgInsets(app)));
  tgCall(() => app.BackButton.onClick(tgBack));
  setInterval(() => syncTgBackButton(app), 300);
  document.addEventListener('click', onTgLinkClick, true);
}

function updateTgInsets(app) {
  const a = app.safeAreaInset || {};
  const b = app.contentSafeAreaInset || {};
  const root = document.documentElement.style;
  root.setProperty('--tg-top', ((a.top || 0) + (b.top || 0)) + 'px');
  root.setProperty('--tg-bottom', ((a.bottom || 0) + (b.bottom || 0)) + 'px');
}

function tgBack() {
  if (!closeTopDialog()) document.body.classList.remove('menu-open');
}

function syncTgBackButton(app) {
  const open = !!topDialog() || document.body.classList.contains('menu-open');
  tgCall(() => (open ? app.BackButton.show() : app.BackButton.hide()));
}

// Links and downloads leave the Mini App through Telegram.
function onTgLinkClick(e) {
  const a = e.target.closest && e.target.closest('a[href]');
  if (!a || !tgApp) return;
  const href = a.href;
  if (/^https:\/\/t\.me\//.test(href)) {
    e.preventDefault();
    tgCall(() => tgApp.openTelegramLink(href));
  } else if (a.hasAttribute('download') && tgApp.downloadFile) {
    e.preventDefault();
    tgCall(() => tgApp.downloadFile({ url: href, file_name: a.getAttribute('download') || 'file' }));
  } else if (/^https?:/.test(href) && a.target === '_blank') {
    e.preventDefault();
    tgCall(() => tgApp.openLink(href));
  }
}

function tgClose() {
  if (tgApp) tgCall(() => tgApp.close());
}

// The side menu, the views that other scripts register, and the section titles.

const LIST_VIEWS = ['all', 'leads', 'new', 'remind', 'bought', 'lost'];
const WORK_VIEWS = ['report', 'groups', 'ops', 'att', 'fin', 'log', 'staff', 'settings'];
const HEAD_VIEWS = ['report', 'att', 'fin', 'log', 'staff', 'settings'];

const VIEW_TITLES = {
  all: ['Все клиенты', 'Визы'],
  leads: ['Новые заявки', 'Визы: заявки'],
  new: ['Интересуются', 'Визы: интересуются'],
  remind: ['Нужно перезвонить', 'Визы: перезвонить'],
  bought: ['Купили тур', 'Визы: согласованы'],
  lost: ['Отказались', 'Визы: отказались'],
  report: ['Отчёт за месяц'],
  groups: ['Авторские туры'],
  ops: ['Туроператоры'],
  att: ['Табель: приход и уход'],
  fin: ['Зарплаты и доход'],
  log: ['Журнал действий'],
  staff: ['Сотрудники'],
  settings: ['Настройки'],
};

// A banknote drawn in the page: no font the pages may get (Segoe UI on Windows, DejaVu on
// Linux) is sure to have a money sign other than $.
const ICON_MONEY = '<svg class="mi-svg" viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" ' +
  'fill="none" stroke="currentColor" stroke-width="1.5"><rect x="1.25" y="3.75" width="13.5" height="8.5" rx="1.5"/>' +
  '<circle cx="8" cy="8" r="2"/><path d="M3.5 6v4M12.5 6v4"/></svg>';

// Fixed markup, put into the menu as it is: signs that the usual fonts draw, and one picture.
const MENU_ICONS = {
  all: '☰', leads: '✦', new: '◔', remind: '☎', bought: '✔', lost: '✕', report: '▤',
  groups: '⚑', ops: '✈', att: '◷', fin: ICON_MONEY, log: '≡', staff: '☺', settings: '⚙',
};

const VIEW_TABLE = Object.create(null);
let openViewKey = '';

function registerView(key, view) {
  VIEW_TABLE[key] = view;
  if (openViewKey === key && me) renderView();
}

function currentView() {
  return openViewKey;
}

function viewTitle(key, section) {
  const t = VIEW_TITLES[key];
  if (!t) return '';
  if (!isHead() && (key === 'report' || (key === 'bought' && section !== 'visa'))) {
    return 'Мои продажи';
  }
  return section === 'visa' && t[1] ? t[1] : t[0];
}

// Which view a request for `key` really opens for this user and business kind.
function allowedView(key) {
  if (!VIEW_TITLES[key]) return 'all';
  if (HEAD_VIEWS.includes(key) && !isHead()) return 'all';
  if (key === 'groups' && BIZ === 'visa') return 'all';
  return key;
}

function openView(key, section) {
  key = allowedView(key);
  if (LIST_VIEWS.includes(key)) {
    SECTION = BIZ === 'visa' ? 'visa' : (section === 'visa' || section === 'tour' ? section : SECTION);
  }
  openViewKey = key;
  drawMenuMark();
  renderView();
}

function renderView() {
  const main = byId('main');
  const section = LIST_VIEWS.includes(openViewKey) ? SECTION : '';
  byId('view-title').textContent = viewTitle(openViewKey, section);
  byId('view-tools').innerHTML = '';
  main.innerHTML = '';
  main.scrollTop = 0;
  const view = VIEW_TABLE[openViewKey];
  if (!view) {
    main.innerHTML = '<div class="card placeholder">' + esc('Раздел скоро появится') + '</div>';
    return;
  }
  try {
    view.render(main);
  } catch (e) {
    console.error(e);
    main.innerHTML = '<div class="card placeholder">' + esc('Ошибка: ' + e.message) + '</div>';
  }
}

// After the client list was reloaded: the open view draws itself again.
function redrawView() {
  const view = VIEW_TABLE[openViewKey];
  if (!view) return;
  try {
    if (typeof view.redraw === 'function') view.redraw();
    else view.render(byId('main'));
  } catch (e) {
    console.error(e);
  }
}

function menuItem(key, section) {
  return '<button type="button" class="menu-item" data-view="' + key + '" data-sec="' + section +
    '"><span class="mi-icon">' + MENU_ICONS[key] + '</span><span class="mi-text">' +
    esc(viewTitle(key, section)) + '</span><span class="mi-count" data-count="' + key + '-' +
    section + '"></span></button>';
}

function menuGroup(label, items) {
  return items.length ? '<div class="menu-group">' + esc(label) + '</div>' + items.join('') : '';
}

function drawMenu() {
  const tours = BIZ === 'visa' ? [] : LIST_VIEWS.map((k) => menuItem(k, 'tour'));
  const visas = LIST_VIEWS.map((k) => menuItem(k, 'visa'));
  const work = WORK_VIEWS.filter((k) => allowedView(k) === k).map((k) => menuItem(k, ''));
  byId('menu').innerHTML = menuGroup('Туры', tours) + menuGroup('Визы', visas) +
    menuGroup('Работа', work);
  drawMenuMark();
  drawMenuFold();
}

// ---- the cue below a menu longer than the window ------------------------------------------

const MENU_CUE_ROOM = 34; // the cue's height: it lies over the menu's last pixels

// Shows the cue while entries are hidden below the menu's visible part; it names the first
// group whose title is still below, so the head sees that "Работа" is there.
function drawMenuFold() {
  const menu = byId('menu');
  const cue = byId('menu-more');
  if (!menu || !cue) return;
  const hiddenBelow = menu.scrollTop + menu.clientHeight < menu.scrollHeight - 2;
  cue.hidden = !hiddenBelow;
  if (!hiddenBelow) return;
  const fold = menu.getBoundingClientRect().bottom - MENU_CUE_ROOM;
  const next = Array.from(menu.querySelectorAll('.menu-group'))
    .find((g) => g.getBoundingClientRect().top >= fold);
  const label = next ? next.textContent : 'Ещё';
  if (cue.dataset.label === label) return; // scrolling calls this often; the translator watches
  cue.dataset.label = label;
  cue.innerHTML = '<span aria-hidden="true">▾ </span>' + esc(label);
}

// One page down, keeping the last visible entry in sight.
function onMenuCue() {
  const menu = byId('menu');
  menu.scrollTop += Math.max(menu.clientHeight - MENU_CUE_ROOM - 30, 30);
  drawMenuFold();
}

function watchMenuFold() {
  byId('menu').addEventListener('scroll', drawMenuFold, { passive: true });
  byId('menu-more').addEventListener('click', onMenuCue);
  if (typeof ResizeObserver === 'function') new ResizeObserver(drawMenuFold).observe(byId('menu'));
  else window.addEventListener('resize', drawMenuFold);
}

function drawMenuMark() {
  const section = LIST_VIEWS.includes(openViewKey) ? SECTION : '';
  for (const b of byId('menu').querySelectorAll('.menu-item')) {
    b.classList.toggle('on', b.dataset.view === openViewKey && b.dataset.sec === section);
  }
}

// Other scripts may show a number beside a menu entry (for example the size of a list).
function setMenuCount(key, section, n) {
  const el = byId('menu').querySelector('[data-count="' + key + '-' + (section || '') + '"]');
  if (el) el.textContent = n ? String(n) : '';
}

function onMenuClick(e) {
  const b = e.target.closest('.menu-item');
  if (!b) return;
  playSound('click');
  document.body.classList.remove('menu-open');
  openView(b.dataset.view, b.dataset.sec);
}

function avatarHtml(user) {
  const name = String(user.name || '').trim();
  const initials = name.split(/\s+/).filter(Boolean).slice(0, 2)
    .map((w) => w[0].toUpperCase()).join('') || '?';
  const letters = '<span class="ava-letters" translate="no">' + esc(initials) + '</span>';
  if (user.avatar === 'kalm') {
    return '<span class="ava">' + letters + '<video src="/img/avatar.mp4" poster="/img/avatar.jpg" ' +
      'autoplay muted loop playsinline onerror="this.remove()"></video></span>';
  }
  if (user.avatar) {
    const src = '/api/files/' + encodeURIComponent(user.avatar) + '?t=' +
      encodeURIComponent(storedToken());
    return '<span class="ava">' + letters + '<img src="' + esc(src) + '" alt="" ' +
      'onerror="this.remove()"></span>';
  }
  return '<span class="ava">' + letters + '</span>';
}

// The user row carries "Выйти" and the brand row the version, so that the foot keeps two
// short rows and the menu above it the room for every entry.
function drawSideUser() {
  byId('side-user').innerHTML = avatarHtml(me) + '<div class="su-text"><div class="su-name">' +
    esc(me.name) + '</div><div class="su-role">' +
    esc(isHead() ? 'Руководитель' : 'Агент') + '</div></div>' +
    '<button type="button" class="btn small su-out" data-act="logout">' + esc('Выйти') + '</button>';
}

function drawSideFoot() {
  const s = soundSettings();
  const calc = '<button type="button" class="btn small" data-act="calc">' + esc('Калькулятор') +
    '</button>';
  byId('side-foot').innerHTML =
    '<div class="sf-row">' + langSelectHtml() + calc + '</div>' +
    '<div class="sf-row sf-sound"><label><input type="checkbox" data-act="snd-on"' +
    (s.on ? ' checked' : '') + '> ' + esc('Звуки') + '</label>' +
    '<input type="range" min="0" max="1" step="0.05" data-act="snd-vol" value="' + s.vol +
    '" title="Громкость"></div>';
  byId('side-ver').textContent = info.version ? 'Версия ' + info.version : '';
}

function onSideFoot(e) {
  const act = e.target.dataset.act;
  if (act === 'logout') signOut();
  if (act === 'calc' && typeof openCalc === 'function') openCalc();
  if (act === 'snd-on' || act === 'snd-vol') {
    const box = byId('side-foot');
    setSoundSettings(box.querySelector('[data-act="snd-on"]').checked,
      Number(box.querySelector('[data-act="snd-vol"]').value));
    if (e.type === 'change') playSound('click');
  }
}

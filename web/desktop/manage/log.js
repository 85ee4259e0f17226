// The activity journal ("Журнал действий", head only): filters, day groups, entries with icon,
// kind label, money marking, and "more" paging backwards in time.
'use strict';

const logState = { q: '', user: '', kind: '', from: '', to: '', money: false, items: [], more: false, users: [],
  timer: 0, seq: 0 };

const LOG_KIND_CHOICES = [['', 'Все события'], ['tour', 'Туры'], ['visa', 'Визы'], ['group', 'Авторские туры'],
  ['user', 'Сотрудники и вход'], ['bc', 'Рассылки'], ['att', 'Табель'], ['ops', 'Туроператоры']];

function logQuery(before) {
  const p = new URLSearchParams({ limit: '150' });
  if (logState.q.trim()) p.set('q', logState.q.trim());
  if (logState.user) p.set('user', logState.user);
  if (logState.kind) p.set('kind', logState.kind);
  if (logState.from) p.set('from', logState.from);
  if (logState.to) p.set('to', logState.to);
  if (logState.money) p.set('money', '1');
  if (before) p.set('before', String(before));
  return '/api/log?' + p.toString();
}

async function logLoad(root, more) {
  const seq = ++logState.seq;
  const last = logState.items[logState.items.length - 1];
  try {
    const r = await api('GET', logQuery(more && last ? last.t : 0));
    if (seq !== logState.seq) return;
    logState.items = more ? logState.items.concat(r.items || []) : (r.items || []);
    logState.more = !!r.more;
    logState.users = r.users || [];
  } catch (e) {
    if (seq === logState.seq) toast(e.message);
    return;
  }
  logDrawList(root);
  logDrawUsers(root);
}

// One journal row; `withKind` shows the kind label (the card's history leaves it out).
function logRowHtml(e, withKind) {
  const money = isMoneyLog(e);
  const kind = withKind ? logKindLabel(e) : '';
  const openable = (e.k === 'tour' || e.k === 'visa' || e.k === 'group') && e.id;
  return '<div class="mg-log-row' + (money ? ' money' : '') + (openable ? ' open' : '') + '"' +
    (openable ? ' data-act="open" data-k="' + esc(e.k) + '" data-id="' + esc(e.id) + '"' : '') + '>' +
    '<span class="mg-log-icon">' + logIcon(e) + '</span><div class="mg-log-main"><div class="mg-log-head">' +
    (kind ? '<span class="mg-log-kind k-' + esc(e.k) + '">' + esc(kind) + '</span>' : '') +
    (e.n ? '<b>' + esc(e.n) + '</b>' : '') + (money ? '<span class="mg-log-money">' + esc('Изменение цены') + '</span>' : '') +
    '</div><div class="mg-log-text">' + esc(e.d || '') + '</div></div><div class="mg-log-by">' + esc(e.u || '') +
    '<span>' + esc(hhmm(e.t)) + '</span></div></div>';
}

function logDrawList(root) {
  const box = root.querySelector('.mg-log-list');
  if (!logState.items.length) {
    box.innerHTML = mgEmpty('Записей нет');
    return;
  }
  const today = todayStr();
  box.innerHTML = logDays(logState.items, today).map((d) => '<div class="mg-log-day"><div class="mg-log-date">' +
    esc(d.label) + ' <span>' + d.items.length + '</span></div>' + d.items.map((e) => logRowHtml(e, true)).join('') +
    '</div>').join('') + (logState.more ? '<div class="mg-more">' + mgButton('more', 'Показать ещё') + '</div>' : '');
}

function logDrawUsers(root) {
  const sel = root.querySelector('[name=user]');
  const names = logState.users.slice();
  if (logState.user && !names.includes(logState.user)) names.push(logState.user);
  sel.innerHTML = '<option value="">' + esc('Все сотрудники') + '</option>' + names.map((n) =>
    '<option' + (n === logState.user ? ' selected' : '') + '>' + esc(n) + '</option>').join('');
}

function logOpen(k, id) {
  if (k === 'group') {
    openGroupCard(id);
    return;
  }
  mgOpenClient(id);
}

function logFilters() {
  return '<div class="mg-filters">' +
    '<input type="search" name="q" placeholder="Поиск по журналу" value="' + esc(logState.q) + '">' +
    '<select name="user"></select>' +
    '<select name="kind">' + LOG_KIND_CHOICES.map(([k, t]) => '<option value="' + k + '"' +
      (k === logState.kind ? ' selected' : '') + '>' + esc(t) + '</option>').join('') + '</select>' +
    '<label>' + esc('с') + ' <input type="date" name="from" value="' + esc(logState.from) + '"></label>' +
    '<label>' + esc('по') + ' <input type="date" name="to" value="' + esc(logState.to) + '"></label>' +
    '<label class="mg-check"><input type="checkbox" name="money"' + (logState.money ? ' checked' : '') + '> ' +
    esc('Только деньги') + '</label></div>';
}

function logWireFilters(root) {
  const filters = root.querySelector('.mg-filters');
  filters.addEventListener('input', (e) => {
    if (e.target.name !== 'q') return;
    logState.q = e.target.value;
    clearTimeout(logState.timer);
    logState.timer = setTimeout(() => logLoad(root, false), 300);
  });
  filters.addEventListener('change', (e) => {
    const t = e.target;
    if (t.name === 'q') return;
    logState[t.name] = t.type === 'checkbox' ? t.checked : t.value;
    logLoad(root, false);
  });
}

function logRender(main) {
  const root = mgRoot(main, 'mg-log', {
    more: () => logLoad(root, true),
    open: (b) => logOpen(b.dataset.k, b.dataset.id),
  });
  root.innerHTML = logFilters() + '<div class="mg-log-list">' + mgEmpty('Загружаю…') + '</div>';
  logDrawUsers(root);
  logWireFilters(root);
  logLoad(root, false);
}

// Author tours ("Авторские туры"): cards with covers, status, start line and figures; the tour
// card with its fields, participants, payments, documents and the CSV export. Every change
// saves the whole tour.
'use strict';

const groupsState = { filter: 'active', main: null };

const GROUP_COVERS = {
  sea: 'linear-gradient(135deg,#0ea5e9,#22d3ee)', navy: 'linear-gradient(135deg,#02275C,#1d4ed8)',
  berry: 'linear-gradient(135deg,#9d174d,#f472b6)', night: 'linear-gradient(135deg,#111827,#4c1d95)',
  forest: 'linear-gradient(135deg,#14532d,#4ade80)', sunset: 'linear-gradient(135deg,#f97316,#e11d48)',
};
const GROUP_COVER_NAMES = { sea: 'Море', navy: 'Ночь над городом', berry: 'Ягода', night: 'Ночь', forest: 'Лес', sunset: 'Закат' };
const GROUP_FILTERS = [['active', 'Активные'], ['all', 'Все'], ['done', 'Завершённые'], ['cancel', 'Отменённые']];

function groupCoverStyle(g) {
  // encodeURIComponent leaves ' ( ) alone; inside url('…') they would end the address.
  if (g.cover) return 'background-image:url(\'' + mgFileUrl(g.cover).replace(/['()]/g, (ch) => '%' + ch.charCodeAt(0).toString(16)) + '\')';
  const keys = Object.keys(GROUP_COVERS);
  const key = GROUP_COVERS[g.coverColor] ? g.coverColor : keys[colorIndex(g.title || '') % keys.length];
  return 'background:' + GROUP_COVERS[key];
}

function groupsVisible() {
  const f = groupsState.filter;
  return GROUPS.filter((g) => (f === 'all' ? true : f === 'active' ? groupActive(g) : g.status === f))
    .sort((a, b) => String(a.from || '9999').localeCompare(String(b.from || '9999')));
}

function groupCardHtml(g, today) {
  const f = groupFigures(g, today);
  const cur = g.currency || '$';
  const dates = g.from ? dmy(g.from) + (g.to ? ' — ' + dmy(g.to) : '') : '';
  return '<article class="mg-group" data-act="opengroup" data-id="' + esc(g.id) + '"><div class="mg-group-cover" style="' +
    esc(groupCoverStyle(g)) + '"><span class="mg-group-status s-' + esc(g.status) + '">' + esc(GROUP_STATUS[g.status] || '') +
    '</span><h3>' + esc(g.title) + '</h3><div>' + esc(g.dest || '') + '</div></div><div class="mg-group-body">' +
    '<div class="mg-group-when"><b>' + esc(groupStartLine(g, today)) + '</b> ' + esc(dates) + '</div>' +
    '<div class="mg-group-figs"><span>' + esc('Участников') + ' <b>' + f.going + (g.seats ? ' / ' + esc(g.seats) : '') + '</b></span>' +
    '<span>' + esc('К оплате') + ' <b>' + esc(moneyText(f.due, cur)) + '</b></span>' +
    '<span>' + esc('Оплачено') + ' <b>' + esc(moneyText(f.paid, cur)) + '</b></span>' +
    '<span>' + esc('Осталось') + ' <b class="' + (f.left > 0 ? 'mg-neg' : '') + '">' + esc(moneyText(f.left, cur)) + '</b></span>' +
    (f.passport ? '<span class="mg-warn">' + esc('Проблемы с паспортом:') + ' <b>' + f.passport + '</b></span>' : '') +
    '<span>' + esc('Прибыль') + ' <b>' + (f.profit === null ? '—' : esc(moneyText(f.profit, cur))) + '</b></span>' +
    '<span>' + esc('Документов') + ' <b>' + f.docs + '</b></span></div></div></article>';
}

function groupsDraw() {
  const main = groupsState.main;
  if (!main || !main.isConnected) return;
  const list = groupsVisible();
  const today = todayStr();
  main.querySelector('.mg-groups-filter').innerHTML = GROUP_FILTERS.map(([k, t]) => '<button type="button" class="mg-tab' +
    (groupsState.filter === k ? ' on' : '') + '" data-act="gfilter" data-f="' + k + '">' + esc(t) + '</button>').join('');
  main.querySelector('.mg-groups-list').innerHTML = list.length ? list.map((g) => groupCardHtml(g, today)).join('')
    : mgEmpty('Авторских туров пока нет');
}

function groupsRedraw() {
  groupsDraw();
  groupCardRefresh();
}

function groupsRender(main) {
  const root = mgRoot(main, 'mg-groups', {
    gfilter: (b) => { groupsState.filter = b.dataset.f; groupsDraw(); },
    opengroup: (b) => openGroupCard(b.dataset.id),
    newgroup: () => openGroupCard(''),
  });
  groupsState.main = root;
  root.innerHTML = '<div class="mg-bar-top"><div class="mg-tabs mg-groups-filter"></div>' +
    mgButton('newgroup', '+ Новый тур', 'primary') + '</div><div class="mg-groups-list"></div>';
  groupsDraw();
}

// ---- the tour card -----------------------------------------------------------------------

const groupCard = { dlg: null, id: '' };

async function groupSave(g) {
  const r = g.id ? await api('PUT', '/api/groups/' + g.id, g) : await api('POST', '/api/groups', g);
  const i = GROUPS.findIndex((x) => x.id === r.group.id);
  if (i >= 0) GROUPS[i] = r.group;
  else GROUPS.push(r.group);
  groupsDraw();
  return r.group;
}

function groupFieldsHtml(g) {
  const input = (name, label, type, extra) => '<label class="mg-field">' + esc(label) + '<input name="' + name + '" type="' +
    (type || 'text') + '" value="' + esc(g[name] === undefined || g[name] === 0 && (name === 'cost' || name === 'price') ? '' : String(g[name])) + '"' + (extra || '') + '></label>';
  const select = (name, label, options, value) => '<label class="mg-field">' + esc(label) + '<select name="' + name + '">' +
    options.map(([v, t]) => '<option value="' + esc(v) + '"' + (v === value ? ' selected' : '') + '>' + esc(t) + '</option>').join('') +
    '</select></label>';
  return '<div class="mg-form mg-grid2">' + input('title', 'Название') + input('dest', 'Направление') +
    input('from', 'Вылет', 'date') + input('to', 'Возвращение', 'date') + input('price', 'Цена на человека', 'number', ' min="0" step="any"') +
    input('cost', 'Себестоимость на человека', 'number', ' min="0" step="any"') +
    select('currency', 'Валюта', [['$', '$'], ['€', '€'], ['сум', 'сум'], ['₽', '₽']], g.currency || '$') +
    input('seats', 'Мест', 'number', ' min="0" max="1000"') +
    select('status', 'Статус', Object.entries(GROUP_STATUS), g.status || 'sale') + input('guide', 'Гид') +
    select('coverColor', 'Обложка', [['', 'Автоматически']].concat(Object.entries(GROUP_COVER_NAMES)), g.coverColor || '') +
    '<label class="mg-field">' + esc('Своя картинка обложки') + '<input type="file" name="coverFile" accept="image/png,image/jpeg,image/webp"></label>' +
    '<label class="mg-field wide">' + esc('Программа по дням') + '<textarea name="program" rows="3">' + esc(g.program || '') + '</textarea></label>' +
    '<label class="mg-field wide">' + esc('Заметки') + '<textarea name="notes" rows="2">' + esc(g.notes || '') + '</textarea></label></div>';
}

function groupReadFields(el, g) {
  const v = (n) => el.querySelector('[name="' + n + '"]').value.trim();
  return { ...g, title: v('title'), dest: v('dest'), from: v('from'), to: v('to'), price: Number(v('price')) || 0,
    cost: Number(v('cost')) || 0, currency: v('currency'), seats: Number(v('seats')) || 0, status: v('status'),
    guide: v('guide'), coverColor: v('coverColor'), program: v('program'), notes: v('notes') };
}

function groupMembersHtml(g, today) {
  const cur = g.currency || '$';
  const rows = (g.members || []).map((m, i) => {
    const problem = m.cancel ? '' : passportProblem(m, g, today);
    return [String(i + 1), '<a href="#" data-act="member" data-id="' + esc(m.id) + '">' + esc(m.name) + '</a>' +
      (m.cancel ? ' <span class="mg-dim">' + esc('Отказался') + '</span>' : ''), esc(m.phone || ''),
      problem ? '<span class="mg-warn">' + esc(problem) + '</span>' : '✓', esc(moneyText(Number(m.price) || 0, cur)),
      esc(moneyText(memberPaid(m), cur)), memberLeft(m) > 0 ? '<b class="mg-neg">' + esc(moneyText(memberLeft(m), cur)) + '</b>' : '0',
      mgButton('pay', '+ Оплата', 'tiny', ' data-id="' + esc(m.id) + '"')];
  });
  return rows.length ? mgTable(['№', 'Участник', 'Телефон', 'Паспорт', 'К оплате', 'Оплачено', 'Осталось', ''], rows)
    : mgEmpty('Участников пока нет');
}

function groupDocsHtml(g) {
  const docs = (g.docs || []).map((d) => '<a href="' + esc(mgFileUrl(d.id, d.name)) + '" target="_blank">📄 ' + esc(d.name) + '</a>');
  return '<div class="mg-docs">' + (docs.join(' ') || '<span class="mg-dim">' + esc('Документов нет') + '</span>') +
    ' <label class="btn small mg-file">' + esc('Добавить документ') + '<input type="file" name="gdoc" hidden></label></div>';
}

function groupCardBody(g) {
  const today = todayStr();
  const f = groupFigures(g, today);
  const cur = g.currency || '$';
  const figs = g.id ? mgFigures([['Участников', String(f.going)], ['К оплате', moneyText(f.due, cur)],
    ['Оплачено', moneyText(f.paid, cur)], ['Осталось', moneyText(f.left, cur)],
    ['Прибыль', f.profit === null ? '—' : moneyText(f.profit, cur)]]) : '';
  return figs + groupFieldsHtml(g) + (g.id ? '<h3>' + esc('Участники') + '</h3>' + groupMembersHtml(g, today) +
    '<div class="mg-row">' + mgButton('addmember', '+ Участник', 'small primary') + '</div><h3>' + esc('Документы тура') + '</h3>' +
    groupDocsHtml(g) : '');
}

function groupCurrent() {
  return GROUPS.find((x) => x.id === groupCard.id) || null;
}

// Redraws an open tour card after a reload (unless the user is typing in it).
function groupCardRefresh() {
  const d = groupCard.dlg;
  if (!d || d.closed || !groupCard.id || d.el.contains(document.activeElement) && document.activeElement.tagName !== 'BUTTON') return;
  const g = groupCurrent();
  if (g) d.el.querySelector('.dlg-body').innerHTML = groupCardBody(g);
}

const GROUP_MAX_SEATS = 1000;

// What the server would refuse in the tour's fields, found before sending: [name, message].
function groupProblem(el) {
  const v = (n) => el.querySelector('[name="' + n + '"]').value.trim();
  const negative = (n) => Number(v(n)) < 0;
  if (!v('title')) return ['title', 'Укажите название тура'];
  if (negative('price')) return ['price', 'Цена не может быть меньше нуля'];
  if (negative('cost')) return ['cost', 'Себестоимость не может быть меньше нуля'];
  const seats = Number(v('seats'));
  if (seats < 0 || seats > GROUP_MAX_SEATS || !Number.isInteger(seats)) return ['seats', 'Мест может быть от 0 до 1000'];
  return null;
}

async function groupCardSave(d) {
  const base = groupCurrent() || { members: [], docs: [] };
  clearFieldErrors(d.el);
  const problem = groupProblem(d.el);
  if (problem) {
    showFieldError(d.el.querySelector('[name="' + problem[0] + '"]'), problem[1]);
    return false;
  }
  const g = groupReadFields(d.el, base);
  const file = d.el.querySelector('[name=coverFile]').files[0];
  try {
    if (file) g.cover = (await mgUpload(file)).id;
    const saved = await groupSave(g);
    groupCard.id = saved.id;
    toast(base.id ? 'Тур сохранён' : 'Тур создан');
    playSound('save');
    d.el.querySelector('.dlg-body').innerHTML = groupCardBody(saved);
    // A tour saved for the first time is a saved tour from now on: its title, "Удалить", "Excel".
    d.setTitle(groupCardTitle(saved));
    d.setButtons(groupCardButtons(saved));
    return false;
  } catch (e) {
    toast(e.message);
    return false;
  }
}

async function groupDelete(d) {
  const g = groupCurrent();
  if (!g || !(await askConfirm('Удалить тур «' + g.title + '»?'))) return false; // i18n-skip: a composed text
  try {
    const r = await api('DELETE', '/api/groups/' + g.id);
    GROUPS = GROUPS.filter((x) => x.id !== g.id);
    groupsDraw();
    playSound('delete');
    return true;
  } catch (e) {
    toast(e.message);
    return false;
  }
}

function groupExport() {
  const g = groupCurrent();
  if (!g) return;
  mgDownload(groupFileName(g), csvText(groupCsvRows(g, todayStr())));
  toast('Файл для Excel сохранён в «Загрузки»');
}

function groupCardTitle(g) {
  if (!g.id) return 'Новый авторский тур';
  return g.title || 'Авторский тур';
}

// A saved tour can be exported, and deleted by the head or the one who made it.
function groupCardButtons(g) {
  const buttons = [{ text: 'Сохранить', primary: true, onClick: (h) => groupCardSave(h) }];
  if (g.id) {
    buttons.unshift({ text: 'Excel', onClick: () => { groupExport(); return false; } });
    if (isHead() || (me && g.createdBy === me.name)) buttons.unshift({ text: 'Удалить', onClick: (h) => groupDelete(h) });
  }
  return buttons;
}

function openGroupCard(id) {
  const g = id ? GROUPS.find((x) => x.id === id) : { title: '', status: 'sale', currency: '$', members: [], docs: [] };
  if (!g) return toast('Этот тур уже удалён');
  groupCard.id = id;
  const d = openDialog({ title: groupCardTitle(g), body: groupCardBody(g), buttons: groupCardButtons(g), wide: true });
  d.el.classList.add('mg-group-dlg');
  groupCard.dlg = d;
  d.el.addEventListener('click', (e) => {
    const b = e.target.closest('[data-act]');
    if (!b) return;
    e.preventDefault();
    if (b.dataset.act === 'addmember') openMemberCard('');
    if (b.dataset.act === 'member') openMemberCard(b.dataset.id);
    if (b.dataset.act === 'pay') openPayment(b.dataset.id);
  });
  d.el.addEventListener('change', (e) => {
    if (e.target.name === 'gdoc') groupAddDoc(e.target, null);
  });
}

async function groupAddDoc(input, memberId) {
  const file = input.files[0];
  input.value = '';
  const g = groupCurrent();
  if (!file || !g) return;
  if (file.size > 25 * 1024 * 1024) return toast('Файл больше 25 МБ');
  try {
    const up = await mgUpload(file);
    const doc = { id: up.id, name: file.name, size: up.size, at: Date.now(), by: me.name };
    const copy = structuredClone(g);
    if (memberId) copy.members.find((m) => m.id === memberId).docs.push(doc);
    else copy.docs.push(doc);
    const saved = await groupSave(copy);
    groupCard.dlg.el.querySelector('.dlg-body').innerHTML = groupCardBody(saved);
    toast('Документ добавлен');
  } catch (e) {
    toast(e.message);
  }
}

// ---- participants and payments -----------------------------------------------------------

function memberFieldsHtml(m) {
  const input = (name, label, type) => '<label class="mg-field">' + esc(label) + '<input name="' + name + '" type="' + (type || 'text') +
    '" value="' + esc(m[name] === undefined ? '' : String(m[name])) + '"></label>';
  return '<div class="mg-form mg-grid2">' + input('name', 'Имя и фамилия') + input('phone', 'Телефон') +
    input('birth', 'Дата рождения', 'date') + input('passport', 'Паспорт') + input('passExp', 'Паспорт до', 'date') +
    input('price', 'К оплате', 'number') + input('room', 'Размещение') +
    '<label class="mg-check"><input type="checkbox" name="cancel"' + (m.cancel ? ' checked' : '') + '> ' + esc('Отказался от поездки') +
    '</label><label class="mg-field wide">' + esc('Заметки') + '<textarea name="notes" rows="2">' + esc(m.notes || '') + '</textarea></label></div>';
}

function memberPaymentsHtml(m, cur) {
  const rows = (m.payments || []).map((p) => [esc(dmy(p.date || '')), esc(moneyText(Number(p.amount) || 0, cur)),
    esc(p.method || ''), esc(p.by || ''), mgButton('delpay', '✕', 'tiny', ' title="' + esc('Удалить оплату') + '" data-id="' + esc(p.id) + '"')]);
  return rows.length ? mgTable(['Дата', 'Сумма', 'Способ', 'Принял', ''], rows) : mgEmpty('Оплат пока нет');
}

function openMemberCard(memberId) {
  const g = groupCurrent();
  if (!g) return;
  const m = memberId ? g.members.find((x) => x.id === memberId) : { name: '', price: g.price || 0, payments: [], docs: [] };
  if (!m) return;
  const cur = g.currency || '$';
  const body = memberFieldsHtml(m) + (memberId ? '<h3>' + esc('Оплаты') + '</h3><div class="mg-pays">' + memberPaymentsHtml(m, cur) +
    '</div>' + '<h3>' + esc('Документы участника') + '</h3><div class="mg-docs">' + (m.docs || []).map((d) =>
    '<a href="' + esc(mgFileUrl(d.id, d.name)) + '" target="_blank">📄 ' + esc(d.name) + '</a>').join(' ') +
    ' <label class="btn small mg-file">' + esc('Добавить документ') + '<input type="file" name="mdoc" hidden></label></div>' : '');
  const d = openDialog({ title: memberId ? m.name : 'Новый участник', body, wide: true, buttons: [
    ...(memberId ? [{ text: 'Удалить участника', onClick: () => memberRemove(memberId) }] : []),
    { text: 'Отмена' },
    { text: 'Сохранить', primary: true, onClick: (h) => memberSave(h, memberId) },
  ] });
  d.el.addEventListener('click', (e) => {
    const b = e.target.closest('[data-act=delpay]');
    if (b) paymentRemove(memberId, b.dataset.id, d);
  });
  d.el.addEventListener('change', (e) => {
    if (e.target.name === 'mdoc') groupAddDoc(e.target, memberId);
  });
}

async function groupChange(mutate) {
  const g = groupCurrent();
  if (!g) return null;
  const copy = structuredClone(g);
  mutate(copy);
  try {
    const saved = await groupSave(copy);
    if (groupCard.dlg && !groupCard.dlg.closed) groupCard.dlg.el.querySelector('.dlg-body').innerHTML = groupCardBody(saved);
    return saved;
  } catch (e) {
    toast(e.message);
    return null;
  }
}

async function memberSave(d, memberId) {
  const v = (n) => d.el.querySelector('[name="' + n + '"]').value.trim();
  const fields = { name: v('name'), phone: v('phone'), birth: v('birth'), passport: v('passport'), passExp: v('passExp'),
    price: Number(v('price')) || 0, room: v('room'), notes: v('notes'), cancel: d.el.querySelector('[name=cancel]').checked };
  clearFieldErrors(d.el);
  if (!fields.name) { showFieldError(d.el.querySelector('[name=name]'), 'Укажите имя участника'); return false; }
  if (!(await memberTwinsAccepted(fields, memberId))) return false;
  const saved = await groupChange((g) => {
    if (memberId) Object.assign(g.members.find((m) => m.id === memberId), fields);
    else g.members.push({ ...fields, payments: [], docs: [] });
  });
  if (saved) toast('Участник сохранён');
  return !!saved;
}

const TWIN_REASONS = { name: 'то же имя', passport: 'тот же номер паспорта', both: 'то же имя и тот же номер паспорта' };

// A participant added twice (the same passport number or the same name) is asked about first;
// so is a participant whose name or passport is changed into another one's.
async function memberTwinsAccepted(fields, memberId) {
  const g = groupCurrent();
  if (!g) return true;
  const before = memberId && g.members.find((m) => m.id === memberId);
  if (before && nameKey(before.name) === nameKey(fields.name) && passportKey(before.passport) === passportKey(fields.passport)) {
    return true;
  }
  const twins = memberTwins(g.members, fields, memberId);
  return !twins.length || askMemberTwins(twins, !memberId);
}

function askMemberTwins(twins, adding) {
  const rows = twins.map(({ member, by }) => '<li><b translate="no">' + esc(member.name) + '</b>' +
    (member.passport ? ' <span translate="no">' + esc(member.passport) + '</span>' : '') + ' — <span>' +
    esc(TWIN_REASONS[by.length > 1 ? 'both' : by[0]]) + '</span>' +
    (member.cancel ? ' <span class="mg-dim">' + esc('Отказался') + '</span>' : '') + '</li>').join('');
  return new Promise((resolve) => {
    let answer = false;
    const d = openDialog({
      title: 'Этот участник уже есть в туре',
      body: '<ul class="mg-twins">' + rows + '</ul><p class="dlg-text">' + esc(adding ? 'Всё равно добавить?' : 'Всё равно сохранить?') + '</p>',
      buttons: [
        { text: 'Отмена' },
        { text: adding ? 'Добавить ещё раз' : 'Сохранить', primary: true, onClick: () => { answer = true; } },
      ],
    });
    d.el.classList.add('mg-twin-dlg');
    const close = d.close;
    d.close = () => { close(); resolve(answer); };
  });
}

async function memberRemove(memberId) {
  if (!(await askConfirm('Удалить участника из тура?'))) return false;
  return !!(await groupChange((g) => { g.members = g.members.filter((m) => m.id !== memberId); }));
}

async function paymentRemove(memberId, payId, d) {
  if (!(await askConfirm('Удалить оплату?'))) return;
  const saved = await groupChange((g) => {
    const m = g.members.find((x) => x.id === memberId);
    m.payments = m.payments.filter((p) => p.id !== payId);
  });
  if (saved) {
    const m = saved.members.find((x) => x.id === memberId);
    d.el.querySelector('.mg-pays').innerHTML = memberPaymentsHtml(m, saved.currency || '$');
  }
}

function openPayment(memberId) {
  const g = groupCurrent();
  const m = g && g.members.find((x) => x.id === memberId);
  if (!m) return;
  const left = memberLeft(m);
  const body = '<p>' + esc(m.name) + ' · ' + esc('осталось') + ' ' + esc(moneyText(left, g.currency || '$')) + '</p><div class="mg-form">' +
    '<label class="mg-field">' + esc('Сумма') + '<input name="amount" type="number" min="0" step="any" value="' + (left || '') + '"></label>' +
    '<label class="mg-field">' + esc('Дата') + '<input name="date" type="date" value="' + todayStr() + '"></label>' +
    '<label class="mg-field">' + esc('Способ') + '<select name="method">' +
    ['Наличные', 'Карта', 'Перевод'].map((m) => '<option value="' + m + '">' + esc(m) + '</option>').join('') + '</select></label><label class="mg-field">' + esc('Примечание') +
    '<input name="note"></label></div>';
  openDialog({ title: 'Оплата', body, buttons: [{ text: 'Отмена' }, { text: 'Добавить оплату', primary: true, onClick: async (h) => {
    const v = (n) => h.el.querySelector('[name="' + n + '"]').value.trim();
    const amount = Number(v('amount'));
    clearFieldErrors(h.el);
    if (!(amount > 0)) { showFieldError(h.el.querySelector('[name=amount]'), 'Укажите сумму оплаты'); return false; }
    const saved = await groupChange((x) => {
      x.members.find((y) => y.id === memberId).payments.push({ amount, date: v('date'), method: v('method'), note: v('note') });
    });
    if (saved) { toast('Оплата добавлена'); playSound('sale'); }
    return !!saved;
  } }] });
}

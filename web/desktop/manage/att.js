// Attendance: the clock dialog for marking arrival and departure (with the reason asked on a
// 409 "need_reason"), the head's month table, one day's detail with fine changes, and the
// schedule settings.
'use strict';

const attState = { mine: null, month: '', data: null, main: null };

const ATT_STATUS = {
  future: '', before: '', off: 'Выходной', wait: 'Ещё не пришёл', absent: 'Не пришёл', work: 'На работе', late: 'Опоздал',
  done: 'Отработал',
};
const ATT_DAYS = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'];
const ATT_CURS = ['сум', '$', '€', '₽'];

async function refreshAtt() {
  try {
    attState.mine = await api('GET', '/api/att/me');
  } catch (e) {
    attState.mine = null;
  }
  return attState.mine;
}

// Opened by the frame 2 s after entering, before the reminders: only for tracked staff who may mark here, on a
// workday, before the arrival mark. `force` opens it whatever the state (the menu button).
async function openAttClock(force) {
  const s = await refreshAtt();
  if (!s) return;
  if (!force && !(s.tracked && s.canMark && s.workday && !(s.today && s.today.in))) return;
  attClockDialog(s);
}

function attClockBody(s) {
  const t = s.today || {};
  const lines = [];
  if (t.in) lines.push('Приход: ' + hhmm(t.in) + (t.lateMin ? ' (опоздание ' + t.lateMin + ' мин)' : ''));
  if (t.out) lines.push('Уход: ' + hhmm(t.out));
  return '<div class="mg-clock"><div class="mg-clock-time" data-clock>' + esc(hhmm(s.now || Date.now())) + '</div>' +
    '<div class="mg-dim">' + esc('График:') + ' ' + esc(s.settings.start + '–' + s.settings.end) + '</div>' +
    lines.map((l) => '<p>' + esc(l) + '</p>').join('') +
    (s.canMark ? '' : '<p class="mg-warn">' + esc('Отметить приход и уход можно только в программе на рабочем компьютере') + '</p>') +
    (s.timeOk === false ? '<p class="mg-warn">' + esc('Время не проверено по интернету') + '</p>' : '') + '</div>';
}

function attClockDialog(s) {
  const t = s.today || {};
  const buttons = [{ text: 'Закрыть' }];
  if (!t.in) buttons.push({ text: 'Пришёл на работу', primary: true, onClick: () => attMark('in', '') });
  else if (!t.out) buttons.push({ text: 'Ушёл с работы', primary: true, onClick: () => attMark('out', '') });
  const d = openDialog({ title: 'Табель', body: attClockBody(s), buttons });
  const skew = (s.now || Date.now()) - Date.now();
  const timer = setInterval(() => {
    const el = d.el.querySelector('[data-clock]');
    if (!el || d.closed) return clearInterval(timer);
    el.textContent = hhmm(Date.now() + skew);
  }, 1000);
}

// Sends a mark; a "need_reason" refusal (409) asks for the reason and sends again.
async function attMark(kind, reason) {
  let r;
  try {
    r = await api('POST', '/api/att/' + kind, { reason });
  } catch (e) {
    if (e.status === 409 && e.data && e.data.error === 'need_reason') {
      attAskReason(kind, e.data);
      return true;
    }
    toast(e.message);
    return false;
  }
  const time = hhmm(r.now || Date.now());
  toast(kind === 'in' ? '✅ Приход отмечен: ' + time : '🚪 Уход отмечен: ' + time);
  playSound('save');
  refreshAtt();
  if (currentView() === 'att') attLoad();
  return true;
}

function attAskReason(kind, info409) {
  let text;
  if (kind === 'in') {
    text = 'Вы опаздываете на ' + info409.lateMin + ' мин.' + (info409.fine ? ' Штраф: ' + moneyText(info409.fine, info409.cur) + '.' : '');
  } else {
    text = 'До конца рабочего дня ещё ' + info409.earlyMin + ' мин.';
  }
  const d = openDialog({ title: 'Укажите причину', body: '<p>' + esc(text) + '</p><textarea name="reason" rows="3" placeholder="' +
    esc('Причина') + '"></textarea>', buttons: [{ text: 'Отмена' }, { text: 'Отправить', primary: true, onClick: async () => {
    const field = d.el.querySelector('[name=reason]');
    const reason = field.value.trim();
    if (Array.from(reason).length < 3) { showFieldError(field, 'Напишите причину'); return false; }
    return attMark(kind, reason);
  } }] });
}

// ---- the head's month table --------------------------------------------------------------

function attCellText(day) {
  if (day.status === 'off') return 'вых';
  if (day.status === 'absent') return 'н/я';
  if (day.status === 'wait') return '…';
  if (day.in) return hhmm(day.in);
  return '';
}

// A time breaks after its colon, so that a day's column stays two digits wide.
function attCellHtml(day) {
  return esc(attCellText(day)).replace(':', ':<wbr>');
}

// The month fits the window's width: the columns have fixed shares (colgroup and CSS), the
// days share what the name and the totals leave; a narrow window scrolls the table in its box.
function attTableHtml(data) {
  const days = data.users.length ? data.users[0].days.map((d) => d.date) : [];
  const cols = '<colgroup><col class="mg-att-col-name">' + days.map(() => '<col>').join('') +
    '<col class="mg-att-col-n"><col class="mg-att-col-n"><col class="mg-att-col-fines"></colgroup>';
  const head = '<tr><th>' + esc('Сотрудник') + '</th>' + days.map((d) => '<th' + (d === data.today ? ' class="today"' : '') + '>' +
    Number(d.slice(8)) + '</th>').join('') + '<th>' + esc('Опозданий') + '</th><th>' + esc('Пропусков') + '</th><th>' +
    esc('Штрафы') + '</th></tr>';
  const rows = data.users.map((u) => '<tr><td class="mg-att-name">' + esc(u.name) + '</td>' + u.days.map((d) => {
    const fine = (d.late && d.late.amount) || (d.absent && d.absent.amount);
    const pardon = (d.late && d.late.pardon) || (d.absent && d.absent.pardon);
    return '<td class="mg-att-cell s-' + d.status + (fine ? ' fine' : '') + (pardon ? ' pardon' : '') + (d.noOut ? ' noout' : '') +
      '" data-act="day" data-user="' + esc(u.id) + '" data-date="' + d.date + '" title="' + esc(ATT_STATUS[d.status] || '') + '">' +
      attCellHtml(d) + '</td>';
  }).join('') + '<td>' + u.lates + '</td><td>' + u.absents + '</td><td>' + esc(curText(u.fines || {})) + '</td></tr>').join('');
  return '<div class="mg-table-wrap mg-att-wrap"><table class="mg-table mg-att">' + cols + head + rows + '</table></div>';
}

async function attLoad() {
  const root = attState.main;
  if (!root || !root.isConnected) return;
  try {
    attState.data = await api('GET', '/api/att?month=' + attState.month);
  } catch (e) {
    toast(e.message);
    return;
  }
  attDraw();
}

function attDraw() {
  const root = attState.main;
  const data = attState.data;
  if (!root || !root.isConnected || !data) return;
  root.querySelector('.mg-month-name').textContent = monthTitle(attState.month);
  root.querySelector('.mg-att-body').innerHTML = (data.users.length ? attTableHtml(data) : mgEmpty('В табеле нет агентов')) +
    '<div class="mg-legend"><span class="s-work">' + esc('вовремя') + '</span><span class="s-late">' + esc('опоздание') +
    '</span><span class="s-absent">' + esc('пропуск') + '</span><span class="s-off">' + esc('выходной') + '</span></div>' +
    (data.timeOk === false ? '<p class="mg-warn">' + esc('Время не проверено по интернету') + '</p>' : '');
}

function attFineHtml(kind, fine) {
  if (!fine) return '';
  const title = kind === 'late' ? 'Штраф за опоздание' : 'Штраф за пропуск';
  return '<fieldset class="mg-fine" data-kind="' + kind + '"><legend>' + esc(title) + '</legend><p>' + esc('Автоматически:') + ' ' +
    esc(moneyText(fine.auto, fine.cur)) + ' · ' + esc('Действует:') + ' <b>' + esc(moneyText(fine.amount, fine.cur)) + '</b>' +
    (fine.pardon ? ' · ' + esc('помилован') : '') + (fine.by ? ' <span class="mg-dim">(' + esc(fine.by) + ')</span>' : '') + '</p>' +
    '<div class="mg-row"><input type="number" min="0" step="any" name="amount" placeholder="' + esc('Новая сумма') + '" value="' +
    (fine.changed ? fine.amount : '') + '"><label class="mg-check"><input type="checkbox" name="pardon"' + (fine.pardon ? ' checked' : '') +
    '> ' + esc('Помиловать') + '</label><input name="note" placeholder="' + esc('Комментарий') + '" value="' + esc(fine.note || '') +
    '"></div><div class="mg-row">' + mgButton('finesave', 'Сохранить штраф', 'small primary') +
    mgButton('fineauto', 'Вернуть автоматический', 'small') + '</div></fieldset>';
}

function attDayBody(u, d) {
  const lines = [['Статус', ATT_STATUS[d.status] || '—']];
  if (d.in) lines.push(['Приход', hhmm(d.in) + (d.inReason ? ' — ' + d.inReason : '')]);
  if (d.out) lines.push(['Уход', hhmm(d.out) + (d.outReason ? ' — ' + d.outReason : '')]);
  if (d.lateMin) lines.push(['Опоздание', d.lateMin + ' мин']);
  if (d.earlyMin) lines.push(['Ушёл раньше', 'на ' + d.earlyMin + ' мин']);
  if (d.noOut) lines.push(['Уход', 'не отмечен']);
  if (d.timeWarn) lines.push(['Время', 'не проверено по интернету']);
  return '<dl class="mg-dl">' + lines.map(([k, v]) => '<dt>' + esc(k) + '</dt><dd>' + esc(v) + '</dd>').join('') + '</dl>' +
    attFineHtml('late', d.late) + attFineHtml('absent', d.absent);
}

function attOpenDay(userId, date) {
  const u = attState.data.users.find((x) => x.id === userId);
  const day = u && u.days.find((x) => x.date === date);
  if (!day) return;
  const d = openDialog({ title: u.name + ' · ' + dmy(date), body: attDayBody(u, day), buttons: [{ text: 'Закрыть' }] });
  d.el.addEventListener('click', async (e) => {
    const b = e.target.closest('[data-act]');
    if (!b) return;
    const box = b.closest('.mg-fine');
    const body = { user: userId, date, kind: box.dataset.kind, pardon: false, note: '' };
    if (b.dataset.act === 'finesave') {
      const field = box.querySelector('[name=amount]');
      const amount = field.value.trim();
      clearFieldErrors(box);
      if (amount !== '' && !(Number(amount) >= 0)) return showFieldError(field, 'Сумма не может быть меньше нуля');
      if (amount !== '') body.amount = Number(amount);
      body.pardon = box.querySelector('[name=pardon]').checked;
      body.note = box.querySelector('[name=note]').value.trim();
    }
    try {
      const r = await api('POST', '/api/att/fine', body);
      Object.assign(day, r.day);
      d.el.querySelector('.dlg-body').innerHTML = attDayBody(u, day);
      toast('Штраф сохранён');
      attLoad();
    } catch (err) {
      toast(err.message);
    }
  });
}

// What the server would refuse in the schedule, found before sending: [name, message].
function attScheduleProblem(s) {
  const minutes = (t) => (/^\d\d:\d\d$/.test(t) ? Number(t.slice(0, 2)) * 60 + Number(t.slice(3)) : NaN);
  if (!(minutes(s.start) >= 0)) return ['start', 'Проверьте время начала и конца рабочего дня'];
  if (!(minutes(s.end) > minutes(s.start))) return ['end', 'Конец дня должен быть позже начала'];
  if (!(s.grace >= 0 && s.grace <= 180)) return ['grace', 'Опоздание без штрафа — от 0 до 180 минут'];
  if (!(s.lateFine >= 0)) return ['lateFine', 'Штраф не может быть меньше нуля'];
  if (!(s.absFine >= 0)) return ['absFine', 'Штраф не может быть меньше нуля'];
  return null;
}

function attSettingsDialog() {
  const s = (attState.data && attState.data.settings) || {};
  const cur = (name, value) => '<select name="' + name + '">' + ATT_CURS.map((c) => '<option' + (c === value ? ' selected' : '') + '>' +
    esc(c) + '</option>').join('') + '</select>';
  const off = ATT_DAYS.map((t, i) => '<label class="mg-check"><input type="checkbox" name="off" value="' + (i + 1) + '"' +
    ((s.off || []).includes(i + 1) ? ' checked' : '') + '> ' + esc(t) + '</label>').join('');
  const body = '<div class="mg-form mg-grid2"><label class="mg-field">' + esc('Начало дня') + '<input type="time" name="start" value="' +
    esc(s.start || '09:00') + '"></label><label class="mg-field">' + esc('Конец дня') + '<input type="time" name="end" value="' +
    esc(s.end || '18:00') + '"></label><label class="mg-field">' + esc('Опоздание без штрафа, мин') + '<input type="number" name="grace" value="' +
    (s.grace || 0) + '"></label><div></div><label class="mg-field">' + esc('Штраф за каждый час опоздания') + '<input type="number" name="lateFine" value="' +
    (s.lateFine || 0) + '"></label><label class="mg-field">' + esc('Валюта') + cur('lateCur', s.lateCur) + '</label><label class="mg-field">' +
    esc('Штраф за пропуск дня') + '<input type="number" name="absFine" value="' + (s.absFine || 0) + '"></label><label class="mg-field">' +
    esc('Валюта') + cur('absCur', s.absCur) + '</label></div><div class="mg-field">' + esc('Выходные дни') + '<div class="mg-row">' + off +
    '</div></div>';
  const d = openDialog({ title: 'График работы', body, buttons: [{ text: 'Отмена' }, { text: 'Сохранить', primary: true, onClick: async () => {
    const v = (n) => d.el.querySelector('[name="' + n + '"]').value;
    const body2 = { start: v('start'), end: v('end'), grace: Number(v('grace')), lateFine: Number(v('lateFine')), lateCur: v('lateCur'),
      absFine: Number(v('absFine')), absCur: v('absCur'),
      off: Array.from(d.el.querySelectorAll('[name=off]:checked')).map((x) => Number(x.value)) };
    clearFieldErrors(d.el);
    const problem = attScheduleProblem(body2);
    if (problem) {
      showFieldError(d.el.querySelector('[name="' + problem[0] + '"]'), problem[1]);
      return false;
    }
    try {
      await api('PUT', '/api/att/settings', body2);
      toast('График сохранён');
      attLoad();
      return true;
    } catch (e) {
      toast(e.message);
      return false;
    }
  } }] });
}

function attRender(main) {
  if (!attState.month) attState.month = mgMonthNow();
  const root = mgRoot(main, 'mg-attv', {
    prev: () => { attState.month = shiftMonth(attState.month, -1); attLoad(); },
    next: () => { attState.month = shiftMonth(attState.month, 1); attLoad(); },
    day: (b) => attOpenDay(b.dataset.user, b.dataset.date),
    schedule: attSettingsDialog,
    clock: () => openAttClock(true),
  });
  attState.main = root;
  root.innerHTML = '<div class="mg-bar-top">' + mgMonthNav(attState.month) + mgButton('schedule', 'График и штрафы', 'small') +
    mgButton('clock', 'Отметиться', 'small') + '</div><div class="mg-att-body">' + mgEmpty('Загружаю…') + '</div>';
  attLoad();
}

// The arithmetic of the sales, money and management screens: sums per currency, the month's
// sales and report figures, KPI, salaries and income, author-tour figures, journal and staff
// wording. Plain functions over plain data (the shared client rules come first); no page access.
'use strict';

// ---- sums per currency -------------------------------------------------------------------

function curAdd(map, cur, amount) {
  const key = cur || '$';
  map[key] = round2((map[key] || 0) + (Number(amount) || 0));
  return map;
}

function curMerge(into, from, factor = 1) {
  for (const cur of Object.keys(from)) curAdd(into, cur, from[cur] * factor);
  return into;
}

function curIsEmpty(map) {
  return Object.keys(map).every((k) => !map[k]);
}

// Amounts joined by " + " ("0" when there is nothing).
function curText(map) {
  const parts = Object.keys(map).filter((k) => map[k]).map((k) => moneyText(map[k], k));
  return parts.length ? parts.join(' + ') : '0';
}

// A total that may be negative: the largest amount first, the others after " + " or " − ".
function curSigned(map) {
  const keys = Object.keys(map).filter((k) => map[k]);
  if (!keys.length) return '0';
  keys.sort((a, b) => Math.abs(map[b]) - Math.abs(map[a]));
  let out = moneyText(map[keys[0]], keys[0]);
  for (const k of keys.slice(1)) {
    out += (map[k] < 0 ? ' − ' : ' + ') + moneyText(Math.abs(map[k]), k);
  }
  return out;
}

// The currency holding the largest amount ("$" when the map is empty).
function curMain(map) {
  let best = '$';
  let max = -Infinity;
  for (const k of Object.keys(map)) {
    if (map[k] > max) { max = map[k]; best = k; }
  }
  return best;
}

// ---- the month's sales -------------------------------------------------------------------

function monthOf(date) {
  return String(date || '').slice(0, 7);
}

function shiftMonth(month, n) {
  const [y, m] = month.split('-').map(Number);
  const d = new Date(Date.UTC(y, m - 1 + n, 1));
  return d.toISOString().slice(0, 7);
}

const MONTH_NAMES = ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август',
  'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь'];

function monthTitle(month) {
  const [y, m] = month.split('-').map(Number);
  return MONTH_NAMES[m - 1] + ' ' + y;
}

// Bought clients of a section sold in the month; an agent (user with role agent) sees own only.
function monthSales(list, month, section, user) {
  return list.filter((c) => sectionOf(c) === section && statusOf(c) === 'bought' &&
    monthOf(saleDate(c)) === month && (!user || isOwnSale(c, user)));
}

// Commission of a sale: tour commission, or a visa's profit (which may be negative).
function saleCommission(c) {
  return moneyAmount(c.commission, sectionOf(c) === 'visa');
}

// Report figures of a list of sales.
function reportFigures(sales, share) {
  const f = { count: sales.length, total: {}, commission: {}, margin: {}, bonus: {}, agency: {} };
  const buyers = new Set();
  for (const c of sales) {
    const cur = currencyOf(c);
    curAdd(f.total, cur, moneyAmount(c.price));
    curAdd(f.commission, cur, saleCommission(c));
    const m = overMargin(c);
    if (m) {
      const b = marginBonus(m, share);
      curAdd(f.margin, cur, m);
      curAdd(f.bonus, cur, b);
      curAdd(f.agency, cur, m - b);
    }
    buyers.add(onlyDigits(c.phone).slice(-9) || String(c.name || '').trim().toLowerCase());
  }
  f.buyers = buyers.size;
  const ranking = agentRanking(sales, share);
  f.best = ranking.length ? { name: ranking[0].name, count: ranking[0].count } : null;
  return f;
}

function byCountThenName(a, b) {
  return b.count - a.count || a.name.localeCompare(b.name, 'ru');
}

// Agents ranked by number of sales (ties by name), each with its sums.
function agentRanking(sales, share) {
  const byName = new Map();
  for (const c of sales) {
    const name = agentName(c);
    if (!byName.has(name)) {
      byName.set(name, { name, count: 0, total: {}, commission: {}, margin: {}, bonus: {} });
    }
    const a = byName.get(name);
    const cur = currencyOf(c);
    a.count++;
    curAdd(a.total, cur, moneyAmount(c.price));
    curAdd(a.commission, cur, saleCommission(c));
    const m = overMargin(c);
    if (m) {
      curAdd(a.margin, cur, m);
      curAdd(a.bonus, cur, marginBonus(m, share));
    }
  }
  return Array.from(byName.values()).sort(byCountThenName);
}

// Medal of a place in the ranking, only when more than one agent sold.
function medalOf(index, agents) {
  if (agents < 2 || index > 2) return '';
  return ['🥇', '🥈', '🥉'][index];
}

// Sales table order: newest sale date first.
function salesNewestFirst(sales) {
  return sales.slice().sort((a, b) => saleDate(b).localeCompare(saleDate(a)) ||
    (b.created || 0) - (a.created || 0));
}

// ---- sources of the month ----------------------------------------------------------------

function sourceGroupOf(c) {
  const label = sourceLabel(c.source) || 'Не указано';
  if (label !== 'Instagram' && label !== 'Facebook') return { source: label, sub: '' };
  const sub = String(c.campaign || c.adName || c.formName || '').trim() || 'Без названия';
  return { source: label, sub };
}

// Whether an agent counts a client among own ones for the sources table.
function ownClient(c, user) {
  if (!user || user.role === 'admin') return true;
  return c.owner === user.name || c.createdBy === user.name || agentName(c) === user.name;
}

// Sources table: clients created in the month grouped by source (Instagram and Facebook further
// by campaign), with the month's sales from each and the conversion (null without new clients).
function sourceRows(list, sales, month, section, user) {
  const rows = new Map();
  const rowOf = (c) => {
    const g = sourceGroupOf(c);
    const key = g.source + '\u0000' + g.sub;
    if (!rows.has(key)) rows.set(key, { ...g, created: 0, sales: 0, total: {} });
    return rows.get(key);
  };
  for (const c of list) {
    if (sectionOf(c) !== section || monthOf(dateOfTime(c.created)) !== month) continue;
    if (!ownClient(c, user)) continue;
    rowOf(c).created++;
  }
  for (const c of sales) {
    const r = rowOf(c);
    r.sales++;
    curAdd(r.total, currencyOf(c), moneyAmount(c.price));
  }
  const out = Array.from(rows.values());
  for (const r of out) r.conv = r.created ? Math.round((r.sales / r.created) * 100) : null;
  return out.sort((a, b) => b.created - a.created || b.sales - a.sales ||
    (a.source + a.sub).localeCompare(b.source + b.sub, 'ru'));
}

// ---- KPI ---------------------------------------------------------------------------------

const TOUR_FORMS = ['тур', 'тура', 'туров'];

function kpiHeading(n, plan) {
  if (n >= plan) return 'KPI выполнен! Бонус заработан 🎉';
  const left = plan - n;
  return 'Осталось ' + left + ' ' + plural(left, TOUR_FORMS) + ' до KPI-бонуса';
}

// Satisfied share of rated sales in percent (null when none is rated).
function satisfaction(sales) {
  const rated = sales.filter((c) => c.fb === 'yes' || c.fb === 'no');
  if (!rated.length) return null;
  return Math.round((rated.filter((c) => c.fb === 'yes').length / rated.length) * 100);
}

// The agent's own KPI panel.
function kpiForAgent(monthTours, user, plan, share, today) {
  const own = monthTours.filter((c) => agentName(c) === user.name);
  const f = reportFigures(own, share);
  return {
    count: own.length,
    plan,
    heading: kpiHeading(own.length, plan),
    planes: plan <= 30 && own.length <= 30 ? plan : 0,
    total: f.total,
    bonus: f.bonus,
    satisfied: satisfaction(own),
    needFeedback: own.filter((c) => needsFeedback(c, today)).length,
  };
}

// The head's board: staff agents plus everyone with a sale, by sales then name.
function kpiBoard(monthTours, users, plan) {
  const counts = new Map();
  for (const u of users || []) if (u.role === 'agent') counts.set(u.name, 0);
  for (const c of monthTours) counts.set(agentName(c), (counts.get(agentName(c)) || 0) + 1);
  const rows = Array.from(counts, ([name, count]) => ({
    name, count, done: count >= plan, excess: Math.max(0, count - plan), missing: Math.max(0, plan - count),
  }));
  return rows.sort(byCountThenName);
}

// ---- salaries and income -----------------------------------------------------------------

// KPI base of a sold tour: the price without the over-price margin and the extras.
function kpiBase(c) {
  return round2(Math.max(0, moneyAmount(c.price) - overMargin(c) - extrasSum(c)));
}

function kpiPay(c, kpiPct) {
  return round2((kpiBase(c) * kpiPct) / 100);
}

// A group's profit: prices of participants who go minus their number times the cost;
// null when the group has no cost.
function groupProfit(g) {
  const cost = Number(g.cost) || 0;
  if (cost <= 0) return null;
  const going = (g.members || []).filter((m) => !m.cancel);
  const due = going.reduce((s, m) => s + (Number(m.price) || 0), 0);
  return round2(due - going.length * cost);
}

// What the salaries screen works from: the month's sold tours and visas and the groups
// (not cancelled) departing in it.
function finMonthData(list, groups, month) {
  const sold = list.filter((c) => statusOf(c) === 'bought' && monthOf(saleDate(c)) === month);
  return {
    tours: sold.filter((c) => sectionOf(c) === 'tour'),
    visas: sold.filter((c) => sectionOf(c) === 'visa'),
    groups: (groups || []).filter((g) => g.status !== 'cancel' && monthOf(g.from) === month),
  };
}

// One row per staff member (plus "Без агента" when it sold): tours, KPI pay, margin bonus,
// salary, fines and the total; `attUsers` are the month objects of the attendance report.
function salaryRows(data, users, attUsers, share, kpiPct) {
  const finesById = new Map((attUsers || []).map((a) => [a.id, a.fines || {}]));
  const rows = (users || []).map((u) => ({
    name: u.name, id: u.id, role: u.role, salary: Number(u.salary) || 0, salaryCur: u.salaryCur || '$',
    fines: { ...(finesById.get(u.id) || {}) },
  }));
  const byName = new Map(rows.map((r) => [r.name, r]));
  for (const r of rows) Object.assign(r, { tours: 0, kpi: {}, bonus: {} });
  for (const c of data.tours) {
    const name = agentName(c);
    let r = byName.get(name);
    if (!r) {
      if (name !== 'Без агента') continue;
      r = { name, id: '', role: '', salary: 0, salaryCur: '$', fines: {}, tours: 0, kpi: {}, bonus: {} };
      rows.push(r);
      byName.set(name, r);
    }
    const cur = currencyOf(c);
    r.tours++;
    curAdd(r.kpi, cur, kpiPay(c, kpiPct));
    curAdd(r.bonus, cur, marginBonus(overMargin(c), share));
  }
  for (const r of rows) {
    r.total = {};
    curMerge(r.total, r.kpi);
    curMerge(r.total, r.bonus);
    if (r.salary) curAdd(r.total, r.salaryCur, r.salary);
    curMerge(r.total, r.fines, -1);
  }
  return rows.sort((a, b) => b.tours - a.tours || a.name.localeCompare(b.name, 'ru'));
}

// The firm's income by source and the net after everyone's totals.
function firmIncome(data, rows) {
  const parts = { commission: {}, margin: {}, visas: {}, groups: {} };
  for (const c of data.tours) {
    curAdd(parts.commission, currencyOf(c), saleCommission(c));
    curAdd(parts.margin, currencyOf(c), overMargin(c));
  }
  for (const c of data.visas) curAdd(parts.visas, currencyOf(c), saleCommission(c));
  for (const g of data.groups) {
    const p = groupProfit(g);
    if (p !== null) curAdd(parts.groups, g.currency || '$', p);
  }
  const income = {};
  for (const k of Object.keys(parts)) curMerge(income, parts[k]);
  const net = curMerge({}, income);
  for (const r of rows) curMerge(net, r.total, -1);
  return { ...parts, income, net };
}

// Income of one sale for the daily chart: commission plus margin of a tour, profit of a visa.
function saleIncome(c) {
  return sectionOf(c) === 'visa' ? saleCommission(c) : round2(saleCommission(c) + overMargin(c));
}

// Daily income in the main currency: [{day: 1…, amount}] for every day of the month.
function dailyIncome(data, month, cur) {
  const [y, m] = month.split('-').map(Number);
  const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const out = [];
  for (let d = 1; d <= days; d++) out.push({ day: d, amount: 0 });
  for (const c of data.tours.concat(data.visas)) {
    if (currencyOf(c) !== cur) continue;
    const day = Number(saleDate(c).slice(8, 10));
    if (day >= 1 && day <= days) out[day - 1].amount = round2(out[day - 1].amount + saleIncome(c));
  }
  return out;
}

// Today's sales and their income (for the current month's "Сегодня:" line).
function todayFigures(data, today) {
  const sold = data.tours.concat(data.visas).filter((c) => saleDate(c) === today);
  const income = {};
  for (const c of sold) curAdd(income, currencyOf(c), saleIncome(c));
  return { count: sold.length, income };
}

// ---- author tours ------------------------------------------------------------------------

const GROUP_STATUS = { sale: 'Идёт набор', full: 'Группа собрана', done: 'Завершён', cancel: 'Отменён' };

function memberPaid(m) {
  return round2((m.payments || []).reduce((s, p) => s + (Number(p.amount) || 0), 0));
}

function memberLeft(m) {
  return m.cancel ? 0 : round2(Math.max(0, (Number(m.price) || 0) - memberPaid(m)));
}

// A passport number compared: letters and digits only, in capitals ("aa 123-45" = "AA12345").
function passportKey(passport) {
  return String(passport || '').toUpperCase().replace(/[^\p{L}\p{N}]/gu, '');
}

// The participants of a tour who look like the same person as `m`: the same passport number, or
// the same name (nameKey: any case, ё as е, any word order). `by` says which of 'name' and
// 'passport' matched; the participant `exceptId` (the one being edited) is left out.
function memberTwins(members, m, exceptId) {
  const name = nameKey(m.name);
  const passport = passportKey(m.passport);
  const out = [];
  for (const other of members || []) {
    if (exceptId && other.id === exceptId) continue;
    const by = [];
    if (name && nameKey(other.name) === name) by.push('name');
    if (passport && passportKey(other.passport) === passport) by.push('passport');
    if (by.length) out.push({ member: other, by });
  }
  return out;
}

// Passport problem of a participant ('' when the passport is fine).
function passportProblem(m, g, today) {
  if (!String(m.passport || '').trim()) return 'Нет паспорта';
  const exp = String(m.passExp || '').trim();
  if (!exp) return 'Не указан срок паспорта';
  if (exp < today) return 'Паспорт просрочен';
  const base = g.to || g.from || today;
  const need = shiftMonth(base.slice(0, 7), 6) + base.slice(7);
  if (exp < need) return 'Паспорт до ' + dmy(exp) + ' — нужно 6 мес. после поездки';
  return '';
}

function groupFigures(g, today) {
  const members = g.members || [];
  const going = members.filter((m) => !m.cancel);
  return {
    going: going.length,
    due: round2(going.reduce((s, m) => s + (Number(m.price) || 0), 0)),
    paid: round2(members.reduce((s, m) => s + memberPaid(m), 0)),
    left: round2(going.reduce((s, m) => s + memberLeft(m), 0)),
    passport: going.filter((m) => passportProblem(m, g, today)).length,
    profit: groupProfit(g),
    docs: (g.docs || []).length + members.reduce((s, m) => s + (m.docs || []).length, 0),
  };
}

// The line about when a group leaves.
function groupStartLine(g, today) {
  const from = String(g.from || '');
  if (g.status === 'cancel') return from ? 'Был на ' + dmy(from) : 'Тур не состоится';
  if (!from) return 'Дата не назначена';
  const end = String(g.to || '') || from;
  if (end < today) return 'Тур прошёл';
  if (from === today) return 'Вылет сегодня';
  if (from < today) return 'Группа в поездке';
  const n = daysBetween(today, from);
  if (n === 1) return 'Вылет завтра';
  return 'Вылет через ' + n + ' ' + plural(n, DAY_FORMS);
}

function groupActive(g) {
  return g.status === 'sale' || g.status === 'full';
}

// Author-tour report: groups newest departure first, totals over groups that are not
// cancelled, and the participants still owing in groups that are not finished.
function groupReport(groups, today) {
  const list = (groups || []).slice().sort((a, b) => String(b.from || '').localeCompare(String(a.from || '')));
  const totals = { members: 0, due: {}, paid: {}, left: {}, profit: {} };
  const debtors = [];
  for (const g of list) {
    const cur = g.currency || '$';
    if (g.status !== 'cancel') {
      const f = groupFigures(g, today);
      totals.members += f.going;
      curAdd(totals.due, cur, f.due);
      curAdd(totals.paid, cur, f.paid);
      curAdd(totals.left, cur, f.left);
      if (f.profit !== null) curAdd(totals.profit, cur, f.profit);
    }
    if (g.status === 'cancel' || g.status === 'done') continue;
    for (const m of g.members || []) {
      const left = memberLeft(m);
      if (left > 0) debtors.push({ group: g, member: m, left, cur });
    }
  }
  debtors.sort((a, b) => String(a.group.from || '\uffff').localeCompare(String(b.group.from || '\uffff')) ||
    b.left - a.left);
  return { groups: list, totals, debtors };
}

// ---- journal -----------------------------------------------------------------------------

const MONEY_LOG_MARKS = ['Цена:', 'Цена по прайсу:', 'Цена на человека:', 'Себестоимость:', 'Стоимость:',
  'Комиссия:', 'Удалена оплата'];

function isMoneyLog(e) {
  return e.a === 'price' || MONEY_LOG_MARKS.some((m) => String(e.d || '').includes(m));
}

const LOG_ICONS = {
  price: '💰', create: '➕', status: '🔁', stage: '🛂', update: '✏️', delete: '🗑', file: '📎',
  pay: '💵', member: '👤', login: '🔑',
};

function logIcon(e) {
  return LOG_ICONS[e.a] || '•';
}

const LOG_KINDS = { tour: 'Тур', visa: 'Виза', group: 'Авторский тур', bc: 'Рассылка', att: 'Табель',
  ops: 'Туроператоры' };

function logKindLabel(e) {
  if (e.k === 'user') return e.a === 'login' ? 'Вход' : 'Сотрудники';
  return LOG_KINDS[e.k] || '';
}

const WEEKDAYS = ['Воскресенье', 'Понедельник', 'Вторник', 'Среда', 'Четверг', 'Пятница', 'Суббота'];

function logDayLabel(date, today) {
  if (date === today) return 'Сегодня';
  if (date === addDays(today, -1)) return 'Вчера';
  return WEEKDAYS[new Date(date + 'T00:00:00Z').getUTCDay()] + ', ' + dmy(date);
}

// Journal entries grouped by day (fixed zone), in the order given.
function logDays(items, today) {
  const days = [];
  for (const e of items) {
    const date = dateOfTime(e.t);
    let day = days[days.length - 1];
    if (!day || day.date !== date) {
      day = { date, label: logDayLabel(date, today), items: [] };
      days.push(day);
    }
    day.items.push(e);
  }
  return days;
}

// Time of day HH:MM in the fixed zone.
function hhmm(ms) {
  return new Date(ms + 5 * 3600 * 1000).toISOString().slice(11, 16);
}

// ---- staff -------------------------------------------------------------------------------

// Presence of a staff member from the staff list's `seenAgo` (seconds) and `seenIP`.
function presenceText(u) {
  if (typeof u.seenAgo !== 'number') return 'ещё не подключался';
  const s = u.seenAgo;
  if (s < 30) return 'в сети';
  let ago;
  if (s < 60) ago = 'только что';
  else if (s < 3600) ago = Math.round(s / 60) + ' мин назад';
  else if (s < 86400) ago = Math.round(s / 3600) + ' ч назад';
  else ago = Math.round(s / 86400) + ' дн назад';
  return 'был ' + ago + (u.seenIP ? ' · ' + u.seenIP : '');
}

// Sales figures of one staff member: this month's tours with commission, all sales, clients added.
function staffFigures(list, name, month) {
  const f = { month: 0, commission: {}, sales: 0, added: 0 };
  for (const c of list) {
    if (c.createdBy === name) f.added++;
    if (statusOf(c) !== 'bought' || agentName(c) !== name) continue;
    f.sales++;
    if (monthOf(saleDate(c)) === month) {
      f.month++;
      curAdd(f.commission, currencyOf(c), saleCommission(c));
    }
  }
  return f;
}

// ---- broadcasts --------------------------------------------------------------------------

// The text a recipient sees, with a sample name, and the limit that applies.
function bcastPreview(text, sampleName, withPhoto) {
  const first = String(sampleName || '').trim().split(/\s+/)[0] || '';
  const body = String(text || '').split('{имя}').join(first);
  return { text: body, length: Array.from(String(text || '').trim()).length, limit: withPhoto ? 1000 : 4000 };
}

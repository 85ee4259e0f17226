// Client-list logic without the page: filter groups and their chip counts, periods, sorts,
// the answers kept per client for them, the duplicate search and update, and the clean-up of a
// card before it is saved.
// Uses the shared rules (shared/rules.js); loaded by the Node tests on its own.

const STATUS_CHIPS = [
  ['lead', 'Новая заявка'],
  ['new', 'Интересуется'],
  ['remind', 'Перезвонить'],
  ['bought', 'Купил тур'],
  ['lost', 'Отказался'],
];

const PERIODS = [
  ['today', 'Сегодня'],
  ['week', 'Эта неделя'],
  ['d7', '7 дней'],
  ['d30', '30 дней'],
  ['month', 'Этот месяц'],
  ['prev', 'Прошлый месяц'],
  ['year', 'Этот год'],
  ['custom', 'Период'],
];

const PERIOD_BY = [
  ['created', 'Дата создания'],
  ['called', 'Последний звонок'],
  ['sale', 'Дата продажи'],
  ['from', 'Дата вылета'],
];

const SORTS = [
  ['default', 'Сначала перезвонить, потом новые'],
  ['old', 'Сначала старые'],
  ['st-bought', 'Купили → интересуются → отказались'],
  ['st-new', 'Заявки и интересуются → купили → отказались'],
  ['st-lost', 'Отказались → интересуются → купили'],
  ['remind', 'По дате звонка'],
  ['depart', 'Ближайший вылет'],
  ['price', 'Цена продажи'],
  ['name', 'По имени'],
];

function emptyFilter() {
  return { status: [], source: [], resp: [], tags: [], period: '', by: 'created', from: '',
    to: '', sort: 'default', stage: '' };
}

// How many filters hold the list of a view: each chosen chip, the period, and the stage of
// the bought view. Status chips apply to "Все клиенты" only, the stage to the bought view only.
function activeFilterCount(f, view) {
  let n = f.source.length + f.resp.length + f.tags.length + (f.period ? 1 : 0);
  if (view === 'all') n += f.status.length;
  if (view === 'bought' && f.stage) n += 1;
  return n;
}

// A stored filter state made safe: unknown keys dropped, lists kept as lists.
function cleanFilter(stored) {
  const f = emptyFilter();
  if (!stored || typeof stored !== 'object') return f;
  for (const key of ['status', 'source', 'resp', 'tags']) {
    if (Array.isArray(stored[key])) f[key] = stored[key].filter((v) => typeof v === 'string');
  }
  for (const key of ['period', 'by', 'from', 'to', 'sort', 'stage']) {
    if (typeof stored[key] === 'string' && stored[key]) f[key] = stored[key];
  }
  return f;
}

// ---- chips of one client -----------------------------------------------------------------

function statusChip(c, today) {
  if (c.leadNew === true) return 'lead';
  const st = statusOf(c);
  if (st !== 'new') return st;
  return needsCall(c, today) ? 'remind' : 'new';
}

// A client may sit on several status chips ("Перезвонить" is also "Интересуется").
function statusChips(c, today) {
  const out = [];
  const st = statusOf(c);
  if (c.leadNew === true) out.push('lead');
  if (st === 'new' && c.leadNew !== true) out.push('new');
  if (needsCall(c, today)) out.push('remind');
  if (st === 'bought') out.push('bought');
  if (st === 'lost') out.push('lost');
  return out;
}

// Source chip key: a fixed source, 'none' when empty, 'other' for any other text.
function sourceChip(c) {
  const label = sourceLabel(c.source);
  if (!label) return 'none';
  return sourceKey(label) || 'other';
}

// ---- answers kept per client -------------------------------------------------------------

// The list asks the same questions of every client at every change: its chips, its hashtags,
// what a search looks in. Records in the list are replaced when they change, never edited in
// place, so the answers are kept per record object; those that depend on the day with it.
const factCache = new WeakMap();

function factsOf(c) {
  let f = factCache.get(c);
  if (!f) {
    f = { today: null, status: null, stage: null, source: null, resp: null, tags: null,
      tagsLow: null, search: null, day: null };
    factCache.set(c, f);
  }
  return f;
}

// The answers that depend on the day (the status chips, the trip stage) are kept for one day.
function dayFacts(c, today) {
  const f = factsOf(c);
  if (f.today !== today) {
    f.today = today;
    f.status = null;
    f.stage = null;
  }
  return f;
}

function statusKeys(c, today) {
  const f = dayFacts(c, today);
  if (f.status === null) f.status = statusChips(c, today);
  return f.status;
}

// The key of the trip stage of a sold client ('' for the others).
function stageKey(c, today) {
  const f = dayFacts(c, today);
  if (f.stage === null) f.stage = statusOf(c) === 'bought' ? tripStage(c, today).key : '';
  return f.stage;
}

// The chip keys of the source and "Ведёт" groups (one each).
function sourceKeys(c) {
  const f = factsOf(c);
  if (f.source === null) f.source = [sourceChip(c)];
  return f.source;
}

function responsibleKeys(c) {
  const f = factsOf(c);
  if (f.resp === null) f.resp = [responsibleOf(c)];
  return f.resp;
}

// The client's hashtags as written, and in lower case (the chip keys).
function tagsOf(c) {
  const f = factsOf(c);
  if (f.tags === null) f.tags = clientTags(c);
  return f.tags;
}

function tagKeysOf(c) {
  const f = factsOf(c);
  if (f.tagsLow === null) f.tagsLow = tagsOf(c).map((t) => t.toLowerCase());
  return f.tagsLow;
}

function searchTargetOf(c) {
  const f = factsOf(c);
  if (f.search === null) f.search = searchTarget(c, tagKeysOf(c));
  return f.search;
}

// Works out what the filter panel and a search ask of each client, for the page to do ahead
// while it is idle.
function warmFacts(c) {
  createdDay(c);
  sourceKeys(c);
  responsibleKeys(c);
  searchTargetOf(c);
}

// ---- periods -----------------------------------------------------------------------------

// First and last date of a period, or null for none.
function periodRange(period, today, from, to) {
  const month = today.slice(0, 7);
  switch (period) {
    case 'today': return [today, today];
    case 'week': {
      const dow = (new Date(today + 'T00:00:00Z').getUTCDay() + 6) % 7;
      return [addDays(today, -dow), today];
    }
    case 'd7': return [addDays(today, -6), today];
    case 'd30': return [addDays(today, -29), today];
    case 'month': return [month + '-01', today];
    case 'prev': {
      const first = addDays(month + '-01', -1).slice(0, 7) + '-01';
      return [first, addDays(month + '-01', -1)];
    }
    case 'year': return [today.slice(0, 4) + '-01-01', today];
    case 'custom': return from || to ? [from || '0000-00-00', to || '9999-99-99'] : null;
    default: return null;
  }
}

// The day each client was created, kept with the client's other answers.
function createdDay(c) {
  const f = factsOf(c);
  if (f.day === null) f.day = dateOfTime(c.created);
  return f.day;
}

function periodDate(c, by) {
  if (by === 'called') return trimText(c.called);
  if (by === 'sale') return statusOf(c) === 'bought' ? saleDate(c) : '';
  if (by === 'from') return trimText(c.from);
  return createdDay(c);
}

// ---- filter groups -----------------------------------------------------------------------

// Each group: whether a client passes it, and the chip keys of the client within it.
function filterGroups(f, view, today) {
  const groups = [
    { key: 'source', chips: sourceKeys },
    { key: 'resp', chips: responsibleKeys },
    { key: 'tags', chips: (c) => tagKeysOf(c) },
  ];
  if (view === 'all') groups.unshift({ key: 'status', chips: (c) => statusKeys(c, today) });
  return groups;
}

function passesGroup(c, group, selected) {
  return !selected.length || anyChosen(group.chips(c), selected);
}

function anyChosen(keys, selected) {
  for (let i = 0; i < keys.length; i++) if (selected.includes(keys[i])) return true;
  return false;
}

// `range` is the period's [first, last] day from periodRange, null for any time.
function passesPeriod(c, by, range) {
  return !range || dayInRange(periodDate(c, by), range);
}

function dayInRange(d, range) {
  return !range || (d !== '' && d >= range[0] && d <= range[1]);
}

// Whether a client passes every filter group; `skip` leaves one group out (for counts).
function filterTest(f, view, today, skip) {
  const groups = filterGroups(f, view, today).filter((g) => g.key !== skip && f[g.key].length);
  const range = skip === 'period' ? null : periodRange(f.period, today, f.from, f.to);
  return (c) => groups.every((g) => passesGroup(c, g, f[g.key])) && passesPeriod(c, f.by, range);
}

// The clients of a list after every filter group; `skip` leaves one group out (for counts).
function applyFilter(list, f, view, today, skip) {
  return list.filter(filterTest(f, view, today, skip));
}

// Chip counts of the groups: for every chip key of a group, how many clients the list would
// hold with the other groups as they are and this chip alone pressed in its group. In one pass:
// a client that passes every group counts in each, one held by a single group only in that one.
function allChipCounts(list, f, view, today) {
  const groups = filterGroups(f, view, today);
  const chosen = groups.map((g) => f[g.key]);
  const range = periodRange(f.period, today, f.from, f.to);
  const ranges = PERIODS.map(([key]) => [key, periodRange(key, today, f.from, f.to)]);
  const out = { period: Object.create(null) };
  for (const g of groups) out[g.key] = Object.create(null);
  for (const [key] of ranges) out.period[key] = 0;
  const keys = [];
  const PERIOD = groups.length;
  for (const c of list) {
    let held = -1;
    let n = 0;
    for (let i = 0; i < groups.length && n < 2; i++) {
      keys[i] = groups[i].chips(c);
      if (chosen[i].length && !anyChosen(keys[i], chosen[i])) { held = i; n++; }
    }
    if (n > 1) continue;
    const day = periodDate(c, f.by);
    if (!dayInRange(day, range)) {
      if (n) continue;
      held = PERIOD;
      n = 1;
    }
    for (let i = 0; i < groups.length; i++) {
      if (n && held !== i) continue;
      const counts = out[groups[i].key];
      for (const k of keys[i]) counts[k] = (counts[k] || 0) + 1; // a client's keys differ
    }
    if (n && held !== PERIOD) continue;
    for (const [key, r] of ranges) if (dayInRange(day, r)) out.period[key]++;
  }
  return out;
}

function chipCounts(list, f, view, today, groupKey) {
  return allChipCounts(list, f, view, today)[groupKey];
}

// Hashtags of a list, most frequent first: [{key (lower case), tag (first form), n}].
function tagStats(list) {
  const byKey = new Map();
  for (const c of list) {
    const tags = tagsOf(c);
    const keys = tagKeysOf(c);
    for (let i = 0; i < keys.length; i++) {
      const s = byKey.get(keys[i]);
      if (s) s.n++;
      else byKey.set(keys[i], { key: keys[i], tag: tags[i], n: 1 });
    }
  }
  return [...byKey.values()].sort((a, b) => b.n - a.n || a.key.localeCompare(b.key, 'ru'));
}

// ---- sorts -------------------------------------------------------------------------------

const STATUS_ORDERS = {
  'st-bought': { bought: 0, new: 1, lost: 2 },
  'st-new': { lead: 0, new: 1, bought: 2, lost: 3 },
  'st-lost': { lost: 0, new: 1, bought: 2 },
};

const collator = new Intl.Collator();
const nameCollator = new Intl.Collator('ru');

function byCallThenNewest(today) {
  return (a, b) => (needsCall(b, today) - needsCall(a, today)) ||
    ((b.created || 0) - (a.created || 0));
}

function statusRank(c, order) {
  if (order.lead !== undefined && c.leadNew === true) return order.lead;
  return order[statusOf(c)];
}

// The order of a sort key as a comparison of two clients.
function sortCompare(sort, today) {
  const base = byCallThenNewest(today);
  const last = (v) => (v ? v : '\uffff');
  if (sort === 'old') return (a, b) => (a.created || 0) - (b.created || 0);
  if (STATUS_ORDERS[sort]) {
    const order = STATUS_ORDERS[sort];
    return (a, b) => (statusRank(a, order) - statusRank(b, order)) || base(a, b);
  }
  if (sort === 'remind') {
    const r = (c) => (statusOf(c) === 'new' ? last(trimText(c.remind)) : '\uffff');
    return (a, b) => collator.compare(r(a), r(b)) || base(a, b);
  }
  if (sort === 'depart') {
    const d = (c) => { const f = trimText(c.from); return f >= today ? f : '\uffff'; };
    return (a, b) => collator.compare(d(a), d(b)) || base(a, b);
  }
  if (sort === 'price') {
    const p = (c) => (statusOf(c) === 'bought' ? moneyAmount(c.price) : -1);
    return (a, b) => (p(b) - p(a)) || base(a, b);
  }
  if (sort === 'name') return (a, b) => nameCollator.compare(String(a.name || ''), String(b.name || ''));
  return base;
}

// Orders the list in place by a sort key; clients that compare equal keep their order.
function sortClients(list, sort, today) {
  return list.sort(sortCompare(sort, today));
}

// ---- duplicates --------------------------------------------------------------------------

function cutText(value, n) {
  const chars = Array.from(String(value || ''));
  return chars.length > n ? chars.slice(0, n).join('') + '…' : chars.join('');
}

const SALE_KEYS = ['tour', 'buyDate', 'agent', 'price', 'basePrice', 'commission',
  'commissionPct', 'currency', 'from', 'to', 'extras', 'vstage'];

function appendFiles(oldList, newList) {
  const out = Array.isArray(oldList) ? oldList.slice() : [];
  const seen = new Set(out.map((f) => f && f.id));
  for (const f of Array.isArray(newList) ? newList : []) {
    if (f && f.id && !seen.has(f.id)) {
      seen.add(f.id);
      out.push(f);
    }
  }
  return out;
}

// The existing card brought up to date with what was typed into a new card.
function mergeIntoExisting(old, form, user, today) {
  const c = JSON.parse(JSON.stringify(old));
  const asides = [];
  const phone = trimText(form.phone);
  const nick = normNick(form.tg);
  if (!trimText(c.name) && trimText(form.name)) c.name = trimText(form.name);
  if (phone && !trimText(c.phone)) c.phone = phone;
  else if (phone && phoneKey(phone) !== phoneKey(c.phone)) asides.push('другой телефон: ' + phone); // i18n-skip
  if (nick && !trimText(c.tg)) c.tg = nick;
  else if (nick && nickKey(nick) !== nickKey(c.tg)) asides.push('другой Telegram: @' + nick); // i18n-skip
  const wish = trimText(form.wish);
  if (wish && wish !== trimText(old.wish)) {
    if (trimText(old.wish)) asides.push('раньше хотел: ' + cutText(trimText(old.wish), 300)); // i18n-skip
    c.wish = wish;
  }
  let line = '📅 ' + dmy(today) + ' — повторное обращение'; // i18n-skip
  if (wish) line += ': ' + cutText(wish, 200); // i18n-skip
  if (asides.length) line += ' (' + asides.join('; ') + ')';
  c.notes = [line, trimText(form.notes), trimText(old.notes)].filter(Boolean).join('\n');
  c.tags = normTags(String(old.tags || '') + ' ' + String(form.tags || ''));
  if (!trimText(c.source) && trimText(form.source)) c.source = trimText(form.source);
  c.called = trimText(form.called) || today;
  if (statusOf(form) === 'bought') {
    for (const key of SALE_KEYS) if (form[key] !== undefined) c[key] = form[key];
    c.status = 'bought';
    c.remind = '';
  } else {
    c.status = 'new';
    c.remind = trimText(form.remind) || addDays(today, 10);
  }
  if (c.leadNew === true) {
    c.leadNew = false;
    c.owner = user.name;
  }
  c.docs = appendFiles(old.docs, form.docs);
  c.shots = appendFiles(old.shots, form.shots);
  return c;
}

// A new card: today's contact, a reminder in 10 days, tags from a "#" search.
function newClient(section, bought, query, user, today) {
  const c = { name: '', status: bought ? 'bought' : 'new', called: today,
    remind: bought ? '' : addDays(today, 10), tags: '' };
  if (section === 'visa') c.kind = 'visa';
  if (String(query || '').trim().startsWith('#')) c.tags = normTags(query);
  if (bought) {
    c.buyDate = today;
    c.agent = user.name;
    if (section === 'visa') c.vstage = 'process';
  }
  return c;
}

const CARD_TEXT_KEYS = ['vstage', 'commissionPct', 'basePrice', 'source', 'commission', 'fbText',
  'name', 'phone', 'tg', 'wish', 'tags', 'called', 'remind', 'tour', 'buyDate', 'agent', 'price',
  'currency', 'from', 'to', 'notes', 'fbDate', 'owner'];

// The card as it is sent: texts trimmed, kind rules, bought rules, lead taken, no page marks.
function prepareSave(c, user, today) {
  const out = { ...c };
  for (const key of CARD_TEXT_KEYS) {
    if (typeof out[key] === 'string') out[key] = out[key].trim();
  }
  delete out.pending;
  delete out.offline;
  const visa = out.kind === 'visa';
  if (!visa) {
    delete out.kind;
    delete out.vstage;
  }
  out.status = statusOf(out);
  const bought = out.status === 'bought';
  if (bought) {
    out.remind = '';
    if (!out.buyDate) out.buyDate = today;
    if (!trimText(out.agent)) out.agent = user.name;
    if (visa && !VSTAGE_LABELS[out.vstage]) out.vstage = 'process';
  }
  if (visa || !bought) out.fb = '';
  if (visa) out.extras = [];
  else {
    out.extras = (Array.isArray(out.extras) ? out.extras : [])
      .filter((e) => e && moneyAmount(e.amount) > 0)
      .map((e) => ({ name: trimText(e.name) || 'Расход', amount: trimText(String(e.amount)) }));
  }
  if (out.leadNew === true) {
    out.leadNew = false;
    out.owner = user.name;
  }
  return out;
}

// Client-list logic without the page: filter groups and their chip counts, periods, sorts,
// the duplicate search and update, and the clean-up of a card before it is saved.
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

// The day each client was created, kept per client object while `created` stays the same:
// every redraw asks for it many times per client.
const createdDays = new WeakMap();

function createdDay(c) {
  const hit = createdDays.get(c);
  if (hit && hit.at === c.created) return hit.day;
  const day = dateOfTime(c.created);
  createdDays.set(c, { at: c.created, day });
  return day;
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
    { key: 'source', chips: (c) => [sourceChip(c)] },
    { key: 'resp', chips: (c) => [responsibleOf(c)] },
    { key: 'tags', chips: (c) => clientTags(c).map((t) => t.toLowerCase()) },
  ];
  if (view === 'all') groups.unshift({ key: 'status', chips: (c) => statusChips(c, today) });
  return groups;
}

function passesGroup(c, group, selected) {
  if (!selected.length) return true;
  return group.chips(c).some((k) => selected.includes(k));
}

// `range` is the period's [first, last] day from periodRange, null for any time.
function passesPeriod(c, by, range) {
  if (!range) return true;
  const d = periodDate(c, by);
  return d !== '' && d >= range[0] && d <= range[1];
}

// The clients of a list after every filter group; `skip` leaves one group out (for counts).
function applyFilter(list, f, view, today, skip) {
  const groups = filterGroups(f, view, today).filter((g) => g.key !== skip);
  const range = skip === 'period' ? null : periodRange(f.period, today, f.from, f.to);
  return list.filter((c) => groups.every((g) => passesGroup(c, g, f[g.key])) &&
    passesPeriod(c, f.by, range));
}

// Chip counts of a group: for every chip key, how many clients the list would hold with
// the other groups as they are and this chip alone pressed in its group.
function chipCounts(list, f, view, today, groupKey) {
  const rest = applyFilter(list, f, view, today, groupKey);
  const counts = Object.create(null);
  if (groupKey === 'period') {
    for (const [key] of PERIODS) {
      const range = periodRange(key, today, f.from, f.to);
      counts[key] = rest.filter((c) => passesPeriod(c, f.by, range)).length;
    }
    return counts;
  }
  const group = filterGroups(f, view, today).find((g) => g.key === groupKey);
  for (const c of rest) {
    for (const k of new Set(group.chips(c))) counts[k] = (counts[k] || 0) + 1;
  }
  return counts;
}

// Hashtags of a list, most frequent first: [{key (lower case), tag (first form), n}].
function tagStats(list) {
  const byKey = new Map();
  for (const c of list) {
    for (const tag of clientTags(c)) {
      const key = tag.toLowerCase();
      const s = byKey.get(key);
      if (s) s.n++;
      else byKey.set(key, { key, tag, n: 1 });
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

function byCallThenNewest(today) {
  return (a, b) => (needsCall(b, today) - needsCall(a, today)) || ((b.created || 0) - (a.created || 0));
}

function statusRank(c, order) {
  if (order.lead !== undefined && c.leadNew === true) return order.lead;
  return order[statusOf(c)];
}

// Orders the list in place by a sort key.
function sortClients(list, sort, today) {
  const base = byCallThenNewest(today);
  const last = (v) => (v ? v : '\uffff');
  let cmp = base;
  if (sort === 'old') cmp = (a, b) => (a.created || 0) - (b.created || 0);
  else if (STATUS_ORDERS[sort]) {
    const order = STATUS_ORDERS[sort];
    cmp = (a, b) => (statusRank(a, order) - statusRank(b, order)) || base(a, b);
  } else if (sort === 'remind') {
    const r = (c) => (statusOf(c) === 'new' ? last(trimText(c.remind)) : '\uffff');
    cmp = (a, b) => r(a).localeCompare(r(b)) || base(a, b);
  } else if (sort === 'depart') {
    const d = (c) => { const f = trimText(c.from); return f >= today ? f : '\uffff'; };
    cmp = (a, b) => d(a).localeCompare(d(b)) || base(a, b);
  } else if (sort === 'price') {
    const p = (c) => (statusOf(c) === 'bought' ? moneyAmount(c.price) : -1);
    cmp = (a, b) => (p(b) - p(a)) || base(a, b);
  } else if (sort === 'name') {
    cmp = (a, b) => String(a.name || '').localeCompare(String(b.name || ''), 'ru');
  }
  return list.sort(cmp);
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

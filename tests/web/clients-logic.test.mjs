// The client-list logic of the desktop page in Node (web/desktop/clients/logic.js and
// listmodel.js on top of the shared rules): periods, sorts, chip counts, the lists and counters
// kept up to date change by change, the duplicate search, updating an existing card from a new
// one, and the clean-up of a card before it is sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

for (const rel of ['../../web/shared/rules.js', '../../web/shared/sync.js', '../../web/desktop/clients/logic.js',
  '../../web/desktop/clients/listmodel.js']) {
  const file = new URL(rel, import.meta.url);
  vm.runInThisContext(readFileSync(file, 'utf8'), { filename: file.pathname });
}
const L = globalThis;
const head = { name: 'Директор', role: 'admin' };
const anna = { name: 'Анна', role: 'agent' };

test('periods: first and last date by the fixed calendar', () => {
  const today = '2024-06-12'; // a Wednesday
  const cases = [
    ['today', ['2024-06-12', '2024-06-12']],
    ['week', ['2024-06-10', '2024-06-12']],
    ['d7', ['2024-06-06', '2024-06-12']],
    ['d30', ['2024-05-14', '2024-06-12']],
    ['month', ['2024-06-01', '2024-06-12']],
    ['prev', ['2024-05-01', '2024-05-31']],
    ['year', ['2024-01-01', '2024-06-12']],
    ['', null],
  ];
  for (const [p, want] of cases) assert.deepEqual(L.periodRange(p, today), want, p);
  assert.deepEqual(L.periodRange('week', '2024-06-16'), ['2024-06-10', '2024-06-16'], 'Sunday ends the week');
  assert.deepEqual(L.periodRange('prev', '2024-01-20'), ['2023-12-01', '2023-12-31']);
  assert.deepEqual(L.periodRange('custom', today, '2024-02-01', ''), ['2024-02-01', '9999-99-99']);
});

test('the period applies to the chosen date; a sale date only for bought clients', () => {
  const today = '2024-06-12';
  const list = [
    { id: 'a', created: Date.UTC(2024, 5, 11, 20), called: '2024-05-02' }, // created 06-12 in UTC+5
    { id: 'b', created: Date.UTC(2024, 4, 1), status: 'bought', buyDate: '2024-06-03', from: '2024-07-01' },
    { id: 'c', created: Date.UTC(2024, 4, 1), buyDate: '2024-06-03' },
  ];
  const ids = (f) => L.applyFilter(list, { ...L.emptyFilter(), ...f }, 'all', today).map((c) => c.id);
  assert.deepEqual(ids({ period: 'today' }), ['a']);
  assert.deepEqual(ids({ period: 'month', by: 'sale' }), ['b']);
  assert.deepEqual(ids({ period: 'prev', by: 'called' }), ['a']);
  assert.deepEqual(ids({ period: 'custom', by: 'from', from: '2024-07-01', to: '2024-07-01' }), ['b']);
});

test('the filter bar counts the filters that hold the view: status in "all", stage in "bought"', () => {
  const f = { ...L.emptyFilter(), status: ['lead', 'lost'], source: ['ig'], resp: ['Анна', 'Борис'],
    tags: ['#море'], period: 'month', stage: 'trip', sort: 'name' };
  const cases = [['all', 7], ['bought', 6], ['leads', 5], ['lost', 5]];
  for (const [view, want] of cases) assert.equal(L.activeFilterCount(f, view), want, view);
  assert.equal(L.activeFilterCount(L.emptyFilter(), 'all'), 0, 'a sort alone is no filter');
  assert.equal(L.activeFilterCount({ ...L.emptyFilter(), period: 'custom', from: '2024-06-01' }, 'new'), 1);
});

test('sorts', () => {
  const today = '2024-06-12';
  const list = [
    { id: 'old-new', created: 1, status: 'new' },
    { id: 'lead', created: 2, status: 'new', leadNew: true },
    { id: 'call', created: 3, status: 'new', remind: '2024-06-01' },
    { id: 'sold', created: 4, status: 'bought', price: '1 500', from: '2024-06-20', name: 'Яна' },
    { id: 'lost', created: 5, status: 'lost', name: 'Ёжик' },
    { id: 'sold2', created: 6, status: 'bought', price: '900', from: '2024-06-14', name: 'Анна' },
    { id: 'later', created: 7, status: 'new', remind: '2024-06-30', name: 'Борис' },
  ];
  const order = (sort) => L.sortClients(list.slice(), sort, today).map((c) => c.id);
  assert.deepEqual(order('default'), ['call', 'later', 'sold2', 'lost', 'sold', 'lead', 'old-new']);
  assert.deepEqual(order('old'), ['old-new', 'lead', 'call', 'sold', 'lost', 'sold2', 'later']);
  assert.deepEqual(order('st-bought'), ['sold2', 'sold', 'call', 'later', 'lead', 'old-new', 'lost']);
  assert.deepEqual(order('st-new'), ['lead', 'call', 'later', 'old-new', 'sold2', 'sold', 'lost']);
  assert.deepEqual(order('st-lost'), ['lost', 'call', 'later', 'lead', 'old-new', 'sold2', 'sold']);
  assert.deepEqual(order('remind').slice(0, 2), ['call', 'later']);
  assert.deepEqual(order('depart').slice(0, 2), ['sold2', 'sold']);
  assert.deepEqual(order('price').slice(0, 2), ['sold', 'sold2']);
  // Russian collation: Ё between Б and Я; clients without a name first.
  assert.deepEqual(order('name'), ['old-new', 'lead', 'call', 'sold2', 'later', 'lost', 'sold']);
});

// ---- the lists and counters kept up to date ----------------------------------------------

// A small deterministic random source, so that a failing sequence can be run again.
function randomSource(seed) {
  let x = seed;
  return (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return Math.floor((x / 2147483648) * n);
  };
}

// Clients with few distinct values, so that sorts tie, chips overlap and searches hit.
function randomClient(rnd, id, today) {
  const c = {
    id, name: ['Анна', 'Борис', 'Ёжик', 'Яна', 'Ким'][rnd(5)] + ' ' + ['Ли', 'Ан'][rnd(2)],
    phone: '+998 90 12' + rnd(10), created: 1000 * rnd(6), status: ['new', 'bought', 'lost'][rnd(3)],
    source: ['Instagram', 'Сайт', '', 'Офис'][rnd(4)], wish: ['#море', 'горы #Горы', ''][rnd(3)],
    owner: ['Анна', 'Директор', ''][rnd(3)], leadNew: rnd(6) === 0,
  };
  if (rnd(3) === 0) c.kind = 'visa';
  if (rnd(2)) c.remind = L.addDays(today, rnd(5) - 2);
  if (c.status === 'bought') Object.assign(c, { agent: ['Анна', 'Директор'][rnd(2)], price: String(100 * rnd(4)),
    buyDate: L.addDays(today, -rnd(40)), from: L.addDays(today, rnd(9) - 4), to: L.addDays(today, rnd(9)) });
  return c;
}

// What a view shows, computed from nothing, as the page did before it kept its lists.
function viewFromScratch(all, s) {
  const sorted = L.sortClients(all.filter((c) => L.sectionOf(c) === s.section), s.filter.sort, s.today);
  const words = L.searchWords(s.query);
  const stage = s.view === 'bought' ? s.filter.stage : '';
  const base = sorted.filter((c) => L.inView(c, s.view, s.user, s.today) &&
    (!stage || L.tripStage(c, s.today).key === stage) && L.matchesSearch(c, words));
  return { sorted, base, list: L.applyFilter(base, s.filter, s.view, s.today) };
}

test('the lists of a view, patched change by change, equal the lists computed from nothing', () => {
  const rnd = randomSource(7);
  const today = '2024-06-12';
  const ids = (list) => list.map((c) => c.id).join(' ');
  let all = Array.from({ length: 120 }, (_, i) => randomClient(rnd, 'c' + i, today));
  let next = all.length;
  const m = L.newListModel();
  const counters = L.newMenuCounts();
  const views = ['all', 'new', 'bought', 'lost', 'leads', 'remind'];
  const sorts = ['default', 'name', 'old', 'price', 'st-new', 'remind'];
  // Each step changes the clients (a save, a new one, a deletion, a sync of several) and now
  // and then the view; the model must agree with the lists built from nothing every time.
  const changes = [
    () => { const i = rnd(all.length); all[i] = { ...randomClient(rnd, all[i].id, today), created: all[i].created }; },
    () => { const i = rnd(all.length); all[i] = { ...all[i], status: ['new', 'bought', 'lost'][rnd(3)], agent: 'Анна' }; },
    () => { const i = rnd(all.length); all[i] = { ...all[i], wish: all[i].wish + ' #новый' }; },
    () => { all.push(randomClient(rnd, 'c' + next++, today)); },
    () => { const gone = all[rnd(all.length)].id; all = all.filter((c) => c.id !== gone); },
    () => {
      const changed = Array.from({ length: 5 }, () => ({ ...all[rnd(all.length)], notes: '#синк' }));
      all = L.applyClientsReply(all, { full: false, clients: [...changed, randomClient(rnd, 'c' + next++, today)],
        deleted: [all[rnd(all.length)].id] });
    },
  ];
  let s = { section: 'tour', view: 'all', user: { name: 'Анна', role: 'agent' }, today, query: '',
    filter: L.emptyFilter() };
  for (let step = 0; step < 400; step++) {
    changes[rnd(changes.length)]();
    if (step % 9 === 0) {
      const f = { ...L.emptyFilter(), sort: sorts[rnd(sorts.length)] };
      if (rnd(2)) f.source = [['ig'], ['site', 'none']][rnd(2)];
      if (rnd(3) === 0) f.tags = ['#море'];
      if (rnd(3) === 0) f.status = ['remind', 'lead'];
      if (rnd(4) === 0) Object.assign(f, { period: 'custom', from: L.addDays(today, -20), to: today, by: 'sale' });
      if (rnd(4) === 0) f.stage = 'trip';
      s = { ...s, view: views[rnd(views.length)], section: rnd(4) ? 'tour' : 'visa', filter: f,
        query: ['', 'ан', '#мо', 'ким ли', '9012'][rnd(5)],
        user: rnd(5) ? s.user : { name: 'Директор', role: 'admin' } };
    }
    const got = L.updateListModel(m, all, s);
    const want = viewFromScratch(all, s);
    for (const key of ['sorted', 'base', 'list']) {
      assert.equal(ids(got[key]), ids(want[key]), `${key} after step ${step} (${JSON.stringify(s)})`);
    }
    const n = L.updateMenuCounts(counters, all, s.user, today);
    for (const sec of ['tour', 'visa']) {
      assert.deepEqual({ ...n[sec] }, { ...L.sectionCounts(all, sec, s.user, today) }, `${sec} counters after step ${step}`);
    }
  }
});

test('a save moves only its own client; a new day or many changes build the lists again', () => {
  const today = '2024-06-12';
  const all = Array.from({ length: 1000 }, (_, i) => ({ id: 'k' + i, name: 'К' + i, created: i }));
  const m = L.newListModel();
  const s = { section: 'tour', view: 'all', user: { name: 'Анна', role: 'agent' }, today, query: '',
    filter: L.emptyFilter() };
  const first = L.updateListModel(m, all, s).list;
  const sorted = m.sorted;
  // The newest client called again: it keeps its place, and the lists stay the same arrays.
  all[999] = { ...all[999], notes: 'перезвонил' };
  L.updateListModel(m, all, s);
  assert.equal(m.list, first);
  assert.equal(m.sorted, sorted);
  assert.equal(m.list[0], all[999]);
  // One that must be called now goes to the top.
  all[5] = { ...all[5], remind: today };
  L.updateListModel(m, all, s);
  assert.deepEqual([m.list[0].id, m.list[1].id, m.list.length], ['k5', 'k999', 1000]);
  assert.equal(m.sorted, sorted, 'patched, not built again');
  // A whole new list (more changes than a patch takes), or a new day, builds them again.
  const renamed = all.map((c) => ({ ...c }));
  L.updateListModel(m, renamed, s);
  assert.notEqual(m.sorted, sorted);
  assert.equal(m.list[0], renamed[5]);
  const again = m.sorted;
  L.updateListModel(m, renamed, { ...s, today: '2024-06-13' });
  assert.notEqual(m.sorted, again);
});

test('chip counts: each chip counts the list it would leave with the other groups as they are', () => {
  const rnd = randomSource(11);
  const today = '2024-06-12';
  const list = Array.from({ length: 200 }, (_, i) => randomClient(rnd, 'c' + i, today));
  const filters = [
    L.emptyFilter(),
    { ...L.emptyFilter(), source: ['ig'], tags: ['#море'] },
    { ...L.emptyFilter(), status: ['new', 'remind'], resp: ['Анна'], period: 'd30', by: 'sale' },
    { ...L.emptyFilter(), source: ['none', 'site'], period: 'custom', from: L.addDays(today, -10), to: '', by: 'from' },
  ];
  for (const f of filters) {
    const got = L.allChipCounts(list, f, 'all', today);
    for (const g of L.filterGroups(f, 'all', today)) {
      const want = {};
      for (const c of L.applyFilter(list, f, 'all', today, g.key)) for (const k of g.chips(c)) want[k] = (want[k] || 0) + 1;
      assert.deepEqual({ ...got[g.key] }, want, `${g.key} of ${JSON.stringify(f)}`);
    }
    const rest = L.applyFilter(list, f, 'all', today, 'period');
    for (const key of ['today', 'week', 'd7', 'd30', 'month', 'prev', 'year', 'custom']) {
      const r = L.periodRange(key, today, f.from, f.to);
      assert.equal(got.period[key], rest.filter((c) => L.passesPeriod(c, f.by, r)).length, `period ${key}`);
    }
  }
});

test('duplicate search: same section, two keys, most matches then latest update', () => {
  const form = { name: 'Иван Петров', phone: '+998 90 123 45 67', tg: 'ivan_p' };
  const list = [
    { id: 'visa', kind: 'visa', name: 'Петров Иван', phone: '901234567', tg: 'ivan_p', updated: 9 },
    { id: 'two-old', name: 'петров иван', phone: '90 123 45 67', updated: 1 },
    { id: 'two-new', name: 'Иван Петров', tg: '@IVAN_P', updated: 5 },
    { id: 'one', name: 'Иван Петров', updated: 8 },
  ];
  assert.equal(L.findDuplicate(form, list, new Set()).client.id, 'two-new');
  const three = { id: 'three', name: 'Иван  Петров', phone: '0 90 123 45 67', tg: 'ivan_p', updated: 0 };
  assert.equal(L.findDuplicate(form, [...list, three], new Set()).client.id, 'three');
  assert.equal(L.findDuplicate(form, list, new Set(['two-new'])).client.id, 'two-old');
  assert.equal(L.findDuplicate({ ...form, kind: 'visa' }, list, new Set()).client.id, 'visa');
  assert.equal(L.findDuplicate({ name: 'Ли', phone: '123456' }, [{ id: 'x', name: 'Ли', phone: '123456' }], new Set()), null);
});

test('updating an existing card from a new one', () => {
  const today = '2024-06-12';
  const old = { id: 'o1', name: 'Иван Петров', phone: '+998 90 123 45 67', tg: '', wish: 'Египет',
    notes: 'старое', tags: '#египет', source: '', status: 'lost', leadNew: true,
    docs: [{ id: 'd1.pdf', name: 'a' }], shots: [] };
  const form = { name: 'Иван Петров', phone: '+998 91 000 00 00', tg: 'ivan_p', wish: 'Дубай ' + 'x'.repeat(250),
    notes: 'перезвонит', tags: '#Египет #дубай', source: 'Instagram', called: '', remind: '',
    docs: [{ id: 'd1.pdf', name: 'a' }, { id: 'd2.pdf', name: 'b' }], shots: [{ id: 's1.png' }] };
  const c = L.mergeIntoExisting(old, form, anna, today);
  const wishCut = ('Дубай ' + 'x'.repeat(250)).slice(0, 200) + '…';
  assert.equal(c.notes, `📅 12.06.2024 — повторное обращение: ${wishCut} (другой телефон: +998 91 000 00 00; ` +
    'раньше хотел: Египет)\nперезвонит\nстарое');
  assert.deepEqual([c.phone, c.tg, c.tags, c.source, c.called, c.status, c.remind, c.leadNew, c.owner],
    ['+998 90 123 45 67', 'ivan_p', '#египет #дубай', 'Instagram', today, 'new', '2024-06-22', false, 'Анна']);
  assert.deepEqual(c.docs.map((d) => d.id), ['d1.pdf', 'd2.pdf']);
  assert.deepEqual(c.shots.map((d) => d.id), ['s1.png']);
  assert.equal(old.notes, 'старое', 'the stored client is not changed in place');

  const sale = { name: 'Иван', status: 'bought', tour: 'ОАЭ', price: '900', agent: 'Анна', buyDate: today,
    extras: [{ name: 'Виза', amount: '50' }], remind: '2024-07-01' };
  const sold = L.mergeIntoExisting({ ...old, tg: 'other', leadNew: false, notes: '' }, { ...sale, tg: '@ivan_p' }, head, today);
  assert.deepEqual([sold.status, sold.tour, sold.price, sold.remind, sold.agent, sold.extras.length],
    ['bought', 'ОАЭ', '900', '', 'Анна', 1]);
  assert.equal(sold.notes, '📅 12.06.2024 — повторное обращение (другой Telegram: @ivan_p)');
  assert.equal(sold.owner, undefined, 'a client that is no lead keeps its owner');
});

test('a card before sending: trimmed, kind rules, bought rules, extras, lead taken', () => {
  const today = '2024-06-12';
  const tour = L.prepareSave({ name: ' Ольга ', kind: 'tour', vstage: 'docs', status: 'bought', remind: '2024-06-20',
    fb: 'yes', pending: true, offline: true, leadNew: true,
    extras: [{ name: ' ', amount: '40' }, { name: 'Виза', amount: '0' }, { name: 'Трансфер', amount: '' }] }, anna, today);
  assert.deepEqual([tour.name, tour.kind, tour.vstage, tour.remind, tour.buyDate, tour.agent, tour.fb],
    ['Ольга', undefined, undefined, '', today, 'Анна', 'yes']);
  assert.ok(!('pending' in tour) && !('offline' in tour));
  assert.deepEqual(tour.extras, [{ name: 'Расход', amount: '40' }]);
  assert.deepEqual([tour.leadNew, tour.owner], [false, 'Анна']);

  const visa = L.prepareSave({ name: 'В', kind: 'visa', status: 'bought', vstage: 'odd', fb: 'no',
    extras: [{ name: 'x', amount: '5' }] }, head, today);
  assert.deepEqual([visa.kind, visa.vstage, visa.fb, visa.extras.length, visa.agent], ['visa', 'process', '', 0, 'Директор']);
  const interested = L.prepareSave({ name: 'Н', fb: 'yes', remind: '2024-06-20' }, anna, today);
  assert.deepEqual([interested.status, interested.fb, interested.remind], ['new', '', '2024-06-20']);
});

test('a new card: today, a reminder in 10 days, tags from a "#" search', () => {
  const today = '2024-06-12';
  assert.deepEqual(L.newClient('tour', false, '#море турция', anna, today),
    { name: '', status: 'new', called: today, remind: '2024-06-22', tags: '#море #турция' });
  const sold = L.newClient('visa', true, 'иван', anna, today);
  assert.deepEqual([sold.status, sold.remind, sold.kind, sold.vstage, sold.buyDate, sold.agent, sold.tags],
    ['bought', '', 'visa', 'process', today, 'Анна', '']);
});

// The clients a list view shows, kept up to date change by change: the section's clients in
// the order of the sort, those of the view and the search ("base"), those left by the filter
// groups ("list"), and the side-menu counters. A save or a sync that touched a few clients
// moves just those; a new sort, a new day or a large change builds the lists again. Runs
// without the page, on the shared rules and the list logic.

const PATCH_LIMIT = 400; // more changed clients than this: the lists are built again

// The clients of `prev` no longer in `next` and those of `next` that are new, compared as
// objects (a changed client is a new object in place of the old one); null when more than
// PATCH_LIMIT changed. Clients keep their order in the list, whatever was deleted or added.
function clientsDiff(prev, next) {
  const n = Math.min(prev.length, next.length);
  let head = 0;
  while (head < n && prev[head] === next[head]) head++;
  let p = prev.length;
  let q = next.length;
  while (p > head && q > head && prev[p - 1] === next[q - 1]) { p--; q--; }
  let removed = [];
  let added = [];
  if (p === q) {
    // Records replaced where they stood (saves): compared place by place.
    for (let i = head; i < p && added.length <= PATCH_LIMIT; i++) {
      if (prev[i] === next[i]) continue;
      removed.push(prev[i]);
      added.push(next[i]);
    }
  }
  if (p !== q || added.length > PATCH_LIMIT) {
    removed = prev.slice(head, p);
    added = next.slice(head, q);
  }
  // A record on both sides only moved (others before it were deleted or added).
  const was = new Set(removed);
  const now = new Set(added);
  removed = removed.filter((c) => !now.has(c));
  added = added.filter((c) => !was.has(c));
  return removed.length + added.length > 2 * PATCH_LIMIT ? null : { removed, added };
}

// ---- the lists of a view -------------------------------------------------------------------

function newListModel() {
  return { seen: null, order: new WeakMap(), lastOrder: 0, sortKey: '', cmp: null, sorted: [],
    baseKey: '', base: null, listKey: '', list: null, baseVersion: 0, chips: null, chipsKey: '', tags: null,
    tagsAt: -1 };
}

function baseTest(s) {
  const words = searchWords(s.query);
  const stage = s.view === 'bought' ? s.filter.stage : '';
  return (c) => sectionOf(c) === s.section && inView(c, s.view, s.user, s.today) &&
    (!stage || stageKey(c, s.today) === stage) &&
    (!words.length || matchesSearch(c, words, searchTargetOf(c)));
}

// Where `c` goes in `list` ordered by `cmp`: after every client that comes before or with it.
function placeOf(list, c, cmp) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (cmp(list[mid], c) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Takes the removed clients out of an ordered list and puts in the added ones that `keep`,
// each where the order says; a client replaced by its new record stays in place when the
// order allows it.
function patchOrdered(list, removed, added, keep, cmp) {
  const gone = new Map();
  for (const c of removed) {
    const at = list.indexOf(c);
    if (at >= 0) gone.set(c.id, at);
  }
  const put = [];
  for (const c of added) {
    if (!keep(c)) continue;
    const at = gone.get(c.id);
    if (at !== undefined && (at === 0 || cmp(list[at - 1], c) <= 0) &&
      (at === list.length - 1 || cmp(c, list[at + 1]) <= 0)) {
      list[at] = c;
      gone.delete(c.id);
    } else {
      put.push(c);
    }
  }
  if (gone.size) {
    const out = new Set(removed);
    let w = 0;
    for (let r = 0; r < list.length; r++) if (!out.has(list[r])) list[w++] = list[r];
    list.length = w;
  }
  for (const c of put) list.splice(placeOf(list, c, cmp), 0, c);
}

// Clients equal by the sort keep their order in the whole list, as a stable sort would: each
// record has a number that grows with its place in the list, a new one a number between those
// of its neighbours. False when the numbers ran out of room (the lists are built again).
function numberRecords(m, all, diff) {
  if (!diff) {
    m.order = new WeakMap();
    all.forEach((c, i) => m.order.set(c, i));
    m.lastOrder = all.length;
    return true;
  }
  const pending = new Set(diff.added);
  const places = diff.added.map((c) => [all.indexOf(c), c]).sort((a, b) => a[0] - b[0]);
  for (const [i, c] of places) {
    let lo = -1;
    for (let j = i - 1; j >= 0; j--) if (!pending.has(all[j])) { lo = m.order.get(all[j]); break; }
    let hi = Infinity;
    for (let j = i + 1; j < all.length; j++) if (!pending.has(all[j])) { hi = m.order.get(all[j]); break; }
    const x = hi === Infinity ? Math.max(lo, m.lastOrder) + 1 : (lo + hi) / 2;
    if (!(x > lo && x < hi)) return false;
    m.order.set(c, x);
    m.lastOrder = Math.max(m.lastOrder, x);
    pending.delete(c);
  }
  return true;
}

// Brings the model to the client list `all` and the view `s` ({section, view, user, today,
// query, filter}); returns it.
function updateListModel(m, all, s) {
  const f = s.filter;
  const sortKey = [s.section, f.sort, s.today, s.user ? s.user.name + '\u0000' + s.user.role : ''].join('\u0001');
  const baseKey = [s.view, s.query, s.view === 'bought' ? f.stage : ''].join('\u0001');
  const listKey = baseKey + '\u0001' + JSON.stringify([f.status, f.source, f.resp, f.tags, f.period, f.by,
    f.from, f.to]);
  let diff = m.seen && m.sortKey === sortKey ? clientsDiff(m.seen, all) : null;
  if (diff && !numberRecords(m, all, diff)) diff = null;
  if (!diff) {
    numberRecords(m, all, null);
    const byKey = sortCompare(f.sort, s.today);
    m.cmp = (a, b) => byKey(a, b) || (m.order.get(a) - m.order.get(b));
    m.sorted = all.filter((c) => sectionOf(c) === s.section).sort(m.cmp);
    m.sortKey = sortKey;
    m.base = null;
    m.list = null;
  } else if (diff.removed.length || diff.added.length) {
    const inSection = (c) => sectionOf(c) === s.section;
    patchOrdered(m.sorted, diff.removed, diff.added, inSection, m.cmp);
    if (m.base && m.baseKey === baseKey) {
      const inBase = baseTest(s);
      patchOrdered(m.base, diff.removed, diff.added, inBase, m.cmp);
      m.baseVersion++;
      if (m.list && m.listKey === listKey) {
        const passes = filterTest(f, s.view, s.today);
        patchOrdered(m.list, diff.removed, diff.added, (c) => inBase(c) && passes(c), m.cmp);
      }
    }
  }
  if (!diff || diff.removed.length || diff.added.length) m.seen = all.slice();
  if (!m.base || m.baseKey !== baseKey) {
    m.base = m.sorted.filter(baseTest(s));
    m.baseKey = baseKey;
    m.baseVersion++;
    m.list = null;
  }
  if (!m.list || m.listKey !== listKey) {
    m.list = m.base.filter(filterTest(f, s.view, s.today));
    m.listKey = listKey;
  }
  return m;
}

// What the filter panel shows of the view: the chip counts (allChipCounts) and the hashtags of
// the view (tagStats), worked out again only when the clients of the view or the filter changed.
function panelCounts(m, s) {
  const key = m.baseVersion + '\u0001' + m.listKey;
  if (m.chipsKey !== key) {
    m.chips = allChipCounts(m.base, s.filter, s.view, s.today);
    m.chipsKey = key;
  }
  if (m.tagsAt !== m.baseVersion) {
    m.tags = tagStats(m.base);
    m.tagsAt = m.baseVersion;
  }
  return { chips: m.chips, tags: m.tags };
}

// ---- the side-menu counters ----------------------------------------------------------------

const COUNTER_KEYS = ['all', 'new', 'remind', 'bought', 'boughtFb', 'lost', 'leads', 'month'];

function newMenuCounts() {
  return { seen: null, key: '', tour: null, visa: null };
}

function addCounts(into, n, sign) {
  for (const k of COUNTER_KEYS) into[k] += sign * n[k];
}

// Brings the counters of both sections (sectionCounts) to `all`: the clients a change touched
// are taken out and counted in again, everything is counted again on a new day or user.
function updateMenuCounts(m, all, user, today) {
  const key = today + '\u0001' + (user ? user.name + '\u0000' + user.role : '');
  const diff = m.seen && m.key === key ? clientsDiff(m.seen, all) : null;
  if (!diff) {
    m.tour = sectionCounts(all, 'tour', user, today);
    m.visa = sectionCounts(all, 'visa', user, today);
  } else {
    for (const sec of ['tour', 'visa']) {
      addCounts(m[sec], sectionCounts(diff.removed, sec, user, today), -1);
      addCounts(m[sec], sectionCounts(diff.added, sec, user, today), 1);
    }
  }
  if (!diff || diff.removed.length || diff.added.length) m.seen = all.slice();
  m.key = key;
  return m;
}

// The client list of a section: a one-line bar (search, the opener of the filter panel with
// the number of active filters), the panel (sort, filter groups with live counts, stage
// chips of the bought view), the rows (two lines each, drawn around the window by rows.js,
// events delegated), the menu counters, the KPI panel above the bought tours and the head's
// broadcast buttons. The lists and counters come from listmodel.js, which redoes only what a
// change touched.
// The list views (LIST_VIEWS) are the frame's.

const KEY_FILTER = 'kr-filter';
const TAGS_SHOWN = 16;

const listState = {
  view: 'all',
  query: '',
  filter: cleanFilter(readStored(KEY_FILTER, null)),
  tagsOpen: false,
  filtersOpen: false, // the panel opens on demand so the rows keep the window
  el: null,
  model: newListModel(),
  counts: newMenuCounts(),
};

const TOUR_STAGES = [['soon', 'Скоро вылет'], ['trip', 'В поездке'], ['wait', 'Нужен отзыв'],
  ['ok', 'Доволен'], ['bad', 'Недоволен']];

function todayNow() {
  return todayStr();
}

function saveFilter() {
  localStorage.setItem(KEY_FILTER, JSON.stringify(listState.filter));
}

// The section's clients in the order of the sort (`sorted`), those of the view before the
// filter groups (`base`) and after them (`list`).
function visibleClients(today) {
  return updateListModel(listState.model, ALL, { section: SECTION, view: listState.view, user: me,
    today, query: listState.query, filter: listState.filter });
}

// ---- rows --------------------------------------------------------------------------------

function chipHtml(group, key, label, on, n) {
  return '<button type="button" class="cl-chip' + (on ? ' on' : '') + '" data-group="' + group +
    '" data-key="' + esc(key) + '">' + label + ' <span class="cl-n">' + (n || 0) + '</span></button>';
}

function badgeHtml(cls, textHtml) {
  return '<span class="cl-badge ' + cls + '">' + textHtml + '</span>';
}

function dataSpan(cls, value) {
  return '<span class="' + cls + '" translate="no">' + esc(value) + '</span>';
}

function saleLineHtml(c) {
  const cur = currencyOf(c);
  const bits = [];
  if (trimText(c.tour)) bits.push(dataSpan('cl-tour', c.tour));
  if (trimText(c.price)) bits.push(esc(moneyText(moneyAmount(c.price), cur)));
  if (trimText(c.commission)) {
    bits.push(esc('Комиссия') + ' ' + esc(moneyText(moneyAmount(c.commission, true), cur)));
  }
  const extras = extrasSum(c);
  if (extras > 0) bits.push(esc('Расходы') + ' ' + esc(moneyText(extras, cur)));
  const margin = overMargin(c);
  if (margin > 0) bits.push(esc('Маржа') + ' ' + esc(moneyText(margin, cur)));
  const shots = Array.isArray(c.shots) ? c.shots.length : 0;
  if (shots) bits.push('📷 ' + shots);
  const dates = [trimText(c.from), trimText(c.to)].filter(Boolean).map(dmy).join(' – ');
  if (dates) bits.push('✈ ' + esc(dates));
  let html = '<span class="cl-sale">' + bits.join(' · ') + '</span>';
  if (trimText(c.fbText)) html += '<span class="cl-quote" translate="no">«' + esc(c.fbText) + '»</span>';
  return html;
}

function rowBadges(c, today) {
  const st = statusOf(c);
  let html = '';
  if (c.leadNew === true) html += badgeHtml('lead', esc('Новая заявка'));
  html += badgeHtml('st-' + st, esc(statusLabel(c)));
  const remind = remindBadge(c, today);
  if (remind) {
    const cls = trimText(c.remind) < today ? 'late' : (trimText(c.remind) === today ? 'now' : 'later');
    html += badgeHtml('rm ' + cls, esc(remind));
  }
  if (st === 'bought') {
    const stage = tripStage(c, today);
    html += badgeHtml('stage ' + stage.key, esc(stage.label));
  }
  return html;
}

function rowHtml(c, today) {
  const name = trimText(c.name) || '—';
  const tags = clientTags(c);
  const wish = firstLineOf(c.wish);
  let top = dataSpan('cl-name', name);
  if (trimText(c.phone)) top += dataSpan('cl-phone', c.phone);
  if (c.pending === true) top += '<span class="cl-pending">⏳ не отправлено</span>';
  if (trimText(c.tg)) top += dataSpan('cl-tg', '@' + trimText(c.tg));
  if (c.tgSub === 'yes') top += '<span class="cl-bell" title="Подписан на рассылку">🔔</span>';
  const meta = [];
  if (trimText(c.source)) meta.push(esc(sourceLabel(c.source)));
  if (trimText(c.called)) meta.push(esc('Звонок') + ' ' + esc(dmy(c.called)));
  meta.push(esc('Ведёт') + ': <span translate="no">' + esc(responsibleOf(c)) + '</span>');
  let mid = '';
  if (wish && statusOf(c) !== 'bought') mid += dataSpan('cl-wish', wish);
  if (tags.length) mid += dataSpan('cl-tags', tags.join(' '));
  // The second line holds the rest in one line, the sale first for a bought client.
  const sub = (statusOf(c) === 'bought' ? saleLineHtml(c) : '') +
    (mid ? '<span class="cl-mid">' + mid + '</span>' : '') +
    '<span class="cl-meta">' + meta.join(' · ') + '</span>';
  return '<div class="cl-row" role="listitem" tabindex="0" data-id="' + esc(c.id || '') + '">' +
    '<span class="cl-ava av' + colorIndex(name) + '" translate="no">' + esc(initialsOf(name)) + '</span>' +
    '<div class="cl-body"><div class="cl-top">' + top + '</div>' +
    '<div class="cl-sub">' + sub + '</div></div>' +
    '<div class="cl-badges">' + rowBadges(c, today) + '</div></div>';
}

function firstLineOf(value) {
  return String(value || '').trim().split(/\r?\n/)[0];
}

// ---- filter panel ------------------------------------------------------------------------

function sourceChipsHtml(f, counts) {
  const chips = SOURCES.map(([label, key]) => chipHtml('source', key, esc(label),
    f.source.includes(key), counts[key]));
  chips.push(chipHtml('source', 'none', esc('Не указан'), f.source.includes('none'), counts.none));
  return chips.join('');
}

function respChipsHtml(f, counts) {
  const names = Object.keys(counts);
  for (const n of f.resp) if (!names.includes(n)) names.push(n);
  names.sort((a, b) => a.localeCompare(b, 'ru'));
  return names.map((n) => chipHtml('resp', n, '<span translate="no">' + esc(n) + '</span>',
    f.resp.includes(n), counts[n])).join('');
}

function tagChipsHtml(stats, f, counts) {
  const shown = listState.tagsOpen ? stats : stats.slice(0, TAGS_SHOWN);
  const keys = new Set(shown.map((s) => s.key));
  for (const s of stats) if (f.tags.includes(s.key) && !keys.has(s.key)) shown.push(s);
  let html = shown.map((s) => chipHtml('tags', s.key, '<span translate="no">' + esc(s.tag) + '</span>',
    f.tags.includes(s.key), counts[s.key])).join('');
  const more = stats.length - TAGS_SHOWN;
  if (!listState.tagsOpen && more > 0) {
    html += '<button type="button" class="cl-chip more" data-act="tags-more">' + esc('Ещё') + ' ' +
      more + '</button>';
  }
  if (html && f.tags.length && canBroadcast()) {
    html += '<button type="button" class="btn small cl-bcast-tags" data-act="bcast-tags">' +
      esc('Рассылка по выбранным хештегам') + '</button>';
  }
  return html;
}

function periodHtml(f, counts) {
  let html = PERIODS.filter(([k]) => k !== 'custom')
    .map(([key, label]) => chipHtml('period', key, esc(label), f.period === key, counts[key])).join('');
  html += '<span class="cl-custom"><button type="button" class="cl-chip' +
    (f.period === 'custom' ? ' on' : '') + '" data-group="period" data-key="custom">' + esc('Период') +
    '</button><input type="date" data-f="from" value="' + esc(f.from) + '"> – ' +
    '<input type="date" data-f="to" value="' + esc(f.to) + '"></span>';
  html += '<select data-f="by" class="cl-by" title="По какой дате">' + PERIOD_BY.map(([k, label]) =>
    '<option value="' + k + '"' + (f.by === k ? ' selected' : '') + '>' + esc(label) + '</option>').join('') +
    '</select>';
  return html;
}

function statusChipsHtml(f, counts) {
  return STATUS_CHIPS.map(([key, label]) => {
    const text = key === 'bought' ? statusLabel({ kind: SECTION === 'visa' ? 'visa' : '', status: 'bought' }) : label;
    return chipHtml('status', key, esc(text), f.status.includes(key), counts[key]);
  }).join('');
}

function stageChipsHtml(sorted, today) {
  const stages = SECTION === 'visa'
    ? Object.keys(VSTAGE_LABELS).map((k) => ['v-' + k, VSTAGE_LABELS[k]])
    : TOUR_STAGES;
  const words = searchWords(listState.query);
  const inBought = sorted.filter((c) => inView(c, 'bought', me, today) &&
    matchesSearch(c, words, words.length ? searchTargetOf(c) : null));
  const counts = Object.create(null);
  for (const c of inBought) {
    const k = stageKey(c, today);
    counts[k] = (counts[k] || 0) + 1;
  }
  const f = listState.filter;
  return chipHtml('stage', '', esc('Все'), !f.stage, inBought.length) +
    stages.map(([key, label]) => chipHtml('stage', key, esc(label), f.stage === key, counts[key])).join('');
}

function filterRow(title, html) {
  return html ? '<div class="cl-frow"><span class="cl-ftitle">' + esc(title) + '</span><div class="cl-chips">' +
    html + '</div></div>' : '';
}

function filterPanelHtml(model, today) {
  const f = listState.filter;
  const view = listState.view;
  let html = filterRow('Сортировка', sortHtml());
  if (view === 'bought') html += filterRow('Этап', stageChipsHtml(model.sorted, today));
  const panel = panelCounts(model, { filter: f, view, today });
  const counts = panel.chips;
  if (view === 'all') html += filterRow('Статус', statusChipsHtml(f, counts.status));
  html += filterRow('Источник', sourceChipsHtml(f, counts.source));
  html += filterRow('Ведёт', respChipsHtml(f, counts.resp));
  html += filterRow('Хештеги', tagChipsHtml(panel.tags, f, counts.tags));
  html += filterRow('Период', periodHtml(f, counts.period));
  return html;
}

function activeFilters() {
  return activeFilterCount(listState.filter, listState.view);
}

// ---- drawing -----------------------------------------------------------------------------

function sortHtml() {
  const options = SORTS.map(([k, label]) => '<option value="' + k + '"' +
    (listState.filter.sort === k ? ' selected' : '') + '>' + esc(label) + '</option>').join('');
  return '<select class="cl-sort" aria-label="Сортировка">' + options + '</select>';
}

function listSkeleton() {
  return '<div class="cl-wrap"><div class="cl-steps card" hidden></div><div class="cl-kpi mg" hidden></div>' +
    '<div class="cl-bar card">' +
    '<input type="search" class="cl-search" title="Поиск (клавиша /)" ' +
    'placeholder="Поиск: имя, телефон, @ник, #хештег" value="' +
    esc(listState.query) + '">' +
    '<button type="button" class="btn cl-ftoggle" data-act="filters" aria-controls="cl-filters" ' +
    'aria-expanded="false"><span>' + esc('Фильтры') + '</span><span class="cl-fcount"></span></button>' +
    '<button type="button" class="btn cl-reset" data-act="reset" title="Сбросить фильтры">' +
    esc('Сбросить') + '</button>' +
    '<span class="cl-sum"></span>' +
    (canBroadcast() ? '<button type="button" class="btn cl-bcast" data-act="bcast">' + esc('Рассылка') +
      '</button>' : '') +
    (isHead() ? '<button type="button" class="btn cl-dupes" data-act="dupes" title="Карточки одного человека">' +
      esc('Дубликаты') + '</button>' : '') +
    '<button type="button" class="btn primary cl-add" data-act="add" title="Новый клиент (N)">+ ' +
    esc('Клиент') + '</button></div>' +
    '<div id="cl-filters" class="cl-filters card" hidden></div>' +
    '<div class="cl-rows" role="list" aria-label="Клиенты"></div></div>';
}

function drawRows() {
  const el = listState.el;
  if (!el || !el.isConnected) return;
  const today = todayNow();
  const model = visibleClients(today);
  drawFilterBar(model, today);
  showRows(el.querySelector('.cl-rows'), model.list, today, '<div class="cl-empty card">' +
    esc(listState.query || activeFilters() ? 'Никого не нашлось' : 'Клиентов пока нет') + '</div>');
  const sum = el.querySelector('.cl-sum');
  const text = model.list.length + ' ' + model.base.length;
  if (sum.dataset.n !== text) {
    sum.dataset.n = text;
    sum.innerHTML = esc('Показано') + ' <b class="cl-count">' + model.list.length + '</b> ' + esc('из') +
      ' ' + model.base.length;
  }
  updateCounters();
  warmWhenIdle();
}

// What a search and the filter panel ask of every client is worked out while the page is idle,
// a slice at a time, so that the first search does not stop the page to do it for them all.
const warming = { list: null, at: 0, pending: false };

function warmWhenIdle() {
  if (warming.list !== ALL) {
    warming.list = ALL;
    warming.at = 0;
  }
  if (warming.pending || warming.at >= ALL.length) return;
  warming.pending = true;
  whenIdle(warmSlice);
}

function warmSlice(deadline) {
  warming.pending = false;
  const list = warming.list;
  while (warming.at < list.length && deadline.timeRemaining() > 2) {
    const end = Math.min(list.length, warming.at + 250);
    for (; warming.at < end; warming.at++) warmFacts(list[warming.at]);
  }
  if (warming.at < list.length) {
    warming.pending = true;
    whenIdle(warmSlice);
  }
}

function whenIdle(fn) {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(fn, { timeout: 2000 });
  else setTimeout(() => { const end = performance.now() + 8; fn({ timeRemaining: () => end - performance.now() }); }, 50);
}

// The opener says how many filters hold the list ("Фильтры · 2"); the panel with its chip
// counts is drawn only while it is open.
function drawFilterBar(model, today) {
  const el = listState.el;
  const n = activeFilters();
  const open = listState.filtersOpen;
  const toggle = el.querySelector('.cl-ftoggle');
  toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
  toggle.classList.toggle('on', n > 0);
  toggle.querySelector('.cl-fcount').textContent = n ? ' · ' + n : '';
  el.querySelector('[data-act="reset"]').hidden = !n;
  const panel = el.querySelector('.cl-filters');
  panel.hidden = !open;
  panel.innerHTML = open ? filterPanelHtml(model, today) : '';
}

// The KPI panel of the management screens, above the bought list of tours; drawn when the
// list opens and when the client list was reloaded, not on every filter click.
function drawKpi() {
  const el = listState.el;
  if (!el || !el.isConnected) return;
  const box = el.querySelector('.cl-kpi');
  const html = listState.view === 'bought' && typeof kpiPanelHtml === 'function' ? kpiPanelHtml(SECTION) : '';
  box.innerHTML = html;
  box.hidden = !html;
}

function canBroadcast() {
  return isHead() && typeof openBroadcast === 'function';
}

function renderList(el, view) {
  listState.view = view;
  el.innerHTML = listSkeleton();
  const wrap = el.querySelector('.cl-wrap');
  listState.el = wrap;
  wrap.addEventListener('click', onListClick);
  wrap.addEventListener('change', onListChange);
  wrap.querySelector('.cl-rows').addEventListener('keydown', (e) => onRowKey(e, openRow));
  wrap.querySelector('.cl-search').addEventListener('input', onSearchInput);
  wireSteps(wrap);
  drawSteps();
  drawKpi();
  drawRows();
  if (view === 'remind') setTimeout(() => showReminders(true), 50);
}

let searchTimer = 0;

function onSearchInput(e) {
  clearTimeout(searchTimer);
  const value = e.target.value;
  searchTimer = setTimeout(() => {
    listState.query = value;
    drawRows();
  }, 150);
}

function toggleIn(list, key) {
  const at = list.indexOf(key);
  if (at >= 0) list.splice(at, 1);
  else list.push(key);
}

function onChipClick(chip) {
  const f = listState.filter;
  const group = chip.dataset.group;
  const key = chip.dataset.key;
  if (group === 'period') f.period = f.period === key ? '' : key;
  else if (group === 'stage') f.stage = key;
  else toggleIn(f[group], key);
  saveFilter();
  drawRows();
}

function onListClick(e) {
  const chip = e.target.closest('.cl-chip[data-group]');
  if (chip) return onChipClick(chip);
  const act = e.target.closest('[data-act]');
  if (act) return onListAction(act.dataset.act);
  const row = e.target.closest('.cl-row');
  if (row) openRow(row);
}

function openRow(row) {
  const c = ALL.find((x) => x.id === row.dataset.id);
  if (c) openCard(c);
}

function onListAction(act) {
  if (act === 'add') return askNewClient();
  if (act === 'bcast') return openBroadcast([], SECTION);
  if (act === 'dupes') return openDupFinder();
  if (act === 'bcast-tags') return openBroadcast(listState.filter.tags.slice(), SECTION);
  if (act === 'tags-more') listState.tagsOpen = true;
  if (act === 'filters') listState.filtersOpen = !listState.filtersOpen;
  if (act === 'reset') {
    const sort = listState.filter.sort;
    listState.filter = emptyFilter();
    listState.filter.sort = sort;
    saveFilter();
  }
  drawRows();
}

function onListChange(e) {
  const t = e.target;
  const f = listState.filter;
  if (t.classList.contains('cl-sort')) f.sort = t.value;
  else if (t.dataset.f === 'by') f.by = t.value;
  else if (t.dataset.f === 'from' || t.dataset.f === 'to') {
    f[t.dataset.f] = t.value;
    f.period = f.from || f.to ? 'custom' : '';
  } else return;
  saveFilter();
  drawRows();
}

// ---- menu counters -----------------------------------------------------------------------

function updateCounters() {
  if (!me || typeof setMenuCount !== 'function') return;
  const counts = updateMenuCounts(listState.counts, ALL, me, todayNow());
  for (const sec of ['tour', 'visa']) {
    const n = counts[sec];
    setMenuCount('all', sec, n.all);
    setMenuCount('leads', sec, n.leads);
    setMenuCount('new', sec, n.new);
    setMenuCount('remind', sec, n.remind);
    setMenuCount('bought', sec, n.bought);
    setMenuCount('lost', sec, n.lost);
    const el = document.querySelector('[data-count="bought-' + sec + '"]');
    if (el) el.classList.toggle('hot', n.boughtFb > 0);
  }
  setMenuCount('report', '', counts[BIZ === 'visa' ? 'visa' : 'tour'].month);
  const groups = Array.isArray(GROUPS) ? GROUPS : [];
  setMenuCount('groups', '', groups.filter((g) => g.status === 'sale' || g.status === 'full').length);
}

function registerListViews() {
  watchRowsScroll();
  for (const key of LIST_VIEWS) {
    registerView(key, {
      render: (el) => renderList(el, key),
      redraw: () => { drawSteps(); drawKpi(); drawRows(); },
    });
  }
}

// ---- the new-client question -------------------------------------------------------------

function askNewClient() {
  const section = SECTION;
  const boughtText = section === 'visa' ? 'Уже согласован' : 'Уже купил тур';
  const body = '<p class="dlg-text">' + esc('Что с клиентом сейчас?') + '</p>';
  openDialog({
    title: section === 'visa' ? 'Новая виза' : 'Новый клиент',
    body,
    buttons: [
      { text: 'Интересуется', primary: true, onClick: () => { openNewCard(section, false); } },
      { text: boughtText, onClick: () => { openNewCard(section, true); } },
    ],
  });
}

function openNewCard(section, bought) {
  openCard(newClient(section, bought, listState.query, me, todayNow()));
}

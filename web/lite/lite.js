// The lite page: three tabs (clients, today, sales), the client form in a bottom sheet, the
// 8-second revision poll and the Telegram sign-in.

const L = {
  me: null,
  all: [],
  rev: 0,
  names: [],
  tab: 'clients',
  query: '',
  limit: 100,
  pollTimer: 0,
  form: null,
  stale: false,  // the list changed while a sheet or a typed field kept it from redrawing
};

const LITE_ACTS = {};

function liteHead() {
  return !!L.me && L.me.role === 'admin';
}

function liteOwn(c) {
  return liteHead() || responsibleOf(c) === L.me.name;
}

function liteOwnSale(c) {
  return liteHead() || agentName(c) === L.me.name;
}

function liteRoot() {
  return document.getElementById('app');
}

// --- what needs doing today ---

function todayLists() {
  const today = todayStr();
  const calls = L.all.filter((c) => needsCall(c, today) && liteOwn(c))
    .sort((a, b) => a.remind.localeCompare(b.remind));
  const feedback = L.all.filter((c) => needsFeedback(c, today) && liteOwnSale(c))
    .sort((a, b) => a.to.localeCompare(b.to));
  return { calls, feedback };
}

function liteRow(c, today) {
  let note = '';
  if (statusOf(c) === 'bought') note = tripStage(c, today).label;
  else if (needsCall(c, today)) {
    note = c.remind === today ? 'Перезвонить сегодня' : 'Просрочено: ' + dmy(c.remind);
  } else if (statusOf(c) === 'new' && c.remind) note = 'Перезвонить ' + dmy(c.remind);
  const sub = [c.phone, c.tg ? '@' + c.tg : ''].filter(Boolean).join(' · ');
  const st = c.leadNew === true ? '<span class="st st-lead">Новая заявка</span>'
    : `<span class="st st-${statusOf(c)}">${esc(statusLabel(c))}</span>`;
  return `<button class="row" data-act="edit" data-id="${esc(c.id)}">` +
    `<span class="ini" translate="no" style="background:${avatarColor(c.name)}">${esc(initialsOf(c.name))}</span>` +
    `<span class="row-main"><span class="row-name" translate="no">${esc(c.name)}</span>` +
    `<span class="row-sub" translate="no">${esc(sub)}</span>` +
    (note ? `<span class="row-note${needsCall(c, today) ? ' due' : ''}">${esc(note)}</span>` : '') +
    `</span>${st}</button>`;
}

// --- tabs ---

const LITE_TABS = [['clients', 'users', 'Клиенты'], ['today', 'phone', 'Сегодня'],
  ['sales', 'money', 'Продажи']];

function salesTitle() {
  return liteHead() ? 'Продажи команды' : 'Мои продажи';
}

function tabTitle() {
  if (L.tab === 'today') return 'Сегодня';
  if (L.tab === 'sales') return salesTitle();
  return 'Клиенты';
}

function clientsTabHtml() {
  return '<div class="search"><input type="search" id="q" placeholder="Имя, телефон, @ник, #тег"' +
    ` value="${esc(L.query)}"></div><div class="rows card" id="rows"></div>`;
}

function fillClients() {
  const today = todayStr();
  const list = L.all.filter((c) => matchesSearch(c, searchWords(L.query))).sort((a, b) =>
    (needsCall(b, today) - needsCall(a, today)) || ((b.created || 0) - (a.created || 0)));
  const more = list.length > L.limit
    ? `<button class="link" data-act="more">Показать ещё (${list.length - L.limit})</button>` : '';
  document.getElementById('rows').innerHTML =
    list.slice(0, L.limit).map((c) => liteRow(c, today)).join('') + more ||
    '<div class="empty">Никого не нашлось</div>';
}

function todayTabHtml() {
  const today = todayStr();
  const { calls, feedback } = todayLists();
  const block = (title, list, empty) => `<div class="card-title pad">${esc(title)}: ${list.length}` +
    `</div><div class="rows card">${list.map((c) => liteRow(c, today)).join('') ||
      `<div class="empty">${esc(empty)}</div>`}</div>`;
  return block('Позвонить', calls, 'Звонков на сегодня нет') +
    block('Нужен отзыв', feedback, 'Отзывов ждать не от кого');
}

function salesTabHtml() {
  const today = todayStr();
  const month = today.slice(0, 7);
  const sales = L.all.filter((c) => statusOf(c) === 'bought' && saleDate(c).slice(0, 7) === month &&
    liteOwnSale(c)).sort((a, b) => saleDate(b).localeCompare(saleDate(a)));
  const sums = {};
  for (const c of sales) addSum(sums, currencyOf(c), moneyAmount(c.price));
  return '<section class="card figs">' +
    `<div><span class="muted">Продаж за месяц</span><b>${sales.length}</b></div>` +
    `<div><span class="muted">Сумма</span><b>${esc(sumsText(sums))}</b></div></section>` +
    `<div class="rows card">${sales.map((c) => liteRow(c, today)).join('') ||
      '<div class="empty">В этом месяце продаж пока нет</div>'}</div>`;
}

function renderLite() {
  const root = liteRoot();
  if (!document.getElementById('lite-screen')) {
    root.innerHTML = '<header class="lite-head"><span id="lite-title"></span>' +
      '<span class="small" id="lite-user"></span></header>' +
      '<main class="screen" id="lite-screen"></main>' +
      '<button class="fab" data-act="add" aria-label="Новый клиент">＋</button>' +
      '<nav class="tabs" id="tabs"></nav>';
  }
  document.getElementById('lite-title').textContent = tabTitle();
  document.getElementById('lite-user').textContent = L.me.name;
  const el = document.getElementById('lite-screen');
  if (L.tab === 'today') el.innerHTML = todayTabHtml();
  else if (L.tab === 'sales') el.innerHTML = salesTabHtml();
  else {
    el.innerHTML = clientsTabHtml();
    el.querySelector('#q').addEventListener('input', (e) => {
      L.query = e.target.value;
      L.limit = 100;
      fillClients();
    });
    fillClients();
  }
  const due = todayLists();
  const badge = due.calls.length + due.feedback.length;
  document.getElementById('tabs').innerHTML = LITE_TABS.map(([key, ico, label]) => {
    const b = key === 'today' && badge ? `<span class="badge">${badge}</span>` : '';
    return `<button class="tab${L.tab === key ? ' on' : ''}" data-act="tab" data-tab="${key}">` +
      `<span class="tab-ico">${icon(ico)}${b}</span><span>${esc(label)}</span></button>`;
  }).join('');
}

LITE_ACTS.tab = (el) => {
  L.tab = el.dataset.tab;
  renderLite();
  window.scrollTo(0, 0);
};

LITE_ACTS.more = () => {
  L.limit += 100;
  fillClients();
};

// --- the client form in a sheet ---

function liteFormHtml(d) {
  const st = statusOf(d);
  const visa = d.kind === 'visa';
  const today = todayStr();
  const cur = d.currency || currencyOf(d);
  let html = '<form class="form" id="lite-form" onsubmit="return false">' +
    segHtml('status', st, [['new', 'Интересуется'], ['bought', visa ? 'Согласован' : 'Купил тур'],
      ['lost', 'Отказался']]) +
    field('Имя', 'name', d.name) +
    field('Телефон', 'phone', d.phone, 'type="tel" placeholder="+998 90 123 45 67"') +
    `<div class="muted small" id="phone-warn">${esc(phoneWarning(d.phone))}</div>` +
    field('Telegram', 'tg', d.tg, 'placeholder="@username" autocapitalize="off"');
  if (st !== 'bought') {
    html += `<label>Что хочет<textarea data-f="wish" rows="2">${esc(d.wish || '')}</textarea></label>`;
  }
  html += field('Хештеги', 'tags', d.tags, 'placeholder="#море #семья"');
  if (st === 'new') {
    html += field('Перезвонить', 'remind', d.remind, 'type="date"') +
      `<div class="muted small" id="lite-remind">${esc(remindHint(d.remind, today))}</div>`;
  }
  if (st === 'bought') {
    html += field(visa ? 'Виза' : 'Тур', 'tour', d.tour) + '<div class="two">' +
      field(visa ? 'Подача документов' : 'Вылет', 'from', d.from, 'type="date"') +
      field(visa ? 'Готовность визы' : 'Возвращение', 'to', d.to, 'type="date"') + '</div>' +
      '<div class="two">' + field(visa ? 'Стоимость' : 'Цена', 'price',
        d.price ? String(moneyAmount(d.price)) : '', 'inputmode="decimal"') +
      `<label>Валюта<select data-f="currency">${CURRENCIES.map((c) =>
        `<option${c === cur ? ' selected' : ''}>${esc(c)}</option>`).join('')}</select></label></div>`;
    if (!visa) {
      html += '<div class="fgroup"><div class="fgroup-title">Отзыв после поездки</div>' +
        segHtml('fb', d.fb || '', [['yes', 'Доволен'], ['no', 'Недоволен']]) +
        `<textarea data-f="fbText" rows="2" placeholder="Что сказал клиент">${esc(d.fbText || '')}` +
        '</textarea></div>';
    }
  }
  return html + '<div class="msg" id="lite-msg"></div>' +
    '<button type="button" class="btn primary wide" data-act="save">Сохранить</button></form>';
}

function openForm(client) {
  const draft = client ? JSON.parse(JSON.stringify(client)) : newClientDraft('tour');
  // `clean`: the draft as opened, what closing without saving would lose.
  L.form = { draft, clean: canonText(draft), old: client ? JSON.parse(JSON.stringify(client)) : null };
  drawForm();
}

function liteFormDirty(f) {
  return canonText(f.draft) !== f.clean;
}

function drawForm() {
  const f = L.form;
  if (f.dup) {
    openSheet(duplicateTitle(f.dup), duplicateHtml(f.dup), () => { if (L.form === f) L.form = null; });
    return;
  }
  if (f.conflict) {
    openSheet('Карточку изменили одновременно с вами', conflictChoiceHtml(f.conflict.keys, f.draft,
      f.conflict.stored) + '<button type="button" class="btn primary wide" data-act="conflict-save">' +
      'Сохранить выбранное</button>', () => { if (L.form === f) L.form = null; });
    return;
  }
  const wrap = openSheet(f.old ? f.old.name : 'Новый клиент', liteSyncHtml(f) + liteFormHtml(f.draft),
    () => { if (L.form === f) L.form = null; });
  Sheet.mayClose = () => !liteFormDirty(f) || confirmDiscard();
  wrap.querySelector('#lite-form').addEventListener('change', (e) => {
    if (e.target.dataset.f !== 'phone') return;
    e.target.value = fullPhone(e.target.value);
    f.draft.phone = e.target.value;
    document.getElementById('phone-warn').textContent = phoneWarning(e.target.value);
  });
  wrap.querySelector('#lite-form').addEventListener('input', (e) => {
    const key = e.target.dataset.f;
    if (!key) return;
    f.draft[key] = e.target.value;
    if (key === 'remind') {
      document.getElementById('lite-remind').textContent = remindHint(e.target.value, todayStr());
    }
  });
}

// Redraws the open form without losing it (closing the sheet would forget the draft).
function redrawForm() {
  const f = L.form;
  Sheet.onClose = null;
  drawForm();
  L.form = f;
}

LITE_ACTS.add = () => openForm(null);
LITE_ACTS.edit = (el) => openForm(L.all.find((c) => c.id === el.dataset.id));

LITE_ACTS.status = (el) => {
  setDraftStatus(L.form.draft, el.dataset.v, L.me.name);
  redrawForm();
};

LITE_ACTS.fb = (el) => {
  const d = L.form.draft;
  d.fb = d.fb === el.dataset.v ? '' : el.dataset.v;
  redrawForm();
};

function liteFormError(d) {
  if (!String(d.name || '').trim()) return 'Укажите имя клиента';
  if (d.tg && !nickOk(d.tg)) return 'Telegram-ник: латиница, цифры и _, 3–32 символа';
  if (statusOf(d) === 'bought' && d.kind !== 'visa' && d.fb && !String(d.fbText || '').trim()) {
    return d.fb === 'yes' ? 'Напишите отзыв клиента' : 'Напишите, что случилось';
  }
  return '';
}

LITE_ACTS.save = async (el) => {
  const f = L.form;
  const d = Object.assign({}, f.draft);
  d.tg = normNick(d.tg);
  d.tags = normTags(d.tags);
  const err = liteFormError(d);
  if (err) {
    document.getElementById('lite-msg').textContent = err;
    haptic('error');
    return;
  }
  if (statusOf(d) === 'bought' && !d.currency) d.currency = currencyOf(d);
  // A new client that is already in the list: the user says which it is first.
  const found = !f.old && findDuplicate(d, L.all, f.dismissed);
  if (found) {
    f.dup = found;
    redrawForm();
    return;
  }
  el.disabled = true;
  // The version the form started from (0: stored before versions), for the server's merge.
  if (f.old) d.ver = Number.isInteger(f.old.ver) ? f.old.ver : 0;
  try {
    const body = applySaveRules(d, f.old, L.me.name);
    const r = d.id ? await api('PUT', '/api/clients/' + encodeURIComponent(d.id), body)
      : await api('POST', '/api/clients', body);
    const i = L.all.findIndex((c) => c.id === r.client.id);
    if (i >= 0) L.all[i] = r.client;
    else L.all.push(r.client);
    closeSheet();
    toast(f.old ? 'Сохранено' : 'Клиент добавлен');
    haptic('success');
    renderLite();
  } catch (e) {
    el.disabled = false;
    if (e.status === 409 && e.data && e.data.client && Array.isArray(e.data.conflicts)) {
      f.conflict = { stored: e.data.client, keys: e.data.conflicts };
      redrawForm();
      return;
    }
    document.getElementById('lite-msg').textContent = 'Не сохранено: ' + e.message;
  }
};

// ---- a colleague's change ----------------------------------------------------------------

function liteSyncHtml(f) {
  if (!f.old || !f.remote) return '';
  const fresh = L.all.find((c) => c.id === f.old.id);
  return '<div class="form-sync">' + changedBannerHtml(fresh, 'form-sync', 'link') + '</div>';
}

// After a sync while the form is open: the banner appears, and nothing typed is touched.
function noteLiteFormChange() {
  const f = L.form;
  if (!f || !f.old || f.conflict) return;
  const fresh = L.all.find((c) => c.id === f.old.id);
  const changed = recordChanged(fresh, f.old);
  if (changed === !!f.remote) return;
  f.remote = changed;
  const form = document.getElementById('lite-form');
  const bar = document.querySelector('.sheet .form-sync');
  if (bar) bar.remove();
  if (form && changed) form.insertAdjacentHTML('beforebegin', liteSyncHtml(f));
}

// The form now starts from `stored`, with the user's changes and `choices` on it.
function liteTakeStored(f, stored, choices) {
  const wasDirty = liteFormDirty(f);
  f.draft = rebaseDraft(f.draft, f.old, stored, choices);
  if (!wasDirty) f.clean = canonText(f.draft);
  f.old = JSON.parse(JSON.stringify(stored));
  f.remote = false;
  f.conflict = null;
  redrawForm();
}

LITE_ACTS['form-sync'] = () => {
  const f = L.form;
  const fresh = f && f.old && L.all.find((c) => c.id === f.old.id);
  if (!fresh) return;
  const keys = draftConflicts(f.draft, f.old, fresh);
  if (keys.length) {
    f.conflict = { stored: fresh, keys };
    redrawForm();
    return;
  }
  liteTakeStored(f, fresh, {});
};

LITE_ACTS['dup-open'] = (el) => openForm(L.all.find((c) => c.id === el.dataset.id));

LITE_ACTS['dup-other'] = () => {
  const f = L.form;
  if (!f || !f.dup) return;
  f.dismissed = (f.dismissed || new Set()).add(f.dup.client.id);
  f.dup = null;
  redrawForm();
  const save = document.querySelector('[data-act="save"]');
  if (save) LITE_ACTS.save(save);
};

LITE_ACTS['conflict-save'] = () => {
  const f = L.form;
  if (!f || !f.conflict) return;
  const box = document.querySelector('.sheet');
  liteTakeStored(f, f.conflict.stored, readConflictChoices(box, f.conflict.keys, f.draft, f.conflict.stored));
  const save = document.querySelector('[data-act="save"]');
  if (save) LITE_ACTS.save(save);
};

// --- start, entering, poll ---

// Brings the list up to date: only what changed once a list is held. Only this sets L.rev, so
// that a sync after a save of our own also brings a colleague's change made just before it.
async function liteLoad() {
  const r = await api('GET', clientsPath(L.rev, L.rev > 0));
  L.all = applyClientsReply(L.all, r);
  L.rev = Number.isInteger(r.rev) ? r.rev : 0;
}

// An open form is not redrawn: it learns whether its client changed elsewhere.
async function litePoll() {
  if (!L.me) return;
  try {
    if (!sheetOpen() || L.form) {
      const r = await api('GET', '/api/rev');
      if (r.rev !== L.rev) {
        await liteLoad();
        L.stale = true;
      }
    }
    if (L.form) noteLiteFormChange();
    if (L.stale && !sheetOpen() && !inputFocused()) {
      L.stale = false;
      renderLite();
    }
  } catch (e) { /* the next tick tries again */ }
}

async function liteEnter(user) {
  L.me = user;
  liteRoot().innerHTML = '<div class="loading">Загрузка…</div>';
  try {
    await liteLoad();
  } catch (e) {
    if (L.me) liteRoot().innerHTML = loadFailedHtml(e.message);
    return;
  }
  const due = todayLists();
  L.tab = due.calls.length || due.feedback.length ? 'today' : 'clients';
  liteRoot().innerHTML = '';
  renderLite();
  clearInterval(L.pollTimer);
  L.pollTimer = setInterval(litePoll, 8000);
}

function liteSignIn(message) {
  L.me = null;
  clearInterval(L.pollTimer);
  closeSheet();
  showSignIn(liteRoot(), message, (r) => liteEnter(r.user));
}

// Inside Telegram the Telegram sign-in comes first; a stored session is the fallback.
async function liteTelegram() {
  try {
    const r = await api('POST', '/api/tg-login', { initData: TG.app.initData });
    setToken(r.token);
    liteEnter(r.user);
    return;
  } catch (e) {
    if (Net.token && await liteStoredSession()) return;
    if (/notlinked/.test(e.message)) {
      liteSignIn('Telegram не привязан — попросите руководителя прислать ссылку для привязки');
    } else {
      liteSignIn(e.message);
    }
  }
}

// Enters with the stored token; false when it no longer works.
async function liteStoredSession() {
  const onExpired = Net.onExpired;
  Net.onExpired = null;
  try {
    liteEnter(await api('GET', '/api/me'));
    return true;
  } catch (e) {
    return false;
  } finally {
    Net.onExpired = onExpired;
  }
}

function onLiteTap(e) {
  const el = e.target.closest('[data-act]');
  if (!el) return;
  if (el.dataset.act === 'sheet-close') {
    userClosesSheet();
    return;
  }
  const fn = LITE_ACTS[el.dataset.act];
  if (!fn) return;
  e.preventDefault();
  fn(el, e);
}

async function startLite() {
  liteRoot().innerHTML = '<div class="loading">Kalmorin CRM</div>';
  document.addEventListener('click', onLiteTap);
  await loadTelegram(3500);
  prepareTelegram();
  Net.onExpired = () => liteSignIn('Сессия закончилась — войдите снова');
  if (insideTelegram()) {
    liteTelegram();
    return;
  }
  if (Net.token) {
    try {
      liteEnter(await api('GET', '/api/me'));
    } catch (e) {
      // An ended session has put the sign-in form up already.
      if (Net.token) liteSignIn(e.message);
    }
    return;
  }
  liteSignIn('');
}

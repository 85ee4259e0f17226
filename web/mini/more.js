// The mini-app's "Ещё" tab: the month's sales (head: month report, agent: own sales), the
// attendance table, staff with the Telegram check, the journal, tour operators, the business
// kind, language and sign-out.

function moreScreen() {
  return {
    key: 'more',
    title: 'Ещё',
    html() {
      const item = (act, ico, label) =>
        `<button class="row menu" data-act="${act}"><span class="menu-ico">${icon(ico)}</span>` +
        `<span class="row-main"><span class="row-name">${esc(label)}</span></span>›</button>`;
      let rows = item('open-sales', 'money', isHead() ? 'Отчёт за месяц' : 'Мои продажи');
      if (App.biz !== 'visa') rows += item('open-ops', 'compass', 'Туроператоры');
      if (isHead()) {
        rows += item('open-att', 'clock', 'Табель: приход и уход') +
          item('open-staff', 'user', 'Сотрудники') + item('open-log', 'list', 'Журнал действий') +
          item('biz-sheet', 'tag', 'Вид бизнеса');
      }
      return `<section class="card me-card">${avatarHtml(App.me, 'big')}<div>` +
        `<div class="client-name">${esc(App.me.name)}</div><div class="muted">` +
        `${esc(isHead() ? 'Руководитель' : 'Агент')}</div></div></section>` +
        `<div class="rows card">${rows}</div>` +
        `<section class="card"><div class="card-title">Язык</div>${langSelectHtml()}</section>` +
        '<div class="rows card">' +
        `<a class="row menu" href="/app?full=1"><span class="menu-ico">${icon('monitor')}</span>` +
        '<span class="row-main"><span class="row-name">Полная версия</span></span>›</a>' +
        item('logout', 'exit', 'Выйти') + '</div>';
    },
  };
}

ACTIONS['open-ops'] = () => pushScreen(opsScreen());
ACTIONS['open-att'] = () => pushScreen(attScreen());
ACTIONS['open-staff'] = () => pushScreen(staffScreen());
ACTIONS['open-log'] = () => pushScreen(logScreen('', ''));

ACTIONS.logout = async () => {
  try {
    await api('POST', '/api/logout');
  } catch (e) { /* signed out here anyway */ }
  setToken('');
  App.me = null;
  clearInterval(App.pollTimer);
  sessionStorage.setItem('kr-nologin', '1');
  showSignIn(rootEl(), '', (r) => enter(r.user));
};

ACTIONS['biz-sheet'] = () => askBiz();

// --- sales of a month ---

function monthName(month) {
  const names = ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август',
    'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь'];
  return names[Number(month.slice(5, 7)) - 1] + ' ' + month.slice(0, 4);
}

function monthSales(month) {
  return App.all.filter((c) => statusOf(c) === 'bought' && saleDate(c).slice(0, 7) === month &&
    ownSale(c)).sort((a, b) => saleDate(b).localeCompare(saleDate(a)));
}

function overPrice(c) {
  if (sectionOf(c) === 'visa' || !c.basePrice || !c.price) return 0;
  const m = moneyAmount(c.price) - moneyAmount(c.basePrice);
  return m > 0 ? round2(m) : 0;
}

function agentsRanking(sales) {
  const by = new Map();
  for (const c of sales) {
    if (sectionOf(c) !== 'tour') continue;
    const name = agentName(c);
    const row = by.get(name) || { name, n: 0, sums: {} };
    row.n++;
    addSum(row.sums, currencyOf(c), moneyAmount(c.price));
    by.set(name, row);
  }
  return [...by.values()].sort((a, b) => (b.n - a.n) || a.name.localeCompare(b.name, 'ru'));
}

function salesScreen() {
  return {
    key: 'sales',
    title: isHead() ? 'Отчёт за месяц' : 'Мои продажи',
    month: todayStr().slice(0, 7),
    html() {
      const sales = monthSales(this.month);
      const tours = sales.filter((c) => sectionOf(c) === 'tour');
      const visas = sales.filter((c) => sectionOf(c) === 'visa');
      const totals = {};
      const margins = {};
      for (const c of sales) {
        addSum(totals, currencyOf(c), moneyAmount(c.price));
        addSum(margins, currencyOf(c), overPrice(c));
      }
      const today = todayStr();
      const rowsOf = (list) => list.map((c) => clientRow(c, today)).join('');
      const ranking = agentsRanking(sales).map((r, i) => `<div class="kv"><span>${i + 1}. ` +
        `${esc(r.name)}</span><b>${r.n} · ${esc(sumsText(r.sums))}</b></div>`).join('');
      return '<div class="month-bar"><button class="btn" data-act="month" data-d="-1">‹</button>' +
        `<b>${esc(monthName(this.month))}</b>` +
        '<button class="btn" data-act="month" data-d="1">›</button></div>' +
        '<section class="card figs">' +
        `<div><span class="muted">Туры</span><b>${tours.length}</b></div>` +
        `<div><span class="muted">Визы</span><b>${visas.length}</b></div>` +
        `<div><span class="muted">Сумма</span><b>${esc(sumsText(totals))}</b></div>` +
        `<div><span class="muted">Сверх прайса</span><b>${esc(sumsText(margins))}</b></div>` +
        '</section>' +
        (ranking ? `<section class="card"><div class="card-title">Агенты</div>${ranking}</section>` : '') +
        (tours.length ? `<div class="card-title pad">Туры</div><div class="rows card">${rowsOf(tours)}</div>` : '') +
        (visas.length ? `<div class="card-title pad">Визы</div><div class="rows card">${rowsOf(visas)}</div>` : '') +
        (sales.length ? '' : '<div class="empty">Продаж за этот месяц нет</div>');
    },
  };
}

ACTIONS.month = (el) => {
  const top = topScreen();
  top.month = addMonths(top.month, Number(el.dataset.d));
  if (top.load) top.load();
  else redrawInPlace();
};

// --- screens that load their own data ---

// A screen whose content comes from one GET: shows "Загрузка…", then draw(data).
function loadedScreen(key, title, path, draw, extra) {
  const screen = Object.assign({
    key, title, data: null, error: '',
    html() {
      if (this.error) return `<div class="empty">${esc(this.error)}</div>`;
      if (!this.data) return '<div class="loading">Загрузка…</div>';
      return draw.call(this, this.data);
    },
    async load() {
      this.data = null;
      this.error = '';
      if (topScreen() === this) redrawInPlace();
      try {
        this.data = await api('GET', typeof path === 'function' ? path.call(this) : path);
      } catch (e) {
        this.error = e.message;
      }
      if (topScreen() === this) redrawInPlace();
    },
  }, extra || {});
  setTimeout(() => screen.load(), 0);
  return screen;
}

function opsScreen() {
  return loadedScreen('ops', 'Туроператоры', '/api/operators', (data) => {
    const ops = data.operators || [];
    if (!ops.length) return '<div class="empty">Список туроператоров пуст</div>';
    return '<div class="ops">' + ops.map((op) => {
      const logo = !op.logo ? `<span class="op-ini" translate="no">${esc(initialsOf(op.name))}</span>`
        : `<img src="${esc(op.logo.startsWith('ops/') ? '/img/' + op.logo : fileUrl(op.logo))}" alt="">`;
      const url = safeUrl(op.url);
      const tag = url ? 'a' : 'div';
      const href = url ? ` href="${esc(url)}" target="_blank" rel="noopener"` : '';
      return `<${tag} class="op" style="background:${safeColor(op.bg, '#02275C')}"${href}>${logo}` +
        `<b>${esc(op.name)}</b>${op.desc ? `<span>${esc(op.desc)}</span>` : ''}</${tag}>`;
    }).join('') + '</div>';
  });
}

const DAY_MARK = { late: 'О', absent: 'П', done: '✓', work: '✓', off: '·', wait: '…' };

function attScreen() {
  return loadedScreen('att', 'Табель: приход и уход', function () {
    return '/api/att?month=' + this.month;
  }, function (data) {
    const users = data.users || [];
    const bar = '<div class="month-bar"><button class="btn" data-act="month" data-d="-1">‹</button>' +
      `<b>${esc(monthName(this.month))}</b>` +
      '<button class="btn" data-act="month" data-d="1">›</button></div>';
    if (!users.length) return bar + '<div class="empty">В табеле нет агентов</div>';
    return bar + users.map((u) => {
      const days = (u.days || []).map((d) =>
        `<span class="day d-${esc(d.status)}" title="${esc(dmy(d.date))}">` +
        `${esc(DAY_MARK[d.status] || '')}</span>`).join('');
      return `<section class="card"><div class="card-title">${esc(u.name)}</div>` +
        `<div class="kv"><span>Опоздания</span><b>${u.lates || 0}</b></div>` +
        `<div class="kv"><span>Пропуски</span><b>${u.absents || 0}</b></div>` +
        `<div class="kv"><span>Штрафы</span><b>${esc(sumsText(u.fines || {}))}</b></div>` +
        `<div class="days">${days}</div></section>`;
    }).join('');
  }, { month: todayStr().slice(0, 7) });
}

function seenText(u) {
  if (u.seenAgo == null) return 'ещё не подключался';
  if (u.seenAgo < 30) return 'в сети';
  const m = Math.round(u.seenAgo / 60);
  let ago = 'только что';
  if (m >= 1440) ago = Math.round(m / 1440) + ' дн назад';
  else if (m >= 60) ago = Math.round(m / 60) + ' ч назад';
  else if (m >= 1) ago = m + ' мин назад';
  return 'был ' + ago;
}

function staffScreen() {
  return loadedScreen('staff', 'Сотрудники', '/api/users', (users) => users.map((u) => {
    const tg = u.tgLinked
      ? `<span class="muted small">Telegram: ${esc(u.tgName || 'привязан')}</span>` +
        `<button class="btn small" data-act="tg-test" data-id="${esc(u.id)}">Проверить</button>`
      : `<button class="btn small" data-act="tg-link" data-id="${esc(u.id)}">Привязать Telegram` +
        '</button>';
    return `<section class="card staff">${avatarHtml(u)}<div class="row-main">` +
      `<span class="row-name">${esc(u.name)}</span><span class="row-sub">` +
      `${esc(u.role === 'admin' ? 'Руководитель' : 'Агент')} · ${esc(seenText(u))}</span>` +
      `<div class="staff-tg">${tg}</div></div></section>`;
  }).join(''));
}

ACTIONS['tg-test'] = async (el) => {
  try {
    await api('POST', `/api/users/${encodeURIComponent(el.dataset.id)}/tgtest`);
    toast('Проверочное сообщение отправлено');
  } catch (e) {
    toast(e.message);
  }
};

ACTIONS['tg-link'] = async (el) => {
  try {
    const r = await api('POST', `/api/users/${encodeURIComponent(el.dataset.id)}/tglink`);
    openSheet('Привязать Telegram', '<p>Отправьте ссылку сотруднику — она действует 3 дня.</p>' +
      `<input class="copy" readonly value="${esc(r.link)}">` +
      '<button class="btn primary wide" data-act="copy-link">Скопировать</button>');
  } catch (e) {
    toast(e.message);
  }
};

ACTIONS['copy-link'] = () => {
  const input = document.querySelector('.sheet input.copy');
  input.select();
  const copied = navigator.clipboard ? navigator.clipboard.writeText(input.value)
    : Promise.resolve(document.execCommand('copy'));
  copied.then(() => toast('Ссылка скопирована'), () => toast('Выделите ссылку и скопируйте'));
};

function timeText(ms) {
  const d = new Date(ms + RULES_ZONE_MS);
  return dmy(d.toISOString().slice(0, 10)) + ' ' + d.toISOString().slice(11, 16);
}

function logScreen(id, name) {
  const path = id ? '/api/log?id=' + encodeURIComponent(id) : '/api/log?limit=50';
  return loadedScreen('log', id ? 'История: ' + name : 'Журнал действий', path, (data) => {
    const items = data.items || [];
    if (!items.length) return '<div class="empty">Записей пока нет</div>';
    return '<div class="rows card">' + items.map((e) =>
      `<div class="log-item"><div class="log-head"><b>${esc(e.u)}</b>` +
      `<span class="muted small">${esc(timeText(e.t))}</span></div>` +
      (id ? '' : `<div class="small">${esc(e.n || '')}</div>`) +
      `<div>${esc(e.d)}</div></div>`).join('') + '</div>';
  });
}

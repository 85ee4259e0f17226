// The mini-app's client and visa lists (search and chips with counts), the client screen
// and its status sheet.

const ROWS_STEP = 100;

function chipsFor(section) {
  const visa = section === 'visa';
  if (visa && App.biz !== 'visa') {
    return [['all', 'Все'], ['new', 'Интересуются'], ['bought', 'Согласованы'],
      ['lost', 'Отказались']];
  }
  const chips = [['all', 'Все'], ['leads', 'Заявки'], ['remind', 'Перезвонить'],
    ['new', 'Интересуются'], ['bought', visa ? 'Согласованы' : 'Купили'], ['lost', 'Отказались']];
  if (!visa && !isHead()) chips.push(['mine', 'Мои']);
  return chips;
}

function chipTest(chip, today) {
  switch (chip) {
    case 'leads': return (c) => c.leadNew === true;
    case 'remind': return (c) => needsCall(c, today);
    case 'new': return (c) => statusOf(c) === 'new' && c.leadNew !== true;
    case 'bought': return (c) => statusOf(c) === 'bought';
    case 'lost': return (c) => statusOf(c) === 'lost';
    case 'mine': return (c) => responsibleOf(c) === myName();
    default: return () => true;
  }
}

// Needs-a-call first, then the newest.
function byCallThenNewest(today) {
  return (a, b) => (needsCall(b, today) - needsCall(a, today)) ||
    ((b.created || 0) - (a.created || 0));
}

function statusBadge(c) {
  if (c.leadNew === true) return '<span class="st st-lead">Новая заявка</span>';
  const st = statusOf(c);
  return `<span class="st st-${st}">${esc(statusLabel(c))}</span>`;
}

function clientRow(c, today) {
  const sub = [c.phone, c.tg ? '@' + c.tg : ''].filter(Boolean).join(' · ');
  let note = remindBadge(c, today);
  let cls = needsCall(c, today) ? ' due' : '';
  if (statusOf(c) === 'bought') {
    const stage = tripStage(c, today);
    note = stage.label;
    cls = ' stage-' + stage.key;
  }
  return `<button class="row" data-act="open-client" data-id="${esc(c.id)}">` +
    `<span class="ini" translate="no" style="background:${avatarColor(c.name)}">${esc(initialsOf(c.name))}</span>` +
    `<span class="row-main"><span class="row-name" translate="no">${esc(c.name)}</span>` +
    `<span class="row-sub" translate="no">${esc(sub)}</span>` +
    (note ? `<span class="row-note${cls}">${esc(note)}</span>` : '') +
    `</span>${statusBadge(c)}</button>`;
}

function listScreen(section, chip) {
  const screen = {
    key: 'list-' + section,
    title: section === 'visa' ? 'Визы' : 'Клиенты',
    query: '',
    chip: chip || 'all',
    limit: ROWS_STEP,
    html() {
      return '<div class="search"><input type="search" id="q" placeholder="Имя, телефон, @ник, #тег"' +
        ` value="${esc(this.query)}"></div><div class="chips" id="chips"></div>` +
        '<div class="rows card" id="rows"></div>' +
        '<button class="fab" data-act="new-client" aria-label="Новый клиент">＋</button>';
    },
    mount(el) {
      el.querySelector('#q').addEventListener('input', (e) => {
        this.query = e.target.value;
        this.limit = ROWS_STEP;
        this.fill(el);
      });
      this.fill(el);
    },
    fill(el) {
      const today = todayStr();
      const words = searchWords(this.query);
      const base = App.all.filter((c) => sectionOf(c) === section && matchesSearch(c, words));
      el.querySelector('#chips').innerHTML = chipsFor(section).map(([key, label]) => {
        const n = base.filter(chipTest(key, today)).length;
        return `<button class="chip${this.chip === key ? ' on' : ''}" data-act="chip" ` +
          `data-chip="${key}">${esc(label)} <b>${n}</b></button>`;
      }).join('');
      const list = base.filter(chipTest(this.chip, today)).sort(byCallThenNewest(today));
      const rows = list.slice(0, this.limit).map((c) => clientRow(c, today)).join('');
      const more = list.length > this.limit
        ? `<button class="link" data-act="more-rows">Показать ещё (${list.length - this.limit})` +
          '</button>' : '';
      el.querySelector('#rows').innerHTML = rows + more ||
        '<div class="empty">Никого не нашлось</div>';
    },
  };
  screen.section = section;
  return screen;
}

ACTIONS.chip = (el) => {
  const top = topScreen();
  top.chip = el.dataset.chip;
  top.limit = ROWS_STEP;
  top.fill(document.getElementById('screen'));
};

ACTIONS['more-rows'] = () => {
  const top = topScreen();
  top.limit += ROWS_STEP;
  top.fill(document.getElementById('screen'));
};

ACTIONS['open-client'] = (el) => pushScreen(clientScreen(el.dataset.id));

// --- the client screen ---

function infoLine(label, value) {
  if (value === '' || value == null) return '';
  return `<div class="kv"><span>${esc(label)}</span><b>${esc(value)}</b></div>`;
}

function docsHtml(docs) {
  if (!Array.isArray(docs) || !docs.length) return '';
  return '<div class="docs">' + docs.map((d) =>
    `<a class="doc" href="${esc(fileUrl(d.id, d.name))}" target="_blank" rel="noopener">` +
    `${icon('file', 18)}${esc(d.name || d.id)}</a>`).join('') + '</div>';
}

function saleHtml(c, today) {
  const visa = sectionOf(c) === 'visa';
  const cur = currencyOf(c);
  const price = c.price ? moneyText(moneyAmount(c.price), cur) : '';
  const base = c.basePrice ? moneyText(moneyAmount(c.basePrice), cur) : '';
  const margin = overMargin(c);
  return '<section class="card"><div class="card-title">' +
    `${esc(visa ? 'Договор' : 'Продажа')} · ${esc(tripStage(c, today).label)}</div>` +
    infoLine(visa ? 'Виза' : 'Тур', c.tour) +
    infoLine(visa ? 'Дата договора' : 'Дата продажи', dmy(saleDate(c))) +
    infoLine(visa ? 'Подача документов' : 'Вылет', dmy(c.from)) +
    infoLine(visa ? 'Готовность визы' : 'Возвращение', dmy(c.to)) +
    infoLine(visa ? 'Стоимость' : 'Цена', price) +
    infoLine(visa ? 'Себестоимость' : 'Цена по прайсу', base) +
    infoLine('Комиссия', c.commission ? moneyText(moneyAmount(c.commission, true), cur) : '') +
    (margin ? infoLine('Сверх прайса', moneyText(margin, cur)) : '') +
    infoLine('Агент', agentName(c)) +
    (c.fb ? infoLine('Отзыв', (c.fb === 'yes' ? 'Доволен' : 'Недоволен') + (c.fbText ? ': ' + c.fbText : '')) : '') +
    '</section>';
}

function canDelete(c) {
  return isHead() || c.createdBy === myName();
}

function clientScreen(id) {
  return {
    key: 'client',
    id,
    get title() {
      const c = clientById(id);
      return c ? c.name : 'Клиент';
    },
    html() {
      const c = clientById(id);
      if (!c) return '<div class="empty">Карточка уже удалена</div>';
      const today = todayStr();
      const tel = telHref(c.phone) ? `<a class="btn" href="${esc(telHref(c.phone))}">` +
        `${icon('phone', 18)}Позвонить</a>` : '';
      const tg = nickOk(c.tg || '') ? `<a class="btn" href="https://t.me/${esc(c.tg)}" ` +
        'target="_blank" rel="noopener">Telegram</a>' : '';
      const lead = c.leadNew === true ? '<section class="card lead-banner">' +
        `<div>${esc([c.campaign, c.adName, c.formName].filter(Boolean).join(' · ') ||
          'Лид-форма Meta')}</div>` +
        '<button class="btn primary" data-act="take-lead">Взять себе</button></section>' : '';
      return lead + '<section class="card client-head">' +
        `<span class="ini big" translate="no" style="background:${avatarColor(c.name)}">${esc(initialsOf(c.name))}` +
        `</span><div><div class="client-name" translate="no">${esc(c.name)}</div>${statusBadge(c)} ` +
        `<span class="muted small">${esc(remindBadge(c, today))}</span></div></section>` +
        `<div class="actions">${tel}${tg}` +
        '<button class="btn primary" data-act="status-sheet">Статус</button>' +
        '<button class="btn" data-act="edit-client">Изменить</button></div>' +
        '<section class="card">' +
        infoLine('Телефон', c.phone) + infoLine('Telegram', c.tg ? '@' + c.tg : '') +
        infoLine('Источник', sourceLabel(c.source)) + infoLine('Что хотел', c.wish) +
        infoLine('Хештеги', clientTags(c).join(' ')) +
        infoLine('Последнее обращение', dmy(c.called)) +
        infoLine('Напоминание', dmy(c.remind)) + infoLine('Ведёт', responsibleOf(c)) +
        infoLine('Заметки', c.notes) + '</section>' +
        (statusOf(c) === 'bought' ? saleHtml(c, today) : '') + docsHtml(c.docs) +
        '<div class="actions">' +
        '<button class="btn" data-act="client-log">История</button>' +
        (canDelete(c) ? '<button class="btn danger" data-act="delete-client">Удалить</button>' : '') +
        '</div>';
    },
  };
}

function currentClient() {
  const top = topScreen();
  return top && top.id ? clientById(top.id) : null;
}

ACTIONS['edit-client'] = () => {
  const c = currentClient();
  if (c) pushScreen(formScreen(c));
};

ACTIONS['new-client'] = () => {
  const top = topScreen();
  const visa = (top && top.section === 'visa') || App.biz === 'visa';
  pushScreen(formScreen(null, visa ? 'visa' : 'tour'));
};

ACTIONS['take-lead'] = async () => {
  const c = currentClient();
  if (!c) return;
  try {
    await saveClient(Object.assign({}, c, { leadNew: false, owner: c.owner || myName() }));
    toast('Заявка ваша — позвоните клиенту');
    haptic('success');
    redrawInPlace();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
  }
};

ACTIONS['delete-client'] = async () => {
  const c = currentClient();
  if (!c || !confirm('Удалить клиента?\nКарточка будет удалена у всех сотрудников.')) return;
  try {
    const r = await api('DELETE', '/api/clients/' + encodeURIComponent(c.id));
    App.all = App.all.filter((x) => x.id !== c.id);
    toast('Клиент удалён');
    popScreen();
  } catch (e) {
    toast(e.message);
  }
};

ACTIONS['client-log'] = () => {
  const c = currentClient();
  if (c) pushScreen(logScreen(c.id, c.name));
};

// --- status sheet ---

ACTIONS['status-sheet'] = () => {
  const c = currentClient();
  if (!c) return;
  const visa = sectionOf(c) === 'visa';
  let body = '<div class="choice">' +
    '<button class="btn wide" data-act="st-new">🟠 Интересуется</button>' +
    `<button class="btn wide" data-act="st-bought">✅ ${visa ? 'Согласован' : 'Купил тур'}</button>` +
    '<button class="btn wide" data-act="st-lost">⚪ Отказался</button></div>';
  if (visa) {
    body += '<div class="sheet-sub">Этап визы</div><div class="choice">' +
      Object.entries(VSTAGE_LABELS).map(([key, label]) => `<button class="btn wide${c.vstage === key ? ' on' : ''}"` +
        ` data-act="st-stage" data-stage="${key}">${esc(label)}</button>`).join('') + '</div>';
  }
  openSheet(c.name, body);
};

async function saveFromSheet(c, message) {
  closeSheet();
  try {
    await saveClient(c);
    toast(message || 'Изменения сохранены');
    haptic('success');
    redrawInPlace();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
    haptic('error');
  }
}

ACTIONS['st-new'] = () => {
  const c = currentClient();
  if (!c) return;
  const next = Object.assign({}, c, { status: 'new', remind: c.remind || addDays(todayStr(), 3) });
  saveFromSheet(applySaveRules(next, c, myName()));
};

ACTIONS['st-lost'] = () => {
  const c = currentClient();
  if (c) saveFromSheet(applySaveRules(Object.assign({}, c, { status: 'lost' }), c, myName()));
};

ACTIONS['st-bought'] = () => {
  const c = currentClient();
  if (!c) return;
  closeSheet();
  pushScreen(formScreen(c, null, 'bought'));
};

ACTIONS['st-stage'] = (el) => {
  const c = currentClient();
  if (!c) return;
  const next = Object.assign({}, c, { status: 'bought', vstage: el.dataset.stage });
  saveFromSheet(applySaveRules(next, c, myName()));
};

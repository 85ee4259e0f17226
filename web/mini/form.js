// The mini-app's client form: status segment, contact fields, reminder, the sale of a tour or
// visa, feedback and documents.

function remindHtml(d, today) {
  const chips = [1, 3, 7, 14, 30].map((n) =>
    `<button type="button" class="chip" data-act="remind-in" data-days="${n}">+${n}</button>`)
    .join('');
  return '<div class="fgroup"><div class="fgroup-title">Когда перезвонить</div>' +
    `<input type="date" data-f="remind" value="${esc(d.remind || '')}">` +
    `<div class="chips">${chips}<button type="button" class="chip" data-act="remind-in" ` +
    'data-days="">Без напоминания</button></div>' +
    `<div class="muted small" id="remind-hint">${esc(remindHint(d.remind, today))}</div></div>`;
}

function saleFormHtml(d, old) {
  const visa = d.kind === 'visa';
  const cur = d.currency || currencyOf(d);
  const lockAgent = !isHead();
  const agent = lockAgent && !(old && trimText(old.agent)) ? myName()
    : (d.agent || myName());
  const names = App.names.includes(agent) ? App.names : [agent].concat(App.names);
  return `<div class="fgroup"><div class="fgroup-title">${visa ? 'Договор' : 'Продажа'}</div>` +
    field(visa ? 'Виза' : 'Тур', 'tour', d.tour) +
    '<div class="two">' + field(visa ? 'Подача документов' : 'Вылет', 'from', d.from, 'type="date"') +
    field(visa ? 'Готовность визы' : 'Возвращение', 'to', d.to, 'type="date"') + '</div>' +
    '<div class="two">' + field(visa ? 'Стоимость' : 'Цена', 'price',
      d.price ? String(moneyAmount(d.price)) : '', 'inputmode="decimal"') +
    `<label>Валюта<select data-f="currency">${CURRENCIES.map((c) =>
      `<option${c === cur ? ' selected' : ''}>${esc(c)}</option>`).join('')}</select></label></div>` +
    field(visa ? 'Себестоимость' : 'Цена по прайсу', 'basePrice',
      d.basePrice ? String(moneyAmount(d.basePrice)) : '', 'inputmode="decimal"') +
    `<label>Агент<select data-f="agent"${lockAgent ? ' disabled' : ''}>${names.map((n) =>
      `<option${n === agent ? ' selected' : ''}>${esc(n)}</option>`).join('')}</select></label>` +
    '</div>';
}

function feedbackFormHtml(d) {
  return '<div class="fgroup"><div class="fgroup-title">Отзыв после поездки</div>' +
    segHtml('seg-fb', d.fb || '', [['yes', 'Доволен'], ['no', 'Недоволен']]) +
    `<textarea data-f="fbText" rows="2" placeholder="Что сказал клиент">${esc(d.fbText || '')}` +
    '</textarea></div>';
}

function docsFormHtml(d, uploading) {
  const docs = Array.isArray(d.docs) ? d.docs : [];
  return '<div class="fgroup"><div class="fgroup-title">Документы</div>' +
    docs.map((x, i) => `<div class="doc-row"><a href="${esc(fileUrl(x.id, x.name))}" ` +
      `target="_blank" rel="noopener">${icon('file', 18)}${esc(x.name || x.id)}</a>` +
      `<button type="button" class="x" data-act="doc-drop" data-i="${i}">✕</button></div>`).join('') +
    (uploading ? '<div class="muted small">Загружаю…</div>' : '') +
    '<label class="btn file-btn">＋ Добавить документ<input type="file" id="doc-file" ' +
    'accept=".pdf,.doc,.docx,.xls,.xlsx,image/*" hidden></label></div>';
}

// The fixed sources, plus a lead channel's own name when the client came from one.
function sourceOptions(source) {
  const label = sourceLabel(source);
  const known = SOURCES.some((row) => row[0] === label);
  return '<option value="">Не указан</option>' +
    (label && !known ? `<option selected>${esc(label)}</option>` : '') +
    SOURCES.map(([l]) => `<option${label === l ? ' selected' : ''}>${esc(l)}</option>`).join('');
}

function formScreen(client, kind, presetStatus) {
  const old = client ? JSON.parse(JSON.stringify(client)) : null;
  const draft = client ? JSON.parse(JSON.stringify(client)) : newClientDraft(kind);
  if (presetStatus) setDraftStatus(draft, presetStatus, myName());
  return {
    key: 'form',
    form: true,
    draft,
    clean: canonText(draft),  // the draft as opened: what leaving without saving would lose
    old,
    uploading: 0,
    title: client ? 'Изменить клиента' : (draft.kind === 'visa' ? 'Новая виза' : 'Новый клиент'),
    html() {
      const d = this.draft;
      const today = todayStr();
      const st = statusOf(d);
      const visa = d.kind === 'visa';
      const srcOptions = sourceOptions(d.source);
      return '<form class="card form" id="client-form" onsubmit="return false">' +
        formSyncHtml(this) +
        segHtml('seg-status', st, [['new', 'Интересуется'],
          ['bought', visa ? 'Согласован' : 'Купил тур'], ['lost', 'Отказался']]) +
        field('Имя', 'name', d.name, 'autocomplete="off"') +
        field('Телефон', 'phone', d.phone, 'type="tel" placeholder="+998 90 123 45 67"') +
        `<div class="muted small" id="phone-warn">${esc(phoneWarning(d.phone))}</div>` +
        field('Telegram', 'tg', d.tg, 'placeholder="@username" autocapitalize="off"') +
        `<label>Источник<select data-f="source">${srcOptions}</select></label>` +
        (st === 'bought' ? '' : `<label>Что хочет<textarea data-f="wish" rows="2">` +
          `${esc(d.wish || '')}</textarea></label>`) +
        field('Хештеги', 'tags', d.tags, 'placeholder="#море #семья"') +
        (st === 'new' ? remindHtml(d, today) : '') +
        (st === 'bought' ? saleFormHtml(d, this.old) : '') +
        (st === 'bought' && !visa ? feedbackFormHtml(d) : '') +
        docsFormHtml(d, this.uploading) +
        '<div class="msg" id="form-msg"></div>' +
        '<button type="button" class="btn primary wide" data-act="form-save">Сохранить</button>' +
        '<button type="button" class="btn wide" data-act="back">Отмена</button></form>';
    },
    mount(el) {
      const form = el.querySelector('#client-form');
      form.addEventListener('input', (e) => this.onInput(e));
      form.addEventListener('change', (e) => this.onInput(e));
      el.querySelector('#doc-file').addEventListener('change', (e) => this.addDocs(e.target));
    },
    onInput(e) {
      const key = e.target.dataset.f;
      if (!key) return;
      if (key === 'phone' && e.type === 'change') {
        e.target.value = fullPhone(e.target.value);
        document.getElementById('phone-warn').textContent = phoneWarning(e.target.value);
      }
      this.draft[key] = e.target.value;
      if (key === 'remind') {
        document.getElementById('remind-hint').textContent = remindHint(e.target.value, todayStr());
      }
    },
    async addDocs(input) {
      const files = [...input.files];
      input.value = '';
      for (const file of files) {
        if (file.size > 25 * 1024 * 1024) {
          toast('Файл больше 25 МБ: ' + file.name);
          continue;
        }
        this.uploading++;
        this.rerender();
        try {
          const doc = await uploadFile(file, myName());
          this.draft.docs = (this.draft.docs || []).concat([doc]);
        } catch (e) {
          toast('Не удалось загрузить: ' + e.message);
        }
        this.uploading--;
        this.rerender();
      }
    },
    rerender() {
      if (topScreen() === this) redrawForm();
    },
  };
}

function formDirty(screen) {
  return screen.uploading > 0 || canonText(screen.draft) !== screen.clean;
}

// The form is redrawn from its draft (the inputs write into the draft as they change).
function redrawForm() {
  const y = window.scrollY;
  renderApp();
  window.scrollTo(0, y);
}

ACTIONS['seg-status'] = (el) => {
  setDraftStatus(topScreen().draft, el.dataset.v, myName());
  redrawForm();
};

ACTIONS['seg-fb'] = (el) => {
  const d = topScreen().draft;
  d.fb = d.fb === el.dataset.v ? '' : el.dataset.v;
  redrawForm();
};

ACTIONS['remind-in'] = (el) => {
  const d = topScreen().draft;
  d.remind = el.dataset.days ? addDays(todayStr(), Number(el.dataset.days)) : '';
  redrawForm();
};

ACTIONS['doc-drop'] = (el) => {
  const d = topScreen().draft;
  d.docs = (d.docs || []).filter((_, i) => i !== Number(el.dataset.i));
  redrawForm();
};

function formError(d, screen) {
  if (!String(d.name || '').trim()) return 'Укажите имя клиента';
  if (d.tg && !nickOk(d.tg)) return NICK_ERROR;
  if (statusOf(d) === 'bought' && d.kind !== 'visa' && d.fb && !String(d.fbText || '').trim()) {
    return d.fb === 'yes' ? 'Напишите отзыв клиента' : 'Напишите, что случилось';
  }
  if (screen.uploading) return 'Подождите, документ ещё загружается';
  return '';
}

ACTIONS['form-save'] = async (el) => {
  const screen = topScreen();
  const d = Object.assign({}, screen.draft);
  d.tg = normNick(d.tg);
  d.tags = normTags(d.tags);
  if (statusOf(d) === 'bought' && !isHead() && !(screen.old && trimText(screen.old.agent))) {
    d.agent = myName();
  }
  if (statusOf(d) === 'bought' && !d.currency) d.currency = currencyOf(d);
  const msg = document.getElementById('form-msg');
  const err = formError(d, screen);
  if (err) {
    msg.textContent = err;
    haptic('error');
    return;
  }
  // A new client that is already in the list: the user says which it is first.
  const found = !screen.old && findDuplicate(d, App.all, screen.dismissed);
  if (found) {
    screen.dup = found;
    openSheet(duplicateTitle(found), duplicateHtml(found));
    return;
  }
  el.disabled = true;
  // The version the form started from, 0 for a client stored before versions: the server
  // merges the save with a colleague's change made since.
  if (screen.old) d.ver = Number.isInteger(screen.old.ver) ? screen.old.ver : 0;
  try {
    const saved = await saveClient(applySaveRules(d, screen.old, myName()));
    toast(screen.old ? 'Изменения сохранены' : 'Клиент добавлен');
    haptic('success');
    if (screen.old) popScreen(true);
    else replaceTop(clientScreen(saved.id));
  } catch (e) {
    el.disabled = false;
    if (e.status === 409 && e.data && e.data.client && Array.isArray(e.data.conflicts)) {
      chooseFormConflicts(screen, e.data.client, e.data.conflicts);
      return;
    }
    msg.textContent = 'Не сохранено: ' + e.message;
    haptic('error');
  }
};

ACTIONS['dup-open'] = (el) => {
  closeSheet();
  replaceTop(clientScreen(el.dataset.id));
};

ACTIONS['dup-other'] = () => {
  const screen = topScreen();
  if (!screen || !screen.dup) return;
  screen.dismissed = (screen.dismissed || new Set()).add(screen.dup.client.id);
  screen.dup = null;
  closeSheet();
  const save = document.querySelector('[data-act="form-save"]');
  if (save) ACTIONS['form-save'](save);
};

// ---- a colleague's change ----------------------------------------------------------------

// The line at the top of a form whose client changed (or was deleted) elsewhere.
function formSyncHtml(screen) {
  if (!screen.old || !screen.remote) return '';
  return '<div class="form-sync">' + changedBannerHtml(clientById(screen.old.id), 'form-sync', 'link') + '</div>';
}

// After a sync while the form is open: the banner appears, and nothing typed is touched.
function noteFormChange() {
  const screen = topScreen();
  if (!screen || !screen.form || !screen.old) return;
  const fresh = clientById(screen.old.id);
  const changed = recordChanged(fresh, screen.old);
  if (changed === !!screen.remote) return;
  screen.remote = changed;
  if (!inputFocused()) redrawForm();
  else {
    const form = document.getElementById('client-form');
    const old = form && form.querySelector('.form-sync');
    if (old) old.remove();
    if (form && changed) form.insertAdjacentHTML('afterbegin', formSyncHtml(screen));
  }
}

// The form now starts from `stored`, with the user's changes and `choices` on it.
function takeStoredInForm(screen, stored, choices) {
  const wasDirty = formDirty(screen);
  screen.draft = rebaseDraft(screen.draft, screen.old, stored, choices);
  // A colleague's fields taken in are nothing to lose; the user's own changes still are.
  if (!wasDirty) screen.clean = canonText(screen.draft);
  screen.old = JSON.parse(JSON.stringify(stored));
  screen.remote = false;
  redrawForm();
}

ACTIONS['form-sync'] = () => {
  const screen = topScreen();
  const fresh = screen && screen.old && clientById(screen.old.id);
  if (!fresh) return;
  const keys = draftConflicts(screen.draft, screen.old, fresh);
  if (keys.length) return chooseFormConflicts(screen, fresh, keys);
  takeStoredInForm(screen, fresh, {});
};

// Both values of every field both changed; the user picks and the form saves again.
function chooseFormConflicts(screen, stored, keys) {
  screen.conflict = { stored, keys, mine: screen.draft };
  screen.conflict.sheet = openSheet('Карточку изменили одновременно с вами',
    conflictChoiceHtml(keys, screen.draft, stored) +
    '<button type="button" class="btn primary wide" data-act="conflict-save">Сохранить выбранное</button>',
    () => { screen.conflict = null; });
}

ACTIONS['conflict-save'] = () => {
  const screen = topScreen();
  const cf = screen && screen.conflict;
  if (!cf) return;
  const choices = readConflictChoices(cf.sheet, cf.keys, cf.mine, cf.stored);
  closeSheet();
  takeStoredInForm(screen, cf.stored, choices);
  const save = document.querySelector('[data-act="form-save"]');
  if (save) ACTIONS['form-save'](save);
};

// The client card: contacts, status, calls and reminders, the sale with currency, commission
// and extras (tours) or profit (visas), feedback, the lead banner, the subscription strip,
// notes, history, delete and save. Documents and screenshots are in files.js.

const KEY_PCT = 'kr-pct';
const PCT_CHIPS = [3, 5, 7, 10, 12, 15];
const REMIND_CHIPS = [1, 3, 7, 10, 14, 30];
const EXTRA_QUICK = ['Виза', 'Страховка', 'Трансфер', 'Авиабилет'];
const CURRENCIES = ['$', '€', 'сум', '₽'];
const FB_HINTS = { yes: 'Напишите отзыв клиента', no: 'Напишите, что случилось' };

let openCardState = null;

function isTourCard(card) {
  return card.section === 'tour';
}

function isBoughtCard(card) {
  return statusOf(card.c) === 'bought';
}

// ---- small builders ----------------------------------------------------------------------

function fieldHtml(label, inner, cls) {
  return '<label class="cd-field' + (cls ? ' ' + cls : '') + '"><span class="cd-label">' + esc(label) +
    '</span>' + inner + '</label>';
}

function inputHtml(key, value, attrs) {
  return '<input data-k="' + key + '" value="' + esc(value == null ? '' : value) + '"' + (attrs || '') + '>';
}

function textareaHtml(key, value, attrs) {
  return '<textarea data-k="' + key + '"' + (attrs || '') + '>' + esc(value || '') + '</textarea>';
}

function selectHtml(key, options, value, attrs) {
  return '<select data-k="' + key + '"' + (attrs || '') + '>' + options.map(([v, label]) =>
    '<option value="' + esc(v) + '"' + (v === value ? ' selected' : '') + '>' + esc(label) + '</option>')
    .join('') + '</select>';
}

function label(card, key) {
  return fieldLabel(key, card.section);
}

function boughtLabel(card) {
  return STATUS_LABELS[card.section].bought;
}

// ---- parts of the card -------------------------------------------------------------------

function leadBannerHtml(c) {
  if (c.leadNew !== true || !c.id) return '';
  const lines = [['Кампания', c.campaign], ['Объявление', c.adName], ['Форма', c.formName]]
    .filter(([, v]) => trimText(v));
  const body = lines.length
    ? lines.map(([k, v]) => '<div>' + esc(k) + ': <span translate="no">' + esc(v) + '</span></div>').join('')
    : '<div>' + esc('Лид-форма Meta') + '</div>';
  return '<div class="cd-lead"><div class="cd-lead-text"><b>' + esc('Новая заявка') + '</b>' + body +
    '</div><button type="button" class="btn primary" data-act="take">' + esc('Взять себе') + '</button></div>';
}

function subStripText(c) {
  if (c.tgSub === 'yes') {
    const at = typeof c.tgSubAt === 'number' ? ' ' + dmy(dateOfTime(c.tgSubAt)) : '';
    return '🔔 Подписан на рассылку' + at;
  }
  if (c.tgSub === 'blocked') return '⚠ Заблокировал бота';
  if (c.tgSub === 'off') return 'Отписался от рассылки';
  return 'Не подписан на рассылку';
}

function subStripHtml(c) {
  if (!c.id) return '';
  const invite = c.tgSub === 'yes' ? '' : '<button type="button" class="btn small" data-act="invite">' +
    esc('Пригласить в рассылку') + '</button>';
  return '<div class="cd-sub ' + esc(c.tgSub || 'none') + '"><span>' + esc(subStripText(c)) + '</span>' +
    invite + '</div>';
}

function sourceOptions(c) {
  const opts = [['', '—']].concat(SOURCES.map(([l]) => [l, l]));
  const cur = sourceLabel(c.source);
  if (cur && !opts.some(([v]) => v === cur)) opts.push([cur, cur]);
  return opts;
}

function ownerHtml(card) {
  const c = card.c;
  if (!isHead()) {
    return fieldHtml(label(card, 'owner'), inputHtml('owner', c.owner || '', ' readonly'));
  }
  const names = (Array.isArray(USERS) ? USERS : []).map((u) => u.name).filter(Boolean);
  if (trimText(c.owner) && !names.includes(trimText(c.owner))) names.push(trimText(c.owner));
  const opts = [['', '—']].concat(names.map((n) => [n, n]));
  return fieldHtml(label(card, 'owner'), selectHtml('owner', opts, trimText(c.owner)));
}

function contactHtml(card) {
  const c = card.c;
  return '<div class="cd-grid">' +
    fieldHtml(label(card, 'name') + ' *', inputHtml('name', c.name, ' autocomplete="off"')) +
    fieldHtml(label(card, 'phone'), inputHtml('phone', c.phone,
      ' type="tel" autocomplete="off" placeholder="+998 90 123 45 67"') +
      '<span class="cd-hint cd-phone-warn">' + esc(phoneWarning(c.phone)) + '</span>') +
    fieldHtml(label(card, 'tg'), inputHtml('tg', c.tg ? '@' + normNick(c.tg) : '', ' placeholder="@nick"')) +
    fieldHtml(label(card, 'source'), selectHtml('source', sourceOptions(c), sourceLabel(c.source))) +
    fieldHtml(label(card, 'tags'), inputHtml('tags', c.tags, ' placeholder="#море #семья"')) +
    ownerHtml(card) + '</div>';
}

function statusHtml(card) {
  const st = statusOf(card.c);
  const opts = [['new', 'Интересуется'], ['bought', boughtLabel(card)], ['lost', 'Отказался']];
  return '<div class="cd-status">' + opts.map(([k, l]) => '<button type="button" class="cd-st ' + k +
    (st === k ? ' on' : '') + '" data-status="' + k + '">' + esc(l) + '</button>').join('') + '</div>';
}

function callHtml(card) {
  const c = card.c;
  const chips = REMIND_CHIPS.map((n) => '<button type="button" class="cl-chip" data-remind="' + n + '">+' + n +
    ' ' + esc(plural(n, DAY_FORMS)) + '</button>').join('') +
    '<button type="button" class="cl-chip" data-remind="0">' + esc('Без напоминания') + '</button>';
  return '<div class="cd-call"><div class="cd-grid">' +
    fieldHtml(label(card, 'called'), inputHtml('called', c.called, ' type="date"')) +
    fieldHtml(label(card, 'remind'), inputHtml('remind', c.remind, ' type="date"')) + '</div>' +
    '<div class="cd-chips">' + chips + '</div><div class="cd-hint"></div>' +
    fieldHtml(label(card, 'wish'), textareaHtml('wish', c.wish, ' rows="3"'), 'wide') + '</div>';
}

function priceShown(c) {
  return trimText(c.price) ? String(moneyAmount(c.price)) : '';
}

function commissionHtml(card) {
  const c = card.c;
  const chips = PCT_CHIPS.map((p) => '<button type="button" class="cl-chip" data-pct="' + p + '">' + p +
    '%</button>').join('');
  return '<div class="cd-comm"><div class="cd-chips">' + chips +
    '<input type="range" min="0" max="30" step="0.5" data-act="pct-range" class="cd-range">' +
    '<span class="cd-pct"></span></div>' +
    fieldHtml(label(card, 'commission'), inputHtml('commission', c.commission, ' inputmode="decimal"')) + '</div>';
}

function extrasHtml(card) {
  const rows = (card.c.extras || []).map((e, i) => '<div class="cd-extra" data-i="' + i + '">' +
    '<input data-x="name" value="' + esc(e.name || '') + '" placeholder="Расход">' +
    '<input data-x="amount" value="' + esc(e.amount || '') + '" inputmode="decimal" placeholder="0">' +
    '<button type="button" class="cd-x" data-act="extra-del" title="Убрать">×</button></div>').join('');
  const quick = EXTRA_QUICK.map((n) => '<button type="button" class="cl-chip" data-extra="' + esc(n) + '">+ ' +
    esc(n) + '</button>').join('') +
    '<button type="button" class="cl-chip" data-extra="">+ ' + esc('Другой расход') + '</button>';
  return '<div class="cd-extras-box"><div class="cd-sub-title">' + esc('Доп. расходы') + '</div>' +
    '<div class="cd-extras">' + rows + '</div><div class="cd-chips">' + quick + '</div></div>';
}

function saleHtml(card) {
  const c = card.c;
  const visa = !isTourCard(card);
  const agentRo = isHead() ? '' : ' readonly';
  const cur = currencyOf(c);
  let html = '<div class="cd-sale"><div class="cd-grid">' +
    fieldHtml(label(card, 'tour'), inputHtml('tour', c.tour), 'wide') +
    fieldHtml(label(card, 'buyDate'), inputHtml('buyDate', c.buyDate, ' type="date"')) +
    fieldHtml(label(card, 'agent'), inputHtml('agent', c.agent, agentRo)) +
    fieldHtml(label(card, 'from'), inputHtml('from', c.from, ' type="date"')) +
    fieldHtml(label(card, 'to'), inputHtml('to', c.to, ' type="date"')) +
    fieldHtml('Валюта', selectHtml('currency', CURRENCIES.map((x) => [x, x]), cur));
  if (visa) {
    const stage = VSTAGE_LABELS[c.vstage] ? c.vstage : 'process';
    html += fieldHtml('Этап визы', selectHtml('vstage', Object.entries(VSTAGE_LABELS), stage)) +
      fieldHtml('Сколько взяли с туриста', inputHtml('price', priceShown(c), ' inputmode="decimal"')) +
      fieldHtml('Расходы и консульский сбор', inputHtml('basePrice', c.basePrice, ' inputmode="decimal"')) +
      '</div><div class="cd-profit"></div>';
  } else {
    html += fieldHtml(label(card, 'price'), inputHtml('price', priceShown(c), ' inputmode="decimal"')) +
      fieldHtml(label(card, 'basePrice'), inputHtml('basePrice', c.basePrice, ' inputmode="decimal"')) +
      '</div>' + commissionHtml(card) + extrasHtml(card) + '<div class="cd-margin"></div>';
  }
  return html + '</div>';
}

function feedbackHtml(card) {
  const c = card.c;
  return '<div class="cd-fb"><div class="cd-sub-title">' + esc('Отзыв после поездки') + '</div>' +
    '<div class="cd-status">' +
    '<button type="button" class="cd-st ok' + (c.fb === 'yes' ? ' on' : '') + '" data-fb="yes">😊 ' +
    esc('Доволен') + '</button><button type="button" class="cd-st bad' + (c.fb === 'no' ? ' on' : '') +
    '" data-fb="no">😞 ' + esc('Недоволен') + '</button></div>' +
    textareaHtml('fbText', c.fbText, ' rows="2" placeholder="' + esc(FB_HINTS[c.fb] || 'Отзыв клиента') + '"') +
    '</div>';
}

function cardBodyHtml(card) {
  const c = card.c;
  return leadBannerHtml(c) + subStripHtml(c) + contactHtml(card) + statusHtml(card) + callHtml(card) +
    saleHtml(card) + feedbackHtml(card) +
    '<div class="cd-shots-box"><div class="cd-sub-title">' + esc('Скриншоты тура') + '</div>' +
    '<div class="cd-shots"></div><div class="cd-hint">' +
    esc('Вставьте скриншот (Ctrl+V) или перетащите его на карточку') + '</div></div>' +
    '<div class="cd-docs-box"><div class="cd-sub-title">' + esc('Документы') + '</div>' +
    '<div class="cd-docs"></div><label class="btn small cd-upload">' + esc('Прикрепить документ') +
    '<input type="file" multiple hidden data-act="doc-file" accept="' + DOC_ACCEPT + '"></label></div>' +
    fieldHtml(label(card, 'notes'), textareaHtml('notes', c.notes, ' rows="3"'), 'wide') +
    (c.id ? '<details class="cd-hist"><summary>' + esc('История изменений') + '</summary>' +
      '<div class="cd-hist-list">' + esc('Загрузка…') + '</div></details>' : '');
}

// ---- opening -----------------------------------------------------------------------------

function cardTitle(card) {
  if (card.isNew) return card.section === 'visa' ? 'Новая виза' : 'Новый клиент';
  return trimText(card.c.name) || 'Клиент';
}

// Commission mode of a tour: automatic by a percent, or typed by hand.
function initialPct(c) {
  if (trimText(c.commissionPct) && isFinite(Number(c.commissionPct))) {
    return { mode: 'auto', pct: Number(c.commissionPct) };
  }
  if (trimText(c.commission)) return { mode: 'manual', pct: storedPct() };
  return { mode: 'auto', pct: storedPct() };
}

function storedPct() {
  const v = Number(readStored(KEY_PCT, 10));
  return isFinite(v) && v >= 0 ? v : 10;
}

function prepareCardCopy(client) {
  const c = JSON.parse(JSON.stringify(client));
  if (!Array.isArray(c.extras)) c.extras = [];
  if (!Array.isArray(c.docs)) c.docs = [];
  if (!Array.isArray(c.shots)) c.shots = [];
  // The server keeps a stored agent against anyone but a head, whatever the status.
  const credited = c.id && trimText(client.agent);
  if (!isHead() && !credited) c.agent = me.name;
  return c;
}

// Opens the card of a client (an object of ALL) or of a new client (no id).
function openCard(client) {
  if (typeof client === 'string') client = ALL.find((x) => x.id === client);
  if (!client) return null;
  const c = prepareCardCopy(client);
  const pct = initialPct(c);
  // `orig` is the stored record the card shows, `seen` the same as the form holds it: the user's
  // own changes are the differences between `seen` and `c`.
  const card = { c, orig: client, seen: prepareCardCopy(client), isNew: !c.id, section: sectionOf(c), dismissed: new Set(),
    uploads: [], removed: [], pctMode: pct.mode, pct: pct.pct, dupTimer: 0, el: null, handle: null };
  const body = document.createElement('div');
  body.className = 'cd';
  body.innerHTML = cardBodyHtml(card);
  card.el = body;
  const buttons = [];
  if (!card.isNew && (isHead() || client.createdBy === me.name)) {
    buttons.push({ text: 'Удалить', onClick: () => { askDelete(card); return false; } });
  }
  buttons.push({ text: 'Закрыть' });
  buttons.push({ text: 'Сохранить', title: 'Сохранить (Ctrl+S или Ctrl+Enter)', primary: true,
    onClick: () => saveCard(card) });
  card.handle = openDialog({ title: cardTitle(card), body, buttons, wide: true,
    beforeClose: () => !cardDirty(card) ||
      askConfirm('Закрыть карточку без сохранения? Введённое пропадёт.') });
  card.handle.el.classList.add('cd-dialog');
  wireCard(card);
  refreshCard(card);
  card.clean = cardSnapshot(card);
  if (c.id) loadHistory(card);
  return card;
}

// The card as the form holds it now, as one text: what closing without saving would lose.
function cardSnapshot(card) {
  readForm(card);
  return canonText(card.c);
}

function cardDirty(card) {
  return card.uploads.length > 0 || card.removed.length > 0 || cardSnapshot(card) !== card.clean;
}

function wireCard(card) {
  const el = card.el;
  el.addEventListener('click', (e) => onCardClick(card, e));
  el.addEventListener('input', (e) => onCardInput(card, e));
  el.addEventListener('change', (e) => onCardChange(card, e));
  const dlg = card.handle.el;
  dlg.addEventListener('dragover', (e) => { e.preventDefault(); dlg.classList.add('drop'); });
  dlg.addEventListener('dragleave', () => dlg.classList.remove('drop'));
  dlg.addEventListener('drop', (e) => { dlg.classList.remove('drop'); onCardDrop(card, e); });
  const onPaste = (e) => onCardPaste(card, e);
  document.addEventListener('paste', onPaste);
  openCardState = card;
  const close = card.handle.close;
  card.handle.close = () => {
    clearTimeout(card.dupTimer);
    document.removeEventListener('paste', onPaste);
    if (openCardState === card) openCardState = null;
    close();
  };
}

// ---- reading and refreshing --------------------------------------------------------------

function formValue(card, key) {
  const el = card.el.querySelector('[data-k="' + key + '"]');
  return el ? el.value : undefined;
}

// Copies the inputs into the working copy.
function readForm(card) {
  const c = card.c;
  for (const el of card.el.querySelectorAll('[data-k]')) c[el.dataset.k] = el.value;
  c.tg = normNick(c.tg);
  for (const row of card.el.querySelectorAll('.cd-extra')) {
    const e = c.extras[Number(row.dataset.i)];
    if (!e) continue;
    e.name = row.querySelector('[data-x="name"]').value;
    e.amount = row.querySelector('[data-x="amount"]').value;
  }
  if (isTourCard(card)) c.commissionPct = card.pctMode === 'auto' ? String(card.pct) : '';
  else {
    c.commissionPct = '';
    c.commission = visaProfitText(c);
  }
  return c;
}

function visaProfitText(c) {
  if (!trimText(c.price) && !trimText(c.basePrice)) return '';
  return String(round2(moneyAmount(c.price) - moneyAmount(c.basePrice)));
}

function setValue(card, key, value) {
  const el = card.el.querySelector('[data-k="' + key + '"]');
  if (el) el.value = value;
}

function refreshCard(card) {
  const c = card.c;
  const bought = isBoughtCard(card);
  const tour = isTourCard(card);
  card.el.querySelector('.cd-call').hidden = bought;
  card.el.querySelector('.cd-sale').hidden = !bought;
  card.el.querySelector('.cd-fb').hidden = !(bought && tour);
  card.el.querySelector('.cd-shots-box').hidden = !(bought && tour);
  for (const b of card.el.querySelectorAll('[data-status]')) b.classList.toggle('on', b.dataset.status === statusOf(c));
  refreshRemindHint(card);
  refreshMoney(card);
  drawFiles(card);
}

function refreshRemindHint(card) {
  const hint = card.el.querySelector('.cd-call .cd-hint');
  hint.textContent = remindHint(formValue(card, 'remind'), todayNow());
}

// Commission, margin and profit lines from what is typed now.
function refreshMoney(card) {
  const c = readFormMoney(card);
  const cur = formValue(card, 'currency') || '$';
  if (!isTourCard(card)) {
    const profit = moneyAmount(c.price) - moneyAmount(c.basePrice);
    card.el.querySelector('.cd-profit').innerHTML = esc('Прибыль') + ': <b class="' +
      (profit < 0 ? 'neg' : '') + '">' + esc(moneyText(profit, cur)) + '</b>';
    return;
  }
  for (const b of card.el.querySelectorAll('[data-pct]')) {
    b.classList.toggle('on', card.pctMode === 'auto' && Number(b.dataset.pct) === card.pct);
  }
  const range = card.el.querySelector('[data-act="pct-range"]');
  range.value = String(card.pct);
  card.el.querySelector('.cd-pct').textContent = card.pctMode === 'auto' ? card.pct + '%' : 'вручную';
  if (card.pctMode === 'auto' && isBoughtCard(card)) {
    const hasBase = trimText(c.basePrice) || trimText(c.price);
    setValue(card, 'commission', hasBase ? String(autoCommission(c, card.pct)) : '');
  }
  const margin = overMargin({ ...c, status: 'bought' });
  const bonus = marginBonus(margin, share);
  card.el.querySelector('.cd-margin').innerHTML = margin > 0
    ? esc('Маржа сверх прайса') + ': <b>' + esc(moneyText(margin, cur)) + '</b> · ' + esc('бонус агенту') + ' ' +
      share + '%: <b>' + esc(moneyText(bonus, cur)) + '</b>'
    : '';
}

function readFormMoney(card) {
  const extras = [];
  for (const row of card.el.querySelectorAll('.cd-extra')) {
    extras.push({ amount: row.querySelector('[data-x="amount"]').value });
  }
  return { price: formValue(card, 'price') || '', basePrice: formValue(card, 'basePrice') || '', extras };
}

function redrawExtras(card) {
  readForm(card);
  const box = card.el.querySelector('.cd-extras-box');
  box.outerHTML = extrasHtml(card);
  refreshMoney(card);
}

// ---- events ------------------------------------------------------------------------------

function onCardClick(card, e) {
  const t = e.target.closest('button, [data-act]');
  if (!t || !card.el.contains(t)) return;
  if (t.dataset.status) return setStatus(card, t.dataset.status);
  if (t.dataset.remind !== undefined) return setRemind(card, Number(t.dataset.remind));
  if (t.dataset.pct) return setPct(card, Number(t.dataset.pct));
  if (t.dataset.extra !== undefined) return addExtra(card, t.dataset.extra);
  if (t.dataset.fb) return setFeedback(card, t.dataset.fb);
  const act = t.dataset.act;
  if (act === 'extra-del') {
    readForm(card);
    card.c.extras.splice(Number(t.closest('.cd-extra').dataset.i), 1);
    redrawExtras(card);
  } else if (act === 'take') takeLead(card);
  else if (act === 'sync-refresh') refreshFromStored(card);
  else if (act === 'invite') inviteToMailing(card);
  else if (act === 'doc-del' || act === 'shot-del') removeFile(card, act, t.dataset.id);
}

function onCardInput(card, e) {
  const t = e.target;
  const key = t.dataset.k;
  if (t.dataset.act === 'pct-range') return setPct(card, Number(t.value));
  if (key === 'commission') {
    card.pctMode = 'manual';
    refreshMoney(card);
    return;
  }
  if (key === 'price' || key === 'basePrice' || t.dataset.x === 'amount') refreshMoney(card);
  if (key === 'remind') refreshRemindHint(card);
  if (card.isNew && (key === 'name' || key === 'phone' || key === 'tg')) {
    clearTimeout(card.dupTimer);
    card.dupTimer = setTimeout(() => checkDuplicate(card, false), 450);
  }
}

function onCardChange(card, e) {
  const t = e.target;
  if (t.dataset.act === 'doc-file') {
    const files = Array.from(t.files || []);
    t.value = '';
    for (const f of files) uploadDoc(card, f, f.name);
    return;
  }
  if (t.dataset.k === 'tg') {
    const nick = normNick(t.value);
    t.value = nick ? '@' + nick : '';
  }
  if (t.dataset.k === 'tags') t.value = normTags(t.value);
  if (t.dataset.k === 'phone') {
    t.value = fullPhone(t.value);
    card.el.querySelector('.cd-phone-warn').textContent = phoneWarning(t.value);
  }
  if (t.dataset.k === 'currency') refreshMoney(card);
}

function setStatus(card, status) {
  readForm(card);
  const c = card.c;
  c.status = status;
  if (status === 'bought') {
    if (!trimText(c.buyDate)) setValue(card, 'buyDate', todayNow());
    if (!trimText(c.agent)) setValue(card, 'agent', me.name);
    if (!isTourCard(card) && !VSTAGE_LABELS[c.vstage]) setValue(card, 'vstage', 'process');
  }
  refreshCard(card);
}

function setRemind(card, days) {
  setValue(card, 'remind', days ? addDays(todayNow(), days) : '');
  refreshRemindHint(card);
}

function setPct(card, pct) {
  card.pctMode = 'auto';
  card.pct = pct;
  localStorage.setItem(KEY_PCT, JSON.stringify(pct));
  refreshMoney(card);
}

function addExtra(card, name) {
  readForm(card);
  card.c.extras.push({ name, amount: '' });
  redrawExtras(card);
  const rows = card.el.querySelectorAll('.cd-extra');
  const last = rows[rows.length - 1];
  if (last) last.querySelector(name ? '[data-x="amount"]' : '[data-x="name"]').focus();
}

function setFeedback(card, answer) {
  const c = card.c;
  if (c.fb !== answer) c.fbDate = todayNow();
  c.fb = answer;
  for (const b of card.el.querySelectorAll('[data-fb]')) b.classList.toggle('on', b.dataset.fb === answer);
  const text = card.el.querySelector('[data-k="fbText"]');
  text.placeholder = FB_HINTS[answer];
  text.focus();
}

// ---- lead, subscription, history ---------------------------------------------------------

async function takeLead(card) {
  const base = { ...card.orig, leadNew: false, owner: me.name };
  delete base.pending;
  try {
    const stored = await saveClient(base);
    card.orig = stored;
    card.seen = prepareCardCopy(stored);
    card.c.ver = stored.ver;
    card.c.leadNew = false;
    card.c.owner = me.name;
    setValue(card, 'owner', me.name);
    const banner = card.el.querySelector('.cd-lead');
    if (banner) banner.remove();
    toast('Заявка ваша — позвоните клиенту');
    playSound('save');
    afterClientsChanged();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
  }
}

function firstName(name) {
  return trimText(name).split(/\s+/)[0] || '';
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    const area = document.createElement('textarea');
    area.value = text;
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  }
}

async function inviteToMailing(card) {
  try {
    const r = await api('POST', '/api/clients/' + encodeURIComponent(card.c.id) + '/tglink');
    if (r.client) replaceInAll(r.client);
    const hello = firstName(card.c.name) ? 'Здравствуйте, ' + firstName(card.c.name) + '!' : 'Здравствуйте!'; // i18n-skip
    const text = hello + ' Подпишитесь на горячие туры нашего агентства в Telegram: ' + r.link; // i18n-skip
    await copyText(text);
    toast('Приглашение скопировано');
    const nick = normNick(formValue(card, 'tg'));
    if (nickOk(nick)) window.open('https://t.me/' + nick + '?text=' + encodeURIComponent(text), '_blank');
  } catch (e) {
    toast('Не удалось: ' + e.message);
  }
}

function zoneTime(ms) {
  return new Date(ms + 5 * 3600 * 1000).toISOString().slice(11, 16);
}

async function loadHistory(card) {
  const box = card.el.querySelector('.cd-hist-list');
  try {
    const r = await api('GET', '/api/log?id=' + encodeURIComponent(card.c.id) + '&limit=300');
    const items = Array.isArray(r.items) ? r.items : [];
    box.innerHTML = items.length ? items.map((it) => '<div class="cd-hist-item"><span class="cd-hist-at">' +
      esc(dmy(dateOfTime(it.t)) + ' ' + zoneTime(it.t)) + '</span> <b translate="no">' + esc(it.u) +
      '</b> <span>' + esc(it.d) + '</span></div>').join('') : esc('Изменений пока нет');
  } catch (e) {
    box.textContent = 'Не удалось загрузить историю: ' + e.message;
  }
}

// ---- delete and save ---------------------------------------------------------------------

function replaceInAll(stored) {
  const at = ALL.findIndex((x) => x.id === stored.id);
  if (at >= 0) ALL[at] = stored;
  else ALL.push(stored);
}

// The open view and the counters show the list as it is now.
function afterClientsChanged() {
  if (typeof redrawView === 'function') redrawView();
  else drawRows();
  updateCounters();
}

function askDelete(card) {
  openDialog({
    title: 'Удалить клиента?',
    body: '<p class="dlg-text">' + esc('Карточка будет удалена у всех сотрудников.') + '</p>',
    buttons: [
      { text: 'Отмена' },
      { text: 'Удалить', primary: true, onClick: () => deleteClient(card) },
    ],
  });
}

async function deleteClient(card) {
  try {
    const r = await api('DELETE', '/api/clients/' + encodeURIComponent(card.c.id));
    ALL = ALL.filter((x) => x.id !== card.c.id);
    toast('Клиент удалён');
    playSound('delete');
    card.handle.close();
    afterClientsChanged();
  } catch (e) {
    toast('Не удалось удалить: ' + e.message);
    return false;
  }
  return true;
}

// What stops a save: a missing name, a bad nick, feedback without words.
function cardProblem(card) {
  const c = card.c;
  if (!trimText(c.name)) return ['name', 'Укажите имя клиента'];
  if (trimText(c.tg) && !nickOk(c.tg)) return ['tg', NICK_ERROR];
  if (isTourCard(card) && isBoughtCard(card) && FB_HINTS[c.fb] && !trimText(c.fbText)) {
    return ['fbText', FB_HINTS[c.fb]];
  }
  return null;
}

async function waitUploads(card) {
  while (card.uploads.length) {
    const kinds = card.uploads.map((u) => u.kind);
    toast(kinds.includes('doc') ? 'Подождите, документ ещё загружается' : 'Подождите, скриншот ещё загружается');
    await Promise.allSettled(card.uploads.map((u) => u.promise));
  }
}

// Save button: returns true when the card may close.
async function saveCard(card) {
  await waitUploads(card);
  readForm(card);
  clearFieldErrors(card.el);
  const problem = cardProblem(card);
  if (problem) {
    showFieldError(card.el.querySelector('[data-k="' + problem[0] + '"]'), problem[1]);
    return false;
  }
  if (card.isNew && await checkDuplicate(card, true)) return false;
  return storeCard(card);
}

async function storeCard(card) {
  const wasBought = statusOf(card.orig) === 'bought';
  const body = prepareSave(card.c, me, todayNow());
  // The version the form was drawn from, 0 for a client stored before versions: the server
  // merges the save with a colleague's change made since.
  if (!card.isNew) body.ver = Number.isInteger(card.seen.ver) ? card.seen.ver : 0;
  try {
    const stored = await saveClient(body);
    const offline = stored.pending === true || (typeof offlineMode !== 'undefined' && offlineMode);
    if (offline) toast('📴 Сохранено без связи — отправится, когда главный компьютер включится');
    else toast(card.isNew ? 'Клиент добавлен' : 'Изменения сохранены');
    playSound(statusOf(stored) === 'bought' && !wasBought ? 'sale' : 'save');
    for (const id of card.removed) api('DELETE', '/api/files/' + encodeURIComponent(id)).catch(() => {});
    card.handle.close();
    afterClientsChanged();
    return true;
  } catch (e) {
    if (e.status === 409 && e.data && e.data.client && Array.isArray(e.data.conflicts)) {
      chooseConflicts(card, e.data.client, e.data.conflicts);
      return false;
    }
    toast('Не сохранено: ' + e.message);
    return false;
  }
}

// ---- a colleague's change ----------------------------------------------------------------

// After a sync: the open card says so when its client was changed or deleted elsewhere, and
// keeps everything the user typed.
function noteRemoteChange() {
  const card = openCardState;
  if (!card || card.isNew || !card.el) return;
  const fresh = ALL.find((x) => x.id === card.c.id);
  const changed = recordChanged(fresh, card.orig);
  let bar = card.el.querySelector('.cd-sync');
  if (!changed) {
    if (bar) bar.remove();
    return;
  }
  if (!bar) {
    bar = document.createElement('div');
    bar.className = 'cd-sync';
    card.el.prepend(bar);
  }
  bar.innerHTML = changedBannerHtml(fresh, 'sync-refresh', 'cd-sync-btn');
}

// "обновить": the colleague's change comes into the form; what the user changed stays, and
// a field both changed is the user's to choose.
function refreshFromStored(card) {
  readForm(card);
  const fresh = ALL.find((x) => x.id === card.c.id);
  if (!fresh) return;
  const keys = draftConflicts(card.c, card.seen, prepareCardCopy(fresh));
  if (keys.length) return chooseConflicts(card, fresh, keys);
  takeStored(card, fresh, {});
}

// The card now starts from `stored`, with the user's changes and `choices` on it.
function takeStored(card, stored, choices) {
  const wasDirty = cardDirty(card);
  const freshSeen = prepareCardCopy(stored);
  const c = rebaseDraft(card.c, card.seen, freshSeen, choices);
  for (const k of ['extras', 'docs', 'shots']) if (!Array.isArray(c[k])) c[k] = [];
  card.c = c;
  card.orig = stored;
  card.seen = freshSeen;
  card.el.innerHTML = cardBodyHtml(card);
  refreshCard(card);
  // A colleague's fields taken in are nothing to lose; the user's own changes still are.
  if (!wasDirty) card.clean = cardSnapshot(card);
  if (c.id) loadHistory(card);
}

// A save refused with 409, or "обновить" over fields both changed: both values of each, the
// user picks, and the card is saved with the choice.
function chooseConflicts(card, stored, keys) {
  readForm(card);
  const mine = card.c;
  const body = document.createElement('div');
  body.innerHTML = conflictChoiceHtml(keys, mine, stored);
  openDialog({
    title: 'Карточку изменили одновременно с вами',
    body,
    buttons: [
      { text: 'Отмена' },
      {
        text: 'Сохранить выбранное', primary: true,
        onClick: () => {
          takeStored(card, stored, readConflictChoices(body, keys, mine, stored));
          storeCard(card);
        },
      },
    ],
  });
}

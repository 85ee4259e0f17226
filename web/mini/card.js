// The client card's rules both phone pages use: currencies, the save rules of a card, a new
// client's defaults and small form builders.

const CURRENCIES = ['$', '€', 'сум', '₽'];
const TEXT_KEYS = ['name', 'phone', 'tg', 'wish', 'tags', 'called', 'remind', 'tour', 'buyDate',
  'agent', 'price', 'currency', 'from', 'to', 'basePrice', 'commission', 'fbText', 'source', 'notes'];

// The save rules of a card: taking a lead, the sale fields of a bought client, feedback only
// on bought tours, no kind on tours. Returns the client to send.
function applySaveRules(c, old, userName) {
  const today = todayStr();
  if (c.leadNew === true) {
    c.leadNew = false;
    if (!String(c.owner || '').trim()) c.owner = userName;
  }
  const visa = c.kind === 'visa';
  if (!visa) {
    delete c.kind;
    delete c.vstage;
  }
  if (statusOf(c) === 'bought') {
    c.remind = '';
    if (!c.buyDate) c.buyDate = today;
    if (!String(c.agent || '').trim()) c.agent = userName;
    if (visa && !c.vstage) c.vstage = 'process';
  }
  if (visa || statusOf(c) !== 'bought') delete c.fb;
  if ((c.fb || '') !== ((old && old.fb) || '')) c.fbDate = today;
  for (const k of TEXT_KEYS) if (typeof c[k] === 'string') c[k] = c[k].trim();
  return c;
}

function newClientDraft(kind) {
  const today = todayStr();
  const c = { name: '', status: 'new', called: today, remind: addDays(today, 3) };
  if (kind === 'visa') c.kind = 'visa';
  return c;
}

function segHtml(act, current, options) {
  return '<div class="seg">' + options.map(([v, label]) =>
    `<button type="button" class="${current === v ? 'on' : ''}" data-act="${act}" data-v="${v}">` +
    `${esc(label)}</button>`).join('') + '</div>';
}

function field(label, key, value, attrs) {
  return `<label>${esc(label)}<input data-f="${key}" value="${esc(value || '')}" ${attrs || ''}>` +
    '</label>';
}

function setDraftStatus(d, st, userName) {
  d.status = st;
  if (st === 'bought') {
    d.remind = '';
    if (!d.buyDate) d.buyDate = todayStr();
    if (!String(d.agent || '').trim()) d.agent = userName;
    if (d.kind === 'visa' && !d.vstage) d.vstage = 'process';
  }
  if (st === 'new' && !d.remind) d.remind = addDays(todayStr(), 3);
}

// Working on the same clients as colleagues, shared by the three pages: the list kept up to date
// from the server's change lists, and an open card's edits carried onto a newer stored record.
// A card keeps `seen` (the stored record it was drawn from) beside the user's `draft`; the draft
// carries seen's `ver`, which tells the server what the save was based on.
'use strict';

// Keys the server keeps itself: never the user's change.
const SERVER_KEYS = ['id', 'created', 'createdBy', 'updated', 'updatedBy', 'ver',
  'tgChat', 'tgSub', 'tgSubAt', 'tgCode', 'pending', 'offline'];

// Labels of the keys a card changes that the change journal does not list.
const MORE_LABELS = {
  status: 'Статус', vstage: 'Этап', extras: 'Доп. услуги', docs: 'Документы',
  shots: 'Скриншоты', fb: 'Отзыв', fbText: 'Текст отзыва', currency: 'Валюта',
};

// The list after a reply of GET /api/clients (with or without `since`): a change list
// (`full` false) replaces the changed clients where they stand, adds the new ones at the end
// and drops the deleted; any other reply (the whole list, an older server's) is the list.
function applyClientsReply(list, r) {
  const got = Array.isArray(r.clients) ? r.clients : [];
  if (r.full !== false || !Array.isArray(list)) return got;
  const gone = new Set(Array.isArray(r.deleted) ? r.deleted : []);
  const changed = new Map(got.map((c) => [c.id, c]));
  const out = [];
  for (const c of list) {
    if (gone.has(c.id)) continue;
    if (changed.has(c.id)) {
      out.push(changed.get(c.id));
      changed.delete(c.id);
    } else {
      out.push(c);
    }
  }
  for (const c of changed.values()) out.push(c);
  return out;
}

// The path of the list request: the changes after `rev` once a list is held.
function clientsPath(rev, haveList) {
  return haveList && Number.isInteger(rev) && rev > 0 ? '/api/clients?since=' + rev : '/api/clients';
}

// A value in a canonical text: keys sorted; a missing value, null, '' and [] alike, as a form
// shows them all as an empty field.
function canonText(v) {
  if (v === undefined || v === null || v === '' || (Array.isArray(v) && !v.length)) return 'null';
  if (Array.isArray(v)) return '[' + v.map(canonText).join(',') + ']';
  if (typeof v === 'object') {
    return '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + canonText(v[k])).join(',') + '}';
  }
  return JSON.stringify(v);
}

function sameValue(a, b) {
  return canonText(a) === canonText(b);
}

// Key `k` of a record as the comparisons see it: a client without a status is a new one.
function fieldOf(rec, k) {
  const v = rec ? rec[k] : undefined;
  return k === 'status' && (v === undefined || v === null || v === '') ? 'new' : v;
}

function sameField(a, b, k) {
  return sameValue(fieldOf(a, k), fieldOf(b, k));
}

function mergeKeys(...records) {
  const keys = new Set();
  for (const r of records) Object.keys(r || {}).forEach((k) => keys.add(k));
  return [...keys].filter((k) => !SERVER_KEYS.includes(k)).sort();
}

// Whether a stored client (`fresh`, missing when deleted) differs from the record a form shows.
function recordChanged(fresh, seen) {
  return !fresh || mergeKeys(fresh, seen).some((k) => !sameField(fresh, seen, k));
}

// The keys where the user's draft and a newer stored record both left `seen`, differently.
function draftConflicts(draft, seen, fresh) {
  return mergeKeys(draft, seen, fresh).filter((k) => !sameField(draft, seen, k) &&
    !sameField(fresh, seen, k) && !sameField(draft, fresh, k));
}

// The draft carried onto `fresh`: the user's own changes (against `seen`) stay, everything else
// becomes fresh's, and `choices` (key → value) settles the keys both changed.
function rebaseDraft(draft, seen, fresh, choices) {
  const out = JSON.parse(JSON.stringify(fresh));
  for (const k of mergeKeys(draft, seen)) {
    if (sameField(draft, seen, k)) continue;
    if (draft[k] === undefined) delete out[k];
    else out[k] = draft[k];
  }
  for (const [k, v] of Object.entries(choices || {})) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  delete out.pending;
  return out;
}

function conflictLabel(key, c) {
  const label = fieldLabel(key, sectionOf(c));
  return label !== key ? label : (MORE_LABELS[key] || key);
}

// A stored value as one line of text for the choice between two versions.
function conflictValueText(key, v, c) {
  if (v === undefined || v === null || v === '') return '—';
  if (key === 'status') return statusLabel({ ...c, status: v });
  if (key === 'vstage') return VSTAGE_LABELS[v] || String(v);
  if (typeof v === 'boolean') return v ? 'да' : 'нет';
  if (Array.isArray(v)) {
    const names = v.map((x) => (x && typeof x === 'object' ? x.name || '' : String(x))).filter(Boolean);
    return names.length ? names.join(', ') : String(v.length);
  }
  const s = typeof v === 'object' ? JSON.stringify(v) : String(v);
  return s.length > 160 ? s.slice(0, 160) + '…' : s;
}

// The choice between the user's and the stored value of every conflicting key: radio inputs
// named "cf-<key>", the user's value chosen first. Names stand in nodes of their own, so that
// the phrases around them are translated.
function conflictChoiceHtml(keys, draft, fresh) {
  const who = trimText(fresh.updatedBy);
  const rows = keys.map((k) => {
    const option = (side, title, v, checked) => '<label class="cf-opt">' +
      '<input type="radio" name="cf-' + esc(k) + '" value="' + side + '"' + (checked ? ' checked' : '') + '>' +
      '<span class="cf-who">' + title + '</span> <span class="cf-val">' + esc(conflictValueText(k, v, fresh)) + '</span></label>';
    return '<fieldset class="cf-row"><legend>' + esc(conflictLabel(k, fresh)) + '</legend>' +
      option('mine', esc('Ваше:'), draft[k], true) +
      option('theirs', who ? esc(who) + ':' : esc('Сохранено:'), fresh[k], false) + '</fieldset>';
  }).join('');
  const text = who
    ? esc('Пока карточка была открыта, её изменил') + ' <b>' + esc(who) + '</b>. '
    : esc('Пока карточка была открыта, её изменили.') + ' ';
  return '<div class="cf"><p class="cf-text">' + text + esc('Выберите, что оставить:') + '</p>' + rows + '</div>';
}

// The values chosen in a form drawn by conflictChoiceHtml.
function readConflictChoices(root, keys, draft, fresh) {
  const out = {};
  for (const k of keys) {
    const picked = [...root.querySelectorAll('input[type="radio"]')]
      .find((el) => el.name === 'cf-' + k && el.checked);
    out[k] = picked && picked.value === 'theirs' ? fresh[k] : draft[k];
  }
  return out;
}

// The phone pages' notice of a duplicate found by findDuplicate: who it is, what matches, and
// the two ways on ("dup-open" with the client's id, "dup-other").
function duplicateHtml(found) {
  const c = found.client;
  const who = [trimText(c.name), trimText(c.phone), trimText(c.tg) ? '@' + normNick(c.tg) : '']
    .filter(Boolean).join(' · ');
  return '<div class="dup"><p class="dup-who" translate="no">' + esc(who) + '</p>' +
    '<p>' + esc('Совпадает') + ': ' + esc(found.matches.map((m) => MATCH_WORDS[m]).join(', ')) + '</p>' +
    '<p>' + esc('Статус') + ': ' + esc(statusLabel(c)) + '</p>' +
    '<button type="button" class="btn primary wide" data-act="dup-open" data-id="' + esc(c.id) + '">' +
    esc('Открыть карточку') + '</button>' +
    '<button type="button" class="btn wide" data-act="dup-other">' + esc('Это другой клиент') + '</button></div>';
}

function duplicateTitle(found) {
  return sectionOf(found.client) === 'visa' ? 'Такая виза уже есть' : 'Такой клиент уже есть';
}

// The banner of a card whose client a colleague changed or deleted, with its "обновить" button
// (data-act="<act>").
function changedBannerHtml(fresh, act, buttonClass) {
  if (!fresh) return esc('Этого клиента удалили — сохранить его изменения уже нельзя');
  const who = trimText(fresh.updatedBy);
  return (who ? esc('Карточку изменил') + ' <b>' + esc(who) + '</b>' : esc('Карточку изменили')) +
    ' — <button type="button" class="' + buttonClass + '" data-act="' + act + '">' + esc('обновить') + '</button>';
}

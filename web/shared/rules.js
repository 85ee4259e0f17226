// Client rules shared by the desktop, mini-app and lite pages (and loaded by the Node unit
// tests): plain functions with no access to the page. Dates are calendar dates "YYYY-MM-DD"
// in the fixed zone UTC+5; a `user` is the signed-in user view ({name, role}).
//
// Dates:      todayStr(now?), dateOfTime(ms), addDays(date, n), daysBetween(a, b),
//             hourNow(now?), dmy(date)
// Words:      DAY_FORMS, plural(n, [one, few, many]), STATUS_LABELS, VSTAGE_LABELS, statusLabel(c),
//             FIELD_LABELS, fieldLabel(key, kind)
// Client:     sectionOf(c), statusOf(c), needsCall(c, today), needsFeedback(c, today),
//             isOwnSale(c, user), responsibleOf(c), agentName(c), saleDate(c)
// Money:      moneyAmount(text, signed?), round2(x), guessCurrency(text), currencyOf(c),
//             moneyText(amount, currency), extrasSum(c), overMargin(c), marginBonus(m, share),
//             autoCommission(c, pct)
// Stages:     tripStage(c, today) → {key, label}, remindHint(remind, today),
//             remindBadge(c, today)
// Hashtags:   TAG_RE, clientTags(c), normTags(text)
// Sources:    SOURCES, sourceKey(text), sourceLabel(text)
// Telegram:   normNick(text), nickOk(nick), NICK_ERROR
// Search:     searchWords(query), matchesSearch(c, words), onlyDigits(text)
// Lists:      inView(c, view, user, today), sectionCounts(list, section, user, today)
// Duplicates: latinName(name), nameWords(name), nameKey(name), namesMatch(a, b),
//             phoneKey(phone), nickKey(nick), dupMatches(a, b)
// Faces:      initialsOf(name), colorIndex(name)
'use strict';

const RULES_ZONE_MS = 5 * 3600 * 1000;
const RULES_DAY_MS = 24 * 3600 * 1000;

// ---- dates -------------------------------------------------------------------------------

function dateOfTime(ms) {
  if (typeof ms !== 'number' || !isFinite(ms)) return '';
  return new Date(ms + RULES_ZONE_MS).toISOString().slice(0, 10);
}

function todayStr(now) {
  return dateOfTime(now === undefined ? Date.now() : now);
}

function hourNow(now) {
  return new Date((now === undefined ? Date.now() : now) + RULES_ZONE_MS).getUTCHours();
}

function dateToDay(date) {
  return Math.round(Date.parse(date + 'T00:00:00Z') / RULES_DAY_MS);
}

function addDays(date, n) {
  return new Date((dateToDay(date) + n) * RULES_DAY_MS).toISOString().slice(0, 10);
}

// Whole days from a to b (positive when b is later).
function daysBetween(a, b) {
  return dateToDay(b) - dateToDay(a);
}

// "2024-05-07" → "07.05.2024"; anything else is returned as it is.
function dmy(date) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date || '');
  return m ? m[3] + '.' + m[2] + '.' + m[1] : (date || '');
}

// ---- words -------------------------------------------------------------------------------

// Russian noun after a number: plural(5, ['день', 'дня', 'дней']) → 'дней'.
function plural(n, forms) {
  const a = Math.abs(Math.trunc(n)) % 100;
  const b = a % 10;
  if (a > 10 && a < 20) return forms[2];
  if (b === 1) return forms[0];
  if (b >= 2 && b <= 4) return forms[1];
  return forms[2];
}

const DAY_FORMS = ['день', 'дня', 'дней'];

const STATUS_LABELS = {
  tour: { new: 'Интересуется', bought: 'Купил тур', lost: 'Отказался' },
  visa: { new: 'Интересуется', bought: 'Согласован', lost: 'Отказался' },
};

const VSTAGE_LABELS = {
  process: 'В процессе',
  docs: 'Подготовка документов',
  review: 'Рассмотрение',
  approved: 'Одобрено',
  refused: 'Отказано',
};

// Field labels in the order changes are listed: key → [tour label, visa label].
const FIELD_LABELS = [
  ['name', 'Имя', 'Имя'],
  ['phone', 'Телефон', 'Телефон'],
  ['tg', 'Telegram', 'Telegram'],
  ['wish', 'Что хотел', 'Что хотел'],
  ['tour', 'Тур', 'Виза'],
  ['buyDate', 'Дата продажи', 'Дата договора'],
  ['agent', 'Агент', 'Агент'],
  ['price', 'Цена', 'Стоимость'],
  ['basePrice', 'Цена по прайсу', 'Себестоимость'],
  ['commission', 'Комиссия', 'Комиссия'],
  ['from', 'Вылет', 'Подача документов'],
  ['to', 'Возвращение', 'Готовность визы'],
  ['remind', 'Напоминание', 'Напоминание'],
  ['tags', 'Хештеги', 'Хештеги'],
  ['notes', 'Заметки', 'Заметки'],
  ['source', 'Источник', 'Источник'],
  ['owner', 'Ведёт', 'Ведёт'],
  ['called', 'Последнее обращение', 'Последнее обращение'],
];

function fieldLabel(key, kind) {
  const row = FIELD_LABELS.find((r) => r[0] === key);
  if (!row) return key;
  return kind === 'visa' ? row[2] : row[1];
}

// ---- the client --------------------------------------------------------------------------

function trimText(v) {
  return typeof v === 'string' ? v.trim() : '';
}

function sectionOf(c) {
  return c && c.kind === 'visa' ? 'visa' : 'tour';
}

function statusOf(c) {
  const s = c && c.status;
  return s === 'bought' || s === 'lost' ? s : 'new';
}

function statusLabel(c) {
  return STATUS_LABELS[sectionOf(c)][statusOf(c)];
}

function needsCall(c, today) {
  const r = trimText(c.remind);
  return statusOf(c) === 'new' && r !== '' && r <= today;
}

function needsFeedback(c, today) {
  const to = trimText(c.to);
  return sectionOf(c) === 'tour' && statusOf(c) === 'bought' && !c.fb && to !== '' && to < today;
}

function agentName(c) {
  return trimText(c.agent) || 'Без агента';
}

function saleDate(c) {
  return trimText(c.buyDate) || dateOfTime(c.created);
}

function isOwnSale(c, user) {
  if (!user) return false;
  return user.role === 'admin' || agentName(c) === user.name;
}

function responsibleOf(c) {
  if (statusOf(c) === 'bought') return agentName(c);
  if (trimText(c.owner)) return trimText(c.owner);
  if (!trimText(c.leadId) && trimText(c.createdBy)) return trimText(c.createdBy);
  return 'Без агента';
}

// ---- money -------------------------------------------------------------------------------

function round2(x) {
  return Math.round((x + Number.EPSILON * Math.sign(x)) * 100) / 100;
}

// Amount of a money text as typed ("1 200,50 сум" → 1200.5). With `signed` a leading "-"
// is kept (a visa's profit may be negative).
function moneyAmount(value, signed) {
  if (typeof value === 'number') return isFinite(value) ? value : 0;
  let s = String(value == null ? '' : value).replace(/\s+/g, '').replace(/,/g, '.');
  const negative = signed && s.startsWith('-');
  s = s.replace(/[^0-9.]/g, '');
  const n = parseFloat(s);
  if (!isFinite(n)) return 0;
  return negative ? -n : n;
}

function guessCurrency(value) {
  const s = String(value || '').toLowerCase();
  if (s.includes('сум') || s.includes('sum') || s.includes('uzs')) return 'сум';
  if (s.includes('€') || s.includes('eur')) return '€';
  if (s.includes('₽') || s.includes('руб')) return '₽'; // i18n-skip
  return '$';
}

function currencyOf(c) {
  return trimText(c.currency) || guessCurrency(c.price);
}

function groupThousands(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
}

// 1200.5, "сум" → "1 200,50 сум"; 1500, "$" → "$1 500" (groups split by a no-break space).
function moneyText(amount, currency) {
  const cur = currency || '$';
  const n = round2(Number(amount) || 0);
  const whole = Math.trunc(Math.abs(n));
  const cents = Math.round((Math.abs(n) - whole) * 100);
  let num = groupThousands(String(whole));
  if (cents) num += ',' + String(cents).padStart(2, '0');
  const sign = n < 0 ? '-' : '';
  if (cur === '$' || cur === '€') return sign + cur + num;
  return sign + num + ' ' + cur;
}

function extrasSum(c) {
  const list = Array.isArray(c.extras) ? c.extras : [];
  return round2(list.reduce((sum, e) => sum + moneyAmount(e && e.amount), 0));
}

// Margin over the operator's price list of a bought tour; 0 when there is none.
function overMargin(c) {
  if (sectionOf(c) === 'visa' || statusOf(c) !== 'bought') return 0;
  if (!trimText(c.basePrice) || !trimText(c.price)) return 0;
  const m = moneyAmount(c.price) - extrasSum(c) - moneyAmount(c.basePrice);
  return m > 0 ? round2(m) : 0;
}

function marginBonus(margin, share) {
  return round2((margin * share) / 100);
}

// Commission of a tour at a percent: of the list price when given, else of price − extras.
function autoCommission(c, pct) {
  const base = trimText(c.basePrice) ? moneyAmount(c.basePrice) : moneyAmount(c.price) - extrasSum(c);
  return round2((base * pct) / 100);
}

// ---- trip stage and reminders ------------------------------------------------------------

function tripStage(c, today) {
  if (sectionOf(c) === 'visa') {
    const stage = VSTAGE_LABELS[c.vstage] ? c.vstage : 'process';
    return { key: 'v-' + stage, label: VSTAGE_LABELS[stage] };
  }
  if (c.fb === 'yes') return { key: 'ok', label: 'Доволен' };
  if (c.fb === 'no') return { key: 'bad', label: 'Недоволен' };
  const from = trimText(c.from);
  const to = trimText(c.to);
  if (to && to < today) {
    const n = daysBetween(to, today);
    return { key: 'wait', label: 'Вернулся ' + n + ' ' + plural(n, DAY_FORMS) + ' назад · нужен отзыв' };
  }
  if (from && from <= today) {
    return { key: 'trip', label: 'В поездке' + (to ? ' до ' + dmy(to) : '') };
  }
  if (from) {
    const n = daysBetween(today, from);
    if (n === 1) return { key: 'soon', label: 'Вылет завтра' };
    return { key: 'soon', label: 'Вылет через ' + n + ' ' + plural(n, DAY_FORMS) };
  }
  return { key: 'soon', label: 'Тур оформлен' };
}

// The hint under the reminder chips.
function remindHint(remind, today) {
  if (!remind) return '';
  const n = daysBetween(today, remind);
  if (n < 0) return 'Дата уже прошла';
  if (n === 0) return 'Напомню сегодня';
  return 'Напомню через ' + n + ' ' + plural(n, DAY_FORMS) + ', ' + dmy(remind);
}

// The reminder text of a row's status badge, or '' when there is nothing to call about.
function remindBadge(c, today) {
  const r = trimText(c.remind);
  if (statusOf(c) !== 'new' || !r) return '';
  if (r === today) return 'Перезвонить сегодня';
  if (r < today) return 'Просрочено: ' + dmy(r);
  return 'Перезвонить ' + dmy(r);
}

// ---- hashtags ----------------------------------------------------------------------------

const TAG_RE = /#[\p{L}\p{N}_]+/gu;

// Hashtags per client object, kept while the texts they come from stay the same: the list's
// filters and counts ask for them many times per redraw.
const tagCache = new WeakMap();

// The client's hashtags from tags, wish, tour and notes; the first written form of each.
function clientTags(c) {
  if (!c || typeof c !== 'object') return [];
  const src = [c.tags, c.wish, c.tour, c.notes].map((v) => String(v || '')).join('\u0000');
  const hit = tagCache.get(c);
  if (hit && hit.src === src) return hit.tags.slice();
  const tags = findTags(c);
  tagCache.set(c, { src, tags });
  return tags.slice();
}

function findTags(c) {
  const seen = new Set();
  const out = [];
  for (const key of ['tags', 'wish', 'tour', 'notes']) {
    const found = String(c[key] || '').match(TAG_RE) || [];
    for (const tag of found) {
      const low = tag.toLowerCase();
      if (seen.has(low)) continue;
      seen.add(low);
      out.push(tag);
    }
  }
  return out;
}

// Typed hashtags → "#one #two": "#" added, junk words and repeats dropped.
function normTags(value) {
  const seen = new Set();
  const out = [];
  for (const raw of String(value || '').split(/[\s,;]+/)) {
    const word = raw.replace(/^#+/, '');
    if (!/^[\p{L}\p{N}_]+$/u.test(word)) continue;
    const low = word.toLowerCase();
    if (seen.has(low)) continue;
    seen.add(low);
    out.push('#' + word);
  }
  return out.join(' ');
}

// ---- sources -----------------------------------------------------------------------------

const SOURCES = [
  ['Звонок', 'call'],
  ['Instagram', 'ig'],
  ['Telegram', 'tg'],
  ['Facebook', 'fb'],
  ['Сайт', 'site'],
  ['Офис', 'office'],
  ['Рекомендация', 'rec'],
  ['Повторный клиент', 'rep'],
  ['Другое', 'other'],
];

// Label shown for a stored source: older "Пришёл в офис" is "Офис".
function sourceLabel(value) {
  const s = trimText(value);
  return s === 'Пришёл в офис' ? 'Офис' : s; // i18n-skip
}

// Short key of a source, '' when it is none of the fixed choices.
function sourceKey(value) {
  const row = SOURCES.find((r) => r[0] === sourceLabel(value));
  return row ? row[1] : '';
}

// ---- Telegram nick -----------------------------------------------------------------------

const NICK_ERROR = 'Telegram-ник: только латинские буквы, цифры и _, от 3 до 32 символов';

function normNick(value) {
  let s = trimText(value);
  s = s.replace(/^(https?:\/\/)?(www\.)?(t|telegram)\.(me|dog)\//i, '');
  s = s.replace(/^@+/, '');
  return s.split(/[/?#]/)[0].trim();
}

function nickOk(nick) {
  return /^[A-Za-z0-9_]{3,32}$/.test(nick);
}

// ---- search ------------------------------------------------------------------------------

function searchWords(query) {
  return String(query || '').toLowerCase().split(/\s+/).filter(Boolean);
}

function onlyDigits(value) {
  return String(value || '').replace(/[^0-9]/g, '');
}

// What a search looks in, prepared once for a client: its texts and hashtags in lower case
// and its phone's digits. The list keeps it per client, as every keystroke asks again; it
// passes the hashtags in lower case when it has them.
function searchTarget(c, tagsLow) {
  const fields = [c.name, c.phone, c.tg ? '@' + c.tg : '', c.wish, c.tour, c.notes, c.agent,
    c.createdBy, c.tags];
  // Words never hold a line break, so one text matches a word exactly when one field does.
  const text = fields.filter((f) => typeof f === 'string').map((f) => f.toLowerCase()).join('\n');
  return { text, tagsLow: tagsLow || clientTags(c).map((t) => t.toLowerCase()), digits: onlyDigits(c.phone) };
}

function wordMatches(target, word) {
  if (word.startsWith('#')) return target.tagsLow.some((t) => t.startsWith(word));
  if (target.text.includes(word)) return true;
  return /^\d{3,}$/.test(word) && target.digits.includes(word);
}

// Every word of the query must match the client; `target` is its searchTarget when known.
function matchesSearch(c, words, target) {
  if (!words.length) return true;
  const t = target || searchTarget(c);
  return words.every((w) => wordMatches(t, w));
}

// ---- views and counters ------------------------------------------------------------------

// Whether a client of the current section belongs in a list view.
function inView(c, view, user, today) {
  switch (view) {
    case 'leads': return c.leadNew === true;
    case 'new': return statusOf(c) === 'new';
    case 'remind': return needsCall(c, today);
    case 'bought': return statusOf(c) === 'bought' && isOwnSale(c, user);
    case 'lost': return statusOf(c) === 'lost';
    default: return true;
  }
}

// The side-menu counters of one section. `bought` leaves out finished visas; `month` counts
// sales of this month; both count only own sales for agents.
function sectionCounts(list, section, user, today) {
  const n = { all: 0, new: 0, remind: 0, bought: 0, boughtFb: 0, lost: 0, leads: 0, month: 0 };
  const month = today.slice(0, 7);
  for (const c of list) {
    if (sectionOf(c) !== section) continue;
    n.all++;
    const st = statusOf(c);
    if (st === 'new') n.new++;
    if (st === 'lost') n.lost++;
    if (c.leadNew === true) n.leads++;
    if (needsCall(c, today)) n.remind++;
    if (st !== 'bought' || !isOwnSale(c, user)) continue;
    const finishedVisa = section === 'visa' && (c.vstage === 'approved' || c.vstage === 'refused');
    if (!finishedVisa) n.bought++;
    if (needsFeedback(c, today)) n.boughtFb++;
    if (saleDate(c).slice(0, 7) === month) n.month++;
  }
  return n;
}

// ---- duplicates --------------------------------------------------------------------------

// The name rule of core/latin_name.cpp and core/name_match.cpp, kept the same here because the
// pages warn of duplicates off line; tests/fixtures/name_pairs.json holds both to it.

// Lower-case Cyrillic letters of Russian and Uzbek (and Ukrainian) as Uzbek Latin writes them,
// before the folds; ъ is the apostrophe sign, ь is dropped.
const NAME_CYRILLIC = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'yo', ж: 'zh', з: 'z', и: 'i', й: 'y', // i18n-skip
  к: 'k', л: 'l', м: 'm', н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', // i18n-skip
  х: 'x', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'shch', ъ: "'", ы: 'y', ь: '', э: 'e', ю: 'yu', // i18n-skip
  я: 'ya', ў: "o'", қ: 'q', ғ: "g'", ҳ: 'h', і: 'i', ї: 'yi', є: 'ye', ґ: 'g', // i18n-skip
};
const NAME_APOSTROPHES = "'ʻʼ‘’`";
// Letter groups of one sound, longest first.
const NAME_GROUPS = [['shch', 'shch'], ['dzh', 'j'], ['sh', 'sh'], ['ch', 'ch'], ['zh', 'j'],
  ['dj', 'j'], ['kh', 'h'], ['gh', 'g'], ["o'", 'u'], ["g'", 'g'], ['x', 'h'], ['q', 'k'], ["'", '']];
const NAME_VOWELS = 'aeiouy';

function nameConsonant(c) {
  return c >= 'a' && c <= 'z' && !NAME_VOWELS.includes(c);
}

function foldNameGroups(word) {
  let out = '';
  for (let i = 0; i < word.length;) {
    const hit = NAME_GROUPS.find(([from]) => word.startsWith(from, i));
    if (hit) {
      out += hit[1];
      i += hit[0].length;
    } else {
      out += word[i++];
    }
  }
  return out;
}

function foldNameGlides(word) {
  const w = Array.from(word);
  if (w.length >= 2 && w[0] === 'i' && 'auo'.includes(w[1])) w[0] = 'y';
  let out = '';
  for (let i = 0; i < w.length; i++) {
    const c = w[i];
    const prev = out ? out[out.length - 1] : '';
    const next = i + 1 < w.length ? w[i + 1] : '';
    const last = i + 1 === w.length;
    if (c === 'y' && next === 'e') continue;
    if (c === 'y' && next === 'o' && nameConsonant(prev)) {
      out += 'e';
      i++;
      continue;
    }
    if (c === 'y' && prev === 'i' && ((next && NAME_VOWELS.includes(next)) || last)) continue;
    if (c === 'i' && prev === 'i') continue;
    if (c === 'y' && nameConsonant(prev) && (next === 'a' || next === 'u')) {
      out += 'i';
      continue;
    }
    if (c === 'y' && last && nameConsonant(prev)) {
      out += 'i';
      continue;
    }
    out += c;
  }
  return out;
}

function undoubleName(word) {
  let out = '';
  for (const c of word) {
    if (!out || !out.endsWith(c) || c > '\u007f') out += c;
  }
  return out;
}

// One Latin spelling of a name, for comparing only: "Шахзод", "Shaxzod", "Shakhzod" → "shahzod".
function latinName(name) {
  let raw = '';
  for (const ch of String(name || '').toLowerCase()) {
    if (/[a-z0-9]/.test(ch)) raw += ch;
    else if (NAME_APOSTROPHES.includes(ch)) raw += "'";
    else if (ch in NAME_CYRILLIC) raw += NAME_CYRILLIC[ch];
    else if (/[\p{L}\p{N}]/u.test(ch)) raw += ch;
    else raw += ' ';
  }
  return raw.split(' ').map((w) => undoubleName(foldNameGlides(foldNameGroups(w))))
    .filter(Boolean).join(' ');
}

// The words of latinName, sorted.
function nameWords(name) {
  const latin = latinName(name);
  return latin ? latin.split(' ').sort() : [];
}

function nameKey(name) {
  return nameWords(name).join(' ');
}

// Edit distance with a consonant for another consonant counted twice; limit + 1 once over.
function nameDistance(a, b, limit) {
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cur = [i];
    let best = i;
    for (let j = 1; j <= b.length; j++) {
      const swap = a[i - 1] === b[j - 1] ? 0
        : (NAME_VOWELS.includes(a[i - 1]) && NAME_VOWELS.includes(b[j - 1]) ? 1 : 2);
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + swap);
      best = Math.min(best, cur[j]);
    }
    if (best > limit) return limit + 1;
    prev = cur;
  }
  return prev[b.length];
}

function nearWords(a, b) {
  if (a === b) return true;
  const addedA = (x, y) => x.length === y.length + 1 && x.endsWith('a') && x.startsWith(y);
  if (addedA(a, b) || addedA(b, a)) return false;
  const wa = Array.from(a);
  const wb = Array.from(b);
  const letters = Math.min(wa.length, wb.length);
  if (letters < 4) return false;
  const limit = letters < 8 ? 1 : 2;
  if (Math.abs(wa.length - wb.length) > limit) return false;
  return nameDistance(wa, wb, limit) <= limit;
}

function nextPermutation(p) {
  let i = p.length - 2;
  while (i >= 0 && p[i] >= p[i + 1]) i--;
  if (i < 0) return false;
  let j = p.length - 1;
  while (p[j] <= p[i]) j--;
  [p[i], p[j]] = [p[j], p[i]];
  for (let l = i + 1, r = p.length - 1; l < r; l++, r--) [p[l], p[r]] = [p[r], p[l]];
  return true;
}

// 'same', 'near' or 'none' for two lists of nameWords.
function wordsMatch(a, b) {
  if (!a.length || a.length !== b.length) return 'none';
  if (a.every((w, i) => w === b[i])) return 'same';
  const perm = a.map((_, i) => i);
  const pairs = () => a.every((w, i) => nearWords(w, b[perm[i]]));
  if (a.length > 4) return pairs() ? 'near' : 'none';
  do {
    if (pairs()) return 'near';
  } while (nextPermutation(perm));
  return 'none';
}

// Whether two names are likely one person's: 'same' words after transliteration, a 'near'
// spelling word for word, or 'none' (a word alone never matches a name of two or more).
function namesMatch(a, b) {
  return wordsMatch(nameWords(a), nameWords(b));
}

// nameWords per name text: the duplicate warning compares a form with every client.
const nameWordsCache = new Map();
function cachedNameWords(name) {
  const key = String(name || '');
  let words = nameWordsCache.get(key);
  if (!words) {
    if (nameWordsCache.size > 50000) nameWordsCache.clear();
    words = nameWords(key);
    nameWordsCache.set(key, words);
  }
  return words;
}

// ---- phone numbers ------------------------------------------------------------------------

// A number as typed, with a 9-digit local number (no country code, no "+") written out as an
// Uzbek one: "97 700 80 90" → "+998 97 700 80 90". Anything else stays as it is.
function fullPhone(text) {
  const s = String(text == null ? '' : text).trim();
  const d = onlyDigits(s);
  if (d.length !== 9 || s.startsWith('+') || s.startsWith('00')) return s;
  return '+998 ' + d.slice(0, 2) + ' ' + d.slice(2, 5) + ' ' + d.slice(5, 7) + ' ' + d.slice(7);
}

// The warning for a number too short to call; '' when it looks whole (or is empty).
function phoneWarning(text) {
  const d = onlyDigits(text);
  return d.length > 0 && d.length < 9 ? 'В номере меньше 9 цифр — проверьте его' : '';
}

// The address of a "Позвонить" link: a country code only where the number has one ("+…",
// "998…" in full, or a 9-digit local number, which is Uzbek); otherwise the digits as they
// are, so that the phone dials them as a local number rather than in another country.
function telHref(text) {
  const s = String(text == null ? '' : text).trim();
  const d = onlyDigits(s);
  if (!d) return '';
  if (s.startsWith('+')) return 'tel:+' + d;
  if (s.startsWith('00') && d.length > 2) return 'tel:+' + d.slice(2);
  if (d.length === 12 && d.startsWith('998')) return 'tel:+' + d;
  if (d.length === 9) return 'tel:+998' + d;
  return 'tel:' + d;
}

// The last nine digits of a whole number, '' for a shorter one (core/phone_key.cpp).
function phoneKey(phone) {
  const d = onlyDigits(phone);
  return d.length >= 9 ? d.slice(-9) : '';
}

function nickKey(nick) {
  return normNick(nick).toLowerCase();
}

// Which of 'name', 'phone', 'tg' two clients share: names by namesMatch, the others by their
// keys (empty keys never match).
function dupMatches(a, b) {
  const out = [];
  if (wordsMatch(cachedNameWords(a.name), cachedNameWords(b.name)) !== 'none') out.push('name');
  const pairs = [['phone', phoneKey], ['tg', nickKey]];
  for (const [key, fn] of pairs) {
    const ka = fn(a[key]);
    if (ka && ka === fn(b[key])) out.push(key);
  }
  return out;
}

// The words for the keys a duplicate shares, as the duplicate warnings list them.
const MATCH_WORDS = { name: 'имя', phone: 'телефон', tg: 'Telegram' };

// The best earlier client of the same section that shares two of name, phone and nick.
function findDuplicate(form, list, dismissed) {
  let best = null;
  for (const c of list) {
    if (c.id === form.id || sectionOf(c) !== sectionOf(form)) continue;
    if (dismissed && dismissed.has(c.id)) continue;
    const matches = dupMatches(form, c);
    if (matches.length < 2) continue;
    const better = !best || matches.length > best.matches.length ||
      (matches.length === best.matches.length && (c.updated || 0) > (best.client.updated || 0));
    if (better) best = { client: c, matches };
  }
  return best;
}

// ---- faces -------------------------------------------------------------------------------

function initialsOf(name) {
  const words = String(name || '').trim().split(/\s+/).filter(Boolean);
  const letters = words.slice(0, 2).map((w) => Array.from(w)[0]);
  return letters.join('').toUpperCase() || '?';
}

// Index 0–9 into the avatar colours: h = (h·31 + code) mod 997 over the characters.
function colorIndex(name) {
  let h = 0;
  const s = String(name || '');
  for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 997;
  return h % 10;
}

// Client rules as the phone pages read them: dates in the fixed UTC+5 zone, the derived
// values of a client (needs a call, needs feedback, trip stage, money, responsible person),
// hashtags and the Telegram nick rule. Plain functions, no page access.

const TZ_MS = 5 * 3600 * 1000;
const DAY_MS = 86400000;

function dateOf(ms) {
  return new Date(ms + TZ_MS).toISOString().slice(0, 10);
}

function todayStr() {
  return dateOf(Date.now());
}

function hourNow() {
  return new Date(Date.now() + TZ_MS).getUTCHours();
}

function addDays(date, n) {
  return new Date(Date.parse(date + 'T00:00:00Z') + n * DAY_MS).toISOString().slice(0, 10);
}

function daysBetween(from, to) {
  return Math.round((Date.parse(to + 'T00:00:00Z') - Date.parse(from + 'T00:00:00Z')) / DAY_MS);
}

function addMonths(month, n) {
  const [y, m] = month.split('-').map(Number);
  const d = new Date(Date.UTC(y, m - 1 + n, 1));
  return d.toISOString().slice(0, 7);
}

// "2025-03-01" → "01.03.2025"; other texts unchanged.
function dmy(date) {
  const m = /^(\d{4})-(\d\d)-(\d\d)$/.exec(date || '');
  return m ? `${m[3]}.${m[2]}.${m[1]}` : (date || '');
}

// Russian noun after a number: plural(5, 'день', 'дня', 'дней') → 'дней'.
function plural(n, one, few, many) {
  const a = Math.abs(n) % 100;
  const b = a % 10;
  if (a > 10 && a < 20) return many;
  if (b === 1) return one;
  if (b >= 2 && b <= 4) return few;
  return many;
}

function sectionOf(c) {
  return c.kind === 'visa' ? 'visa' : 'tour';
}

function statusOf(c) {
  return c.status || 'new';
}

function needsCall(c, today) {
  return statusOf(c) === 'new' && !!c.remind && c.remind <= today;
}

function needsFeedback(c, today) {
  return sectionOf(c) === 'tour' && statusOf(c) === 'bought' && !c.fb && !!c.to && c.to < today;
}

// Amount of a money text: "1 200,50 сум" → 1200.5; keepMinus keeps a leading "-".
function amountOf(text, keepMinus) {
  const s = String(text == null ? '' : text).replace(/\s/g, '').replace(/,/g, '.');
  const neg = keepMinus && s.startsWith('-');
  const n = parseFloat(s.replace(/[^0-9.]/g, ''));
  if (!isFinite(n)) return 0;
  return neg ? -n : n;
}

function guessCurrency(text) {
  const s = String(text || '').toLowerCase();
  if (s.includes('сум') || s.includes('sum') || s.includes('uzs')) return 'сум';
  if (s.includes('€') || s.includes('eur')) return '€';
  if (s.includes('₽') || s.includes('руб')) return '₽';
  return '$';
}

function currencyOf(c) {
  return c.currency || guessCurrency(c.price);
}

function round2(n) {
  return Math.round(n * 100) / 100;
}

function moneyText(amount, cur) {
  const num = round2(amount).toLocaleString('ru-RU', { maximumFractionDigits: 2 });
  cur = cur || '$';
  return cur === '$' || cur === '€' ? cur + num : `${num} ${cur}`;
}

// Sums per currency printed as "…" + " + " + "…" ("0" when empty).
function sumsText(sums) {
  const parts = Object.keys(sums).filter((k) => sums[k]).map((k) => moneyText(sums[k], k));
  return parts.length ? parts.join(' + ') : '0';
}

function addSum(sums, cur, amount) {
  sums[cur] = round2((sums[cur] || 0) + amount);
}

function saleDate(c) {
  return c.buyDate || (c.created ? dateOf(c.created) : '');
}

function agentName(c) {
  return String(c.agent || '').trim() || 'Без агента';
}

function extrasSum(c) {
  return (Array.isArray(c.extras) ? c.extras : []).reduce((s, e) => s + amountOf(e && e.amount), 0);
}

function marginOf(c) {
  if (sectionOf(c) === 'visa' || statusOf(c) !== 'bought' || !c.basePrice || !c.price) return 0;
  const m = amountOf(c.price) - extrasSum(c) - amountOf(c.basePrice);
  return m > 0 ? round2(m) : 0;
}

function responsibleOf(c) {
  if (statusOf(c) === 'bought') return agentName(c);
  if (String(c.owner || '').trim()) return c.owner.trim();
  if (!c.leadId && c.createdBy) return c.createdBy;
  return 'Без агента';
}

const VISA_STAGES = [
  ['process', 'В процессе'],
  ['docs', 'Подготовка документов'],
  ['review', 'Рассмотрение'],
  ['approved', 'Одобрено'],
  ['refused', 'Отказано'],
];

function visaStageLabel(stage) {
  const row = VISA_STAGES.find((s) => s[0] === stage);
  return row ? row[1] : 'В процессе';
}

function statusLabel(c, status) {
  status = status || statusOf(c);
  if (status === 'bought') return sectionOf(c) === 'visa' ? 'Согласован' : 'Купил тур';
  if (status === 'lost') return 'Отказался';
  return 'Интересуется';
}

// Trip stage of a bought client: {key, label}.
function tripStage(c, today) {
  if (sectionOf(c) === 'visa') {
    const st = VISA_STAGES.some((s) => s[0] === c.vstage) ? c.vstage : 'process';
    return { key: 'v-' + st, label: visaStageLabel(st) };
  }
  if (c.fb === 'yes') return { key: 'ok', label: 'Доволен' };
  if (c.fb === 'no') return { key: 'bad', label: 'Недоволен' };
  if (c.to && c.to < today) {
    const n = daysBetween(c.to, today);
    return { key: 'wait', label: `Вернулся ${n} ${plural(n, 'день', 'дня', 'дней')} назад · нужен отзыв` };
  }
  if (c.from && c.from <= today) {
    return { key: 'trip', label: 'В поездке' + (c.to ? ' до ' + dmy(c.to) : '') };
  }
  if (c.from) {
    const n = daysBetween(today, c.from);
    const label = n === 1 ? 'Вылет завтра' : `Вылет через ${n} ${plural(n, 'день', 'дня', 'дней')}`;
    return { key: 'soon', label };
  }
  return { key: 'soon', label: 'Тур оформлен' };
}

const TAG_RE = /#[\p{L}\p{N}_]+/gu;

function hashtagsOf(c) {
  const seen = new Map();
  for (const key of ['tags', 'wish', 'tour', 'notes']) {
    for (const tag of String(c[key] || '').match(TAG_RE) || []) {
      const low = tag.toLowerCase();
      if (!seen.has(low)) seen.set(low, tag);
    }
  }
  return [...seen.values()];
}

function normTags(text) {
  const out = [];
  const seen = new Set();
  for (let word of String(text || '').split(/[\s,;]+/)) {
    word = word.replace(/^#+/, '');
    if (!/^[\p{L}\p{N}_]+$/u.test(word)) continue;
    const low = word.toLowerCase();
    if (seen.has(low)) continue;
    seen.add(low);
    out.push('#' + word);
  }
  return out.join(' ');
}

// "https://t.me/ivan_99?x" or "@ivan_99" → "ivan_99".
function normNick(text) {
  let s = String(text || '').trim();
  s = s.replace(/^(https?:\/\/)?(www\.)?(t\.me|telegram\.me|telegram\.dog)\//i, '');
  s = s.replace(/^@+/, '');
  return s.split(/[/?#]/)[0].trim();
}

function nickOk(nick) {
  return /^[A-Za-z0-9_]{3,32}$/.test(nick);
}

function digitsOf(text) {
  return String(text || '').replace(/\D/g, '');
}

// Search over name, phone, "@" nick and hashtags: every word of the query must match.
function matchesQuery(c, query) {
  const words = String(query || '').toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return true;
  const tags = hashtagsOf(c).map((t) => t.toLowerCase());
  const hay = [c.name, c.phone, c.tg ? '@' + c.tg : '', c.tags].join('\n').toLowerCase();
  const phoneDigits = digitsOf(c.phone);
  return words.every((w) => {
    if (w.startsWith('#')) return tags.some((t) => t.startsWith(w));
    if (hay.includes(w)) return true;
    return /^\d{3,}$/.test(w) && phoneDigits.includes(w);
  });
}

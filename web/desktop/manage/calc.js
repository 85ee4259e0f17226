// The pocket calculator's arithmetic: key presses change a small state object, evaluation
// with "×"/"÷" before "+"/"−" and the percent rules, and the display format. No page access.
'use strict';

const CALC_MAX_DIGITS = 15;
const CALC_HISTORY_MAX = 20;
const CALC_OPS = ['+', '−', '×', '÷'];

// A fresh calculator: the typed tokens (numbers {n, pct} and operator texts) and the number
// being typed. `done` is set after "=" so that the next digit starts a new calculation.
function calcNew() {
  return { tokens: [], cur: '', pct: false, done: false, last: '' };
}

function calcDigits(text) {
  return text.replace(/[^0-9]/g, '').length;
}

function calcTypeDigits(st, digits) {
  if (st.done) st = calcNew();
  if (st.pct) return st;
  let cur = st.cur;
  for (const d of digits) {
    if (calcDigits(cur) >= CALC_MAX_DIGITS) break;
    cur = cur === '0' ? d : cur + d;
  }
  return { ...st, cur };
}

function calcTypePoint(st) {
  if (st.done) st = calcNew();
  if (st.pct || st.cur.includes('.')) return st;
  return { ...st, cur: (st.cur || '0') + '.' };
}

function calcTypeOp(st, op) {
  const tokens = st.tokens.slice();
  if (st.cur !== '') {
    tokens.push({ n: st.cur, pct: st.pct });
  } else if (tokens.length && CALC_OPS.includes(tokens[tokens.length - 1])) {
    tokens[tokens.length - 1] = op;
    return { ...st, tokens, done: false };
  } else if (!tokens.length) {
    tokens.push({ n: '0', pct: false });
  }
  tokens.push(op);
  return { tokens, cur: '', pct: false, done: false, last: st.last };
}

function calcTypePercent(st) {
  if (st.cur === '' || st.done) return st;
  return { ...st, pct: true };
}

function calcBackspace(st) {
  if (st.done) return calcNew();
  if (st.pct) return { ...st, pct: false };
  if (st.cur !== '') return { ...st, cur: st.cur.slice(0, -1) };
  const tokens = st.tokens.slice();
  const tail = tokens.pop();
  if (tail && typeof tail === 'object') return { ...st, tokens, cur: tail.n, pct: tail.pct };
  if (tail && tokens.length) {
    const num = tokens.pop();
    return { ...st, tokens, cur: num.n, pct: num.pct };
  }
  return { ...st, tokens };
}

// The whole expression as tokens, the number being typed included; a trailing operator dropped.
function calcTokens(st) {
  const tokens = st.tokens.slice();
  if (st.cur !== '') tokens.push({ n: st.cur, pct: st.pct });
  while (tokens.length && !(typeof tokens[tokens.length - 1] === 'object')) tokens.pop();
  return tokens;
}

// Value of a token list: products first, then sums; "a + b%" adds b percent of the running
// result, a percent after "×" or "÷" is the number divided by 100.
function calcEval(tokens) {
  let sum = 0;
  let sign = 1;
  let term = null;
  for (let i = 0; i < tokens.length; i += 2) {
    const num = tokens[i];
    const op = i === 0 ? null : tokens[i - 1];
    const value = Number(num.n);
    if (op === '×' || op === '÷') {
      const v = num.pct ? value / 100 : value;
      term = op === '×' ? term * v : term / v;
      continue;
    }
    if (op === '+' || op === '−') {
      sum += sign * term;
      sign = op === '+' ? 1 : -1;
      term = num.pct ? sum * value / 100 : value;
      continue;
    }
    term = num.pct ? value / 100 : value;
  }
  return term === null ? 0 : sum + sign * term;
}

function calcRound(n) {
  return Number.isFinite(n) ? Number(n.toFixed(8)) : n;
}

// A number as the calculator shows it: spaces between thousands, "," before decimals.
function calcFormat(n) {
  if (!Number.isFinite(n)) return 'Ошибка';
  const r = calcRound(n);
  const neg = r < 0;
  const [int, frac] = Math.abs(r).toFixed(8).replace(/0+$/, '').replace(/\.$/, '').split('.');
  const grouped = int.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return (neg ? '-' : '') + grouped + (frac ? ',' + frac : '');
}

// A typed number shown while typing (keeps a trailing "." or zeros after the point).
function calcShowTyped(text) {
  const [int, frac] = text.split('.');
  const grouped = (int || '0').replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return frac === undefined ? grouped : grouped + ',' + frac;
}

function calcExprText(st) {
  const parts = st.tokens.map((t) => (typeof t === 'object' ? calcShowTyped(t.n) + (t.pct ? '%' : '') : t));
  if (st.cur !== '') parts.push(calcShowTyped(st.cur) + (st.pct ? '%' : ''));
  return parts.join(' ');
}

// "=": the result replaces the expression; `entry` is the history line when an operator was used.
function calcEquals(st) {
  const tokens = calcTokens(st);
  if (!tokens.length) return { state: st, entry: null };
  const value = calcRound(calcEval(tokens));
  const expr = calcExprText({ tokens, cur: '', pct: false });
  const entry = tokens.length > 1 ? expr + ' = ' + calcFormat(value) : null;
  if (!Number.isFinite(value)) return { state: { ...calcNew(), done: true, last: 'Ошибка' }, entry };
  const n = String(value).includes('e') ? value.toFixed(8).replace(/\.?0+$/, '') : String(value);
  return { state: { tokens: [], cur: n, pct: false, done: true, last: calcFormat(value) }, entry };
}

// One key press → { state, entry } (entry: a history line after "=").
function calcPress(st, key) {
  if (/^[0-9]$/.test(key) || key === '00') return { state: calcTypeDigits(st, key), entry: null };
  if (key === '.' || key === ',') return { state: calcTypePoint(st), entry: null };
  if (CALC_OPS.includes(key)) return { state: calcTypeOp(st, key), entry: null };
  if (key === '%') return { state: calcTypePercent(st), entry: null };
  if (key === 'C') return { state: calcNew(), entry: null };
  if (key === '⌫') return { state: calcBackspace(st), entry: null };
  if (key === '=') return calcEquals(st);
  return { state: st, entry: null };
}

// Runs a sequence of keys ("1200 + 10 % =" split on spaces) — used by the keyboard handler.
function calcRun(keys, st = calcNew()) {
  let entry = null;
  for (const k of keys) {
    const r = calcPress(st, k);
    st = r.state;
    if (r.entry) entry = r.entry;
  }
  return { state: st, entry };
}

// What the display shows: the error, the result after "=", or the expression being typed.
function calcDisplay(st) {
  if (st.done) return st.last || calcShowTyped(st.cur);
  const text = calcExprText(st);
  return text || '0';
}

// The history kept in `kr-calc`: newest first, at most 20 lines.
function calcAddHistory(list, entry) {
  if (!entry) return list;
  return [entry].concat(list || []).slice(0, CALC_HISTORY_MAX);
}

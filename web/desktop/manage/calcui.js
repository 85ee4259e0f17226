// The floating calculator panel: keys and keyboard, the history kept in `kr-calc`, sending
// the result into the input field that had the focus last, and the room it keeps free of dialogs.
'use strict';

const calcUi = { el: null, state: null, target: null, history: [] };
const CALC_KEYS = ['C', '⌫', '%', '÷', '7', '8', '9', '×', '4', '5', '6', '−', '1', '2', '3', '+', '00', '0', '.', '='];

// Remember the last text field the user was in (outside the calculator).
document.addEventListener('focusin', (e) => {
  const t = e.target;
  if (calcUi.el && calcUi.el.contains(t)) return;
  if ((t.tagName === 'INPUT' && /^(text|number|search|tel|)$/.test(t.type)) || t.tagName === 'TEXTAREA') calcUi.target = t;
});

function calcLoadHistory() {
  try {
    const list = JSON.parse(localStorage.getItem('kr-calc') || '[]');
    return Array.isArray(list) ? list.slice(0, 20) : [];
  } catch (e) {
    return [];
  }
}

function calcDraw() {
  const el = calcUi.el;
  el.querySelector('.mg-calc-screen').textContent = calcDisplay(calcUi.state);
  el.querySelector('.mg-calc-hist').innerHTML = calcUi.history.map((h) => '<div>' + esc(h) + '</div>').join('');
}

function calcKey(key) {
  const r = calcPress(calcUi.state, key);
  calcUi.state = r.state;
  if (r.entry) {
    calcUi.history = calcAddHistory(calcUi.history, r.entry);
    localStorage.setItem('kr-calc', JSON.stringify(calcUi.history));
  }
  calcDraw();
}

// The result into the last focused field (number fields take a plain number).
function calcSend() {
  const t = calcUi.target;
  if (!t || !t.isConnected) return toast('Сначала нажмите на поле, куда вставить число');
  let st = calcUi.state;
  if (!st.done) st = calcEquals(st).state;
  const n = Number(st.cur || 0);
  if (!Number.isFinite(n)) return;
  t.value = t.type === 'number' ? String(n) : String(n).replace('.', ',');
  t.dispatchEvent(new Event('input', { bubbles: true }));
  t.dispatchEvent(new Event('change', { bubbles: true }));
  t.focus();
}

function calcBuild() {
  const el = document.createElement('div');
  el.className = 'mg-calc';
  el.innerHTML = '<div class="mg-calc-head"><span>' + esc('Калькулятор') + '</span><button type="button" data-k="close" title="Закрыть">×</button></div>' +
    '<div class="mg-calc-hist"></div><div class="mg-calc-screen"></div><div class="mg-calc-keys">' +
    CALC_KEYS.map((k) => '<button type="button" data-k="' + k + '" class="' + (/[0-9.]/.test(k) ? 'd' : k === '=' ? 'eq' : 'op') + '">' + k + '</button>').join('') +
    '</div><button type="button" class="btn small mg-calc-send" data-k="send">' + esc('Вставить в поле') + '</button>';
  el.addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  el.addEventListener('click', (e) => {
    const b = e.target.closest('[data-k]');
    if (!b) return;
    if (b.dataset.k === 'close') {
      el.hidden = true;
      el.dataset.open = '0';
      calcPlace();
    } else if (b.dataset.k === 'send') {
      calcSend();
    } else {
      calcKey(b.dataset.k);
    }
  });
  document.body.appendChild(el);
  // The history grows the panel, a phone turned round changes the window: the room kept for
  // the panel follows.
  new ResizeObserver(calcPlace).observe(el);
  window.addEventListener('resize', calcPlace);
  return el;
}

// Keeps the room of the shown panel free of dialogs (frame.css lays them out around it): beside
// the panel where it stands in a corner, above it where it spans the foot of a phone's screen.
function calcPlace() {
  const root = document.documentElement.style;
  root.removeProperty('--calc-right');
  root.removeProperty('--calc-bottom');
  const el = calcUi.el;
  if (!el || el.hidden) return;
  const r = el.getBoundingClientRect();
  if (r.width > innerWidth / 2) root.setProperty('--calc-bottom', Math.ceil(innerHeight - r.top) + 'px');
  else root.setProperty('--calc-right', Math.ceil(innerWidth - r.left) + 'px');
}

const CALC_KEYBOARD = { '*': '×', '/': '÷', '-': '−', '+': '+', Enter: '=', '=': '=', Backspace: '⌫', Escape: 'C', '%': '%', '.': '.', ',': '.' };

document.addEventListener('keydown', (e) => {
  if (!calcUi.el || calcUi.el.hidden) return;
  const a = document.activeElement;
  if (a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA') && !calcUi.el.contains(a)) return;
  const key = /^[0-9]$/.test(e.key) ? e.key : CALC_KEYBOARD[e.key];
  if (!key) return;
  e.preventDefault();
  calcKey(key);
});

function openCalc() {
  if (!calcUi.el) {
    calcUi.el = calcBuild();
    calcUi.state = calcNew();
    calcUi.history = calcLoadHistory();
  }
  calcUi.el.hidden = !calcUi.el.hidden && calcUi.el.dataset.open === '1';
  calcUi.el.dataset.open = calcUi.el.hidden ? '0' : '1';
  calcDraw();
  calcPlace();
}

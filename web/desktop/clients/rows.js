// The rows of the list, drawn only around the window: the box keeps the height of every row
// (space above and below the drawn ones), so the scroll bar, the wheel and the keys move through
// the whole list, and a scroll draws the rows that come into view. A drawn row stays as long as
// its client record does: a save or a scroll adds and removes rows at the edges, nothing more.

const ROWS_AROUND = 12; // rows drawn above and below the window
const ROW_GUESS = 47; // a row's height until one is measured

const rowsState = {
  box: null,
  list: [],
  today: '',
  height: ROW_GUESS,
  start: 0,
  end: 0,
  drawn: new Map(), // client record → its row
};

// Draws `list` into the rows box `box`; `emptyHtml` stands in for no rows.
function showRows(box, list, today, emptyHtml) {
  const s = rowsState;
  if (s.box !== box || s.today !== today) {
    s.drawn = new Map();
    s.start = 0;
    s.end = 0;
  }
  s.box = box;
  s.list = list;
  s.today = today;
  if (!list.length) {
    s.drawn = new Map();
    s.start = 0;
    s.end = 0;
    box.style.paddingTop = '';
    box.style.paddingBottom = '';
    box.innerHTML = emptyHtml;
    box.removeAttribute('role');
    return;
  }
  box.setAttribute('role', 'list');
  drawWindow(true);
}

// The rows the window needs: [first, last) of the list, from where the box stands on screen.
function rowsInView() {
  const s = rowsState;
  const top = s.box.getBoundingClientRect().top;
  const n = s.list.length;
  const first = Math.min(n, Math.max(0, Math.floor(-top / s.height)));
  const last = Math.min(n, Math.max(first + 1, Math.ceil((innerHeight - top) / s.height)));
  return [first, last];
}

// Draws the rows around the window; `always` after the list changed, otherwise only when the
// window reached the edge of what is drawn.
function drawWindow(always) {
  const s = rowsState;
  for (let round = 0; round < 2; round++) {
    const [first, last] = rowsInView();
    if (!always && round === 0 && first >= s.start && last <= s.end) return;
    s.start = Math.max(0, first - ROWS_AROUND);
    s.end = Math.min(s.list.length, last + ROWS_AROUND);
    placeRows();
    // Rows are as tall as one another; the first drawing measures them and draws again when
    // the guess was off.
    const h = measuredRowHeight();
    if (!h || Math.abs(h - s.height) < 0.5) return;
    s.height = h;
    always = true;
  }
}

function measuredRowHeight() {
  const rows = rowsState.box.querySelectorAll(':scope > .cl-row');
  if (!rows.length) return 0;
  const a = rows[0];
  const b = rows[rows.length - 1];
  return (b.offsetTop + b.offsetHeight - a.offsetTop) / rows.length;
}

// Puts the rows start..end into the box in list order, keeping the rows of records still there
// and making the missing ones in one go.
function placeRows() {
  const s = rowsState;
  const want = s.list.slice(s.start, s.end);
  const keep = new Set(want);
  for (const [c, row] of s.drawn) {
    if (keep.has(c) && row.parentNode === s.box) continue;
    row.remove();
    s.drawn.delete(c);
  }
  for (const el of s.box.querySelectorAll(':scope > :not(.cl-row)')) el.remove();
  const fresh = want.filter((c) => !s.drawn.has(c));
  if (fresh.length) {
    const tpl = document.createElement('template');
    tpl.innerHTML = fresh.map((c) => rowHtml(c, s.today)).join('');
    fresh.forEach((c, i) => s.drawn.set(c, tpl.content.children[i]));
  }
  // A screen reader hears each row's place in the whole list, not in the drawn part.
  const size = String(s.list.length);
  let at = s.box.firstElementChild;
  want.forEach((c, i) => {
    const row = s.drawn.get(c);
    row.setAttribute('aria-posinset', String(s.start + i + 1));
    row.setAttribute('aria-setsize', size);
    if (row === at) at = at.nextElementSibling;
    else s.box.insertBefore(row, at);
  });
  s.box.style.paddingTop = s.start * s.height + 'px';
  s.box.style.paddingBottom = (s.list.length - s.end) * s.height + 'px';
}

function onRowsScroll() {
  const s = rowsState;
  if (!s.box || !s.box.isConnected || !s.list.length) return;
  drawWindow(false);
}

// Enter or Space opens the focused row's card; the arrows move between rows, the window
// following.
function onRowKey(e, open) {
  const row = e.target.closest && e.target.closest('.cl-row');
  if (!row || e.target !== row || e.altKey || e.ctrlKey || e.metaKey) return;
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    open(row);
    return;
  }
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  const next = e.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
  if (!next || !next.classList.contains('cl-row')) return;
  e.preventDefault();
  next.focus();
}

function watchRowsScroll() {
  document.addEventListener('scroll', onRowsScroll, { capture: true, passive: true });
  window.addEventListener('resize', onRowsScroll, { passive: true });
}

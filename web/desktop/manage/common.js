// Small page helpers of the management screens: a view root with one delegated click
// handler, downloads, month arrows, figure cards, tables and the two SVG charts.
'use strict';

// A fresh element inside the view's main area; its `data-act` clicks go to `acts`.
function mgRoot(main, cls, acts) {
  const root = document.createElement('div');
  root.className = 'mg ' + (cls || '');
  main.appendChild(root);
  if (acts) {
    root.addEventListener('click', (e) => {
      const b = e.target.closest('[data-act]');
      if (!b || !root.contains(b) || !acts[b.dataset.act]) return;
      e.preventDefault();
      acts[b.dataset.act](b, e);
    });
  }
  return root;
}

// Tools beside the view title (buttons with data-act go to `acts`).
function mgTools(html, acts) {
  const box = document.getElementById('view-tools');
  if (!box) return;
  box.innerHTML = html;
  box.onclick = (e) => {
    const b = e.target.closest('[data-act]');
    if (b && acts[b.dataset.act]) acts[b.dataset.act](b, e);
  };
}

function mgButton(act, text, cls, extra) {
  return '<button type="button" class="btn ' + (cls || '') + '" data-act="' + act + '"' + (extra || '') + '>' +
    esc(text) + '</button>';
}

function mgDownload(name, text, type) {
  const blob = new Blob([text], { type: type || 'text/csv;charset=utf-8' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 5000);
}

// The same table as an .xlsx workbook, made by the server: `types` gives each column's kind
// ("text", "number", "date"); number cells may be texts like "1200,5", date cells dd.mm.yyyy.
async function mgDownloadXlsx(name, sheetName, rows, types) {
  const [header, ...body] = rows;
  const columns = header.map((title, i) => ({ title, type: types[i] || 'text' }));
  const cells = body.map((r) => r.map((v, i) => types[i] === 'date' ? isoOfDmy(v) : v));
  try {
    const blob = await apiFile('/api/export/xlsx', { name, sheets: [{ name: sheetName, columns, rows: cells }] });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name + '.xlsx';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 5000);
    toast('Файл Excel сохранён в «Загрузки»');
  } catch (e) {
    toast(e.message);
  }
}

function mgMonthNow() {
  return todayStr().slice(0, 7);
}

function mgMonthNav(month) {
  return '<div class="mg-month">' + mgButton('prev', '‹', 'small', ' title="Предыдущий месяц"') +
    '<span class="mg-month-name">' + esc(monthTitle(month)) + '</span>' +
    mgButton('next', '›', 'small', ' title="Следующий месяц"') + '</div>';
}

// A row of figure cards: [label, value, note?, tone?].
function mgFigures(items) {
  return '<div class="mg-figs">' + items.map(([label, value, note, tone]) =>
    '<div class="mg-fig ' + (tone || '') + '"><div class="mg-fig-label">' + esc(label) + '</div>' +
    '<div class="mg-fig-value">' + esc(value) + '</div>' +
    (note ? '<div class="mg-fig-note">' + esc(note) + '</div>' : '') + '</div>').join('') + '</div>';
}

function mgCard(title, inner, cls) {
  return '<section class="mg-card ' + (cls || '') + '">' + (title ? '<h3>' + esc(title) + '</h3>' : '') +
    inner + '</section>';
}

// A table: head cells are texts, body cells are HTML already escaped.
function mgTable(head, rows, cls) {
  return '<div class="mg-table-wrap"><table class="mg-table ' + (cls || '') + '"><thead><tr>' +
    head.map((h) => '<th>' + esc(h) + '</th>').join('') + '</tr></thead><tbody>' +
    rows.map((r) => '<tr>' + r.map((c) => '<td>' + c + '</td>').join('') + '</tr>').join('') +
    '</tbody></table></div>';
}

function mgEmpty(text) {
  return '<div class="mg-empty">' + esc(text) + '</div>';
}

// A horizontal bar relative to the largest value.
function mgBar(value, max) {
  const pct = max > 0 ? Math.max(2, Math.round((value / max) * 100)) : 0;
  return '<span class="mg-bar"><span style="width:' + pct + '%"></span></span>';
}

// The daily income chart: one column per day, the amount in the main currency.
function mgDailyChart(days, cur) {
  const w = 720;
  const h = 180;
  const pad = 24;
  const max = Math.max(1, ...days.map((d) => Math.abs(d.amount)));
  const step = (w - pad * 2) / days.length;
  const zero = h - pad;
  let bars = '';
  for (const d of days) {
    const bh = Math.round((Math.abs(d.amount) / max) * (h - pad * 2));
    const x = pad + (d.day - 1) * step + 1;
    const cls = d.amount < 0 ? 'neg' : 'pos';
    bars += '<rect class="' + cls + '" x="' + x.toFixed(1) + '" y="' + (zero - bh) + '" width="' +
      Math.max(1, step - 2).toFixed(1) + '" height="' + bh + '" rx="2"><title>' + d.day + ': ' +
      esc(moneyText(d.amount, cur)) + '</title></rect>';
    if (d.day === 1 || d.day % 5 === 0) {
      bars += '<text x="' + (x + step / 2).toFixed(1) + '" y="' + (h - 6) + '">' + d.day + '</text>';
    }
  }
  return '<svg class="mg-chart" viewBox="0 0 ' + w + ' ' + h + '" role="img">' +
    '<line x1="' + pad + '" x2="' + (w - pad) + '" y1="' + zero + '" y2="' + zero + '"/>' +
    '<text class="mg-chart-max" x="' + pad + '" y="14">' + esc(moneyText(max, cur)) + '</text>' + bars + '</svg>';
}

// The KPI ring: n of the plan.
function mgRing(n, plan) {
  const r = 42;
  const len = 2 * Math.PI * r;
  const part = Math.min(1, plan > 0 ? n / plan : 0);
  return '<svg class="mg-ring" viewBox="0 0 100 100"><circle cx="50" cy="50" r="' + r + '" class="bg"/>' +
    '<circle cx="50" cy="50" r="' + r + '" class="fg" stroke-dasharray="' + (len * part).toFixed(1) + ' ' +
    len.toFixed(1) + '" transform="rotate(-90 50 50)"/><text x="50" y="48">' + n + '</text>' +
    '<text class="small" x="50" y="66">' + esc('из') + ' ' + plan + '</text></svg>';
}

// Staff names for a select (head: everybody of the staff list).
function mgStaffOptions(selected, withAll) {
  const names = (USERS || []).map((u) => u.name);
  return (withAll ? '<option value="">' + esc(withAll) + '</option>' : '') +
    names.map((n) => '<option' + (n === selected ? ' selected' : '') + '>' + esc(n) + '</option>').join('');
}

function mgFileUrl(id, name, download) {
  return '/api/files/' + encodeURIComponent(id) + '?t=' + encodeURIComponent(localStorage.getItem('kr-token') || '') +
    (name ? '&n=' + encodeURIComponent(name) : '') + (download ? '&dl=1' : '');
}

// Uploads one file through the file API; resolves to its stored id.
async function mgUpload(file) {
  const headers = { 'X-Token': localStorage.getItem('kr-token') || '', 'X-Name': encodeURIComponent(file.name || 'file') };
  if (typeof info === 'object' && info && info.mode === 'web') headers['X-KR-Web'] = '1';
  const res = await fetch('/api/files', { method: 'POST', headers, body: file });
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(data.error || 'Ошибка');
  return data;
}

async function mgCopy(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    const t = document.createElement('textarea');
    t.value = text;
    document.body.appendChild(t);
    t.select();
    document.execCommand('copy');
    t.remove();
  }
  toast('Скопировано');
}

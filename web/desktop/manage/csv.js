// Files for spreadsheets: the month report, the whole client list and an author tour's
// participants. Byte-order mark first (Cyrillic opens intact), ";" between values, every value
// in double quotes, CRLF after every line. A value a spreadsheet would run as a formula gets a
// leading "'" (the same rule as the server's writeCsv). No page access.
'use strict';

// "=…", "+…", "-…", "@…", a leading tab or CR: a formula to a spreadsheet, unless the value is a
// phone number or a plain number (a decimal comma included: csvNum writes "-1200,5").
function csvNeedsGuard(text) {
  return /^[=+\-@\t\r]/.test(text) && !(/^[0-9 +\-().,]*$/.test(text) && /[0-9]/.test(text));
}

function csvCell(value) {
  let text = String(value === null || value === undefined ? '' : value);
  if (csvNeedsGuard(text)) text = "'" + text;
  return '"' + text.replace(/"/g, '""') + '"';
}

function csvText(rows) {
  return '\uFEFF' + rows.map((r) => r.map(csvCell).join(';') + '\r\n').join('');
}

// An amount as a spreadsheet reads it in a Russian locale: "1200,5"; empty for nothing.
function csvNum(n) {
  if (n === '' || n === null || n === undefined) return '';
  return String(round2(Number(n) || 0)).replace('.', ',');
}

// "12.03.2027" -> "2027-03-12" for a date cell of a workbook; anything else as it is.
function isoOfDmy(text) {
  const m = /^(\d{2})\.(\d{2})\.(\d{4})$/.exec(String(text || ''));
  return m ? m[3] + '-' + m[2] + '-' + m[1] : text;
}

function fbLabel(c) {
  return c.fb === 'yes' ? 'Доволен' : c.fb === 'no' ? 'Недоволен' : '';
}

function reportFileName(month, agent) {
  return 'Kalmorin-отчёт-' + month + (agent ? '-' + agent : '') + '.csv'; // i18n-skip
}

// The kinds of the report's and the client list's columns for a workbook.
const REPORT_TYPES = ['date', 'text', 'text', 'text', 'text', 'text', 'text', 'date', 'date', 'number',
  'number', 'number', 'number', 'number'];
const CLIENT_TYPES = ['text', 'text', 'text', 'text', 'text', 'text', 'text', 'date', 'date', 'text', 'text',
  'date', 'text', 'number', 'number', 'number', 'number', 'number', 'text', 'date', 'date'];

function reportHeader(share) {
  return ['Дата продажи', 'Агент', 'Клиент', 'Телефон', 'Telegram', 'Откуда', 'Тур', 'Вылет',
    'Возвращение', 'Цена по прайсу', 'Продали за', 'Сверх прайса', 'Агенту ' + share + '%', 'Комиссия',
    'Валюта', 'Оценка', 'Отзыв', 'Хештеги'];
}

function reportSaleRow(c, share) {
  const m = overMargin(c);
  return [dmy(saleDate(c)), agentName(c), c.name || '', c.phone || '', c.tg ? '@' + c.tg : '',
    sourceLabel(c.source), c.tour || '', dmy(c.from || ''), dmy(c.to || ''),
    String(c.basePrice || '').trim() ? csvNum(moneyAmount(c.basePrice)) : '', csvNum(moneyAmount(c.price)),
    m ? csvNum(m) : '', m ? csvNum(marginBonus(m, share)) : '', csvNum(saleCommission(c)), currencyOf(c),
    fbLabel(c), c.fbText || '', clientTags(c).join(' ')];
}

// The month report: sales oldest first, the totals row, then one row per agent.
function reportCsvRows(sales, share, plan) {
  const sorted = sales.slice().sort((a, b) => saleDate(a).localeCompare(saleDate(b)) ||
    (a.created || 0) - (b.created || 0));
  const f = reportFigures(sales, share);
  const rows = [reportHeader(share)];
  for (const c of sorted) rows.push(reportSaleRow(c, share));
  rows.push([]);
  rows.push(['ИТОГО', String(f.count), '', '', '', '', '', '', '', '', curText(f.total), curText(f.margin),
    curText(f.bonus), curText(f.commission)]);
  rows.push([]);
  rows.push(['По агентам']);
  for (const a of agentRanking(sales, share)) {
    rows.push([a.name, String(a.count), curText(a.total), 'комиссия: ' + curText(a.commission),
      'сверх прайса: ' + curText(a.margin), 'бонус ' + share + '%: ' + curText(a.bonus),
      a.count >= plan ? 'KPI выполнен' : 'до KPI: ' + (plan - a.count)]);
  }
  return rows;
}

function clientsFileName(today) {
  return 'Kalmorin-клиенты-' + today + '.csv'; // i18n-skip
}

// One row per client of the whole list.
function clientsCsvRows(list, share) {
  const rows = [['Имя', 'Телефон', 'Telegram', 'Откуда', 'Реклама', 'Что хотел', 'Хештеги', 'Дата звонка',
    'Перезвонить', 'Статус', 'Тур', 'Дата продажи', 'Агент', 'Цена по прайсу', 'Продали за', 'Сверх прайса',
    'Агенту ' + share + '%', 'Комиссия', 'Валюта', 'Вылет', 'Возвращение', 'Оценка', 'Отзыв', 'Добавил',
    'Заметки']];
  for (const c of list) {
    const bought = statusOf(c) === 'bought';
    const m = overMargin(c);
    const ad = [c.campaign, c.adName].map((v) => String(v || '').trim()).filter(Boolean).join(' / ');
    rows.push([c.name || '', c.phone || '', c.tg ? '@' + c.tg : '', sourceLabel(c.source), ad, c.wish || '',
      clientTags(c).join(' '), dmy(c.called || ''), dmy(c.remind || ''),
      (sectionOf(c) === 'visa' ? 'Виза · ' : '') + statusLabel(c), c.tour || '',
      bought ? dmy(saleDate(c)) : '', bought ? agentName(c) : String(c.agent || '').trim(),
      String(c.basePrice || '').trim() ? csvNum(moneyAmount(c.basePrice)) : '',
      String(c.price || '').trim() ? csvNum(moneyAmount(c.price)) : '', m ? csvNum(m) : '',
      m ? csvNum(marginBonus(m, share)) : '', String(c.commission || '').trim() ? csvNum(saleCommission(c)) : '',
      String(c.price || '').trim() ? currencyOf(c) : '', dmy(c.from || ''), dmy(c.to || ''), fbLabel(c),
      c.fbText || '', c.createdBy || '', c.notes || '']);
  }
  return rows;
}

function groupFileName(g) {
  return 'Авторский тур - ' + g.title + '.csv'; // i18n-skip
}

// An author tour's participants with their payments and a totals row.
function groupCsvRows(g, today) {
  const cur = g.currency || '$';
  const rows = [['№', 'Участник', 'Телефон', 'Дата рождения', 'Паспорт', 'Паспорт до', 'Размещение',
    'К оплате (' + cur + ')', 'Оплачено', 'Осталось', 'Статус', 'Оплаты', 'Заметки']];
  (g.members || []).forEach((m, i) => {
    const pays = (m.payments || []).map((p) => [dmy(p.date || ''), csvNum(p.amount), p.method || '']
      .filter(Boolean).join(' ')).join('; ');
    rows.push([String(i + 1), m.name || '', m.phone || '', dmy(m.birth || ''), m.passport || '',
      dmy(m.passExp || ''), m.room || '', csvNum(Number(m.price) || 0), csvNum(memberPaid(m)),
      csvNum(memberLeft(m)), m.cancel ? 'Отказался' : 'Едет', pays, m.notes || '']);
  });
  const f = groupFigures(g, today);
  rows.push(['ИТОГО', String(f.going), '', '', '', '', '', csvNum(f.due), csvNum(f.paid), csvNum(f.left), '', '', '']);
  return rows;
}

// The month report ("Отчёт за месяц", for agents "Мои продажи") with its three tabs and the
// export, and the KPI panel that the bought list of tours shows above itself.
'use strict';

const reportState = { month: '', tab: 'tour', agent: '' };

function reportUser() {
  return isHead() ? null : me;
}

// The KPI panel for the bought list of tours (agent: own progress; head: the board).
function kpiPanelHtml(section) {
  if (section && section !== 'tour') return '';
  const today = todayStr();
  const tours = monthSales(ALL, today.slice(0, 7), 'tour', null);
  return isHead() ? kpiHeadHtml(tours, today) : kpiAgentHtml(tours, today);
}

function kpiAgentHtml(tours, today) {
  const k = kpiForAgent(tours, me, kpi, share, today);
  let planes = '';
  for (let i = 0; i < k.planes; i++) planes += '<span class="' + (i < k.count ? 'on' : '') + '">✈</span>';
  return '<section class="mg-kpi">' + mgRing(k.count, kpi) + '<div class="mg-kpi-main"><h3>' + esc(k.heading) +
    '</h3>' + (planes ? '<div class="mg-planes">' + planes + '</div>' : '') + mgFigures([
    ['Мои продажи', curText(k.total)],
    ['Мой бонус: ' + share + '% сверх прайса', curText(k.bonus)],
    ['Довольны', k.satisfied === null ? '—' : k.satisfied + '%'],
    ['Нужен отзыв', String(k.needFeedback), '', k.needFeedback ? 'warn' : ''],
  ]) + '</div></section>';
}

function kpiHeadHtml(tours, today) {
  const board = kpiBoard(tours, USERS, kpi);
  const f = reportFigures(tours, share);
  const sat = satisfaction(tours);
  const fbNeed = tours.filter((c) => needsFeedback(c, today)).length;
  const rows = board.map((r) => '<div class="mg-board-row"><span class="mg-board-name">' + esc(r.name) +
    '</span><span class="mg-board-n">' + r.count + '</span>' + mgBar(r.count, Math.max(kpi, board[0].count)) +
    '<span class="mg-board-state ' + (r.done ? 'ok' : '') + '">' + (r.done
      ? esc('✓ KPI выполнен') + (r.excess ? ' +' + r.excess : '')
      : esc('ещё') + ' ' + r.missing) + '</span></div>').join('');
  return '<section class="mg-kpi head">' + mgFigures([
    ['KPI выполнили', board.filter((r) => r.done).length + ' / ' + board.length, 'План: ' + kpi],
    ['Продажи месяца', curText(f.total), String(f.count)],
    ['Комиссия', curText(f.commission)],
    ['Довольны', sat === null ? '—' : sat + '%'],
    ['Нужен отзыв', String(fbNeed), '', fbNeed ? 'warn' : ''],
  ]) + (rows ? '<div class="mg-board">' + rows + '</div>' : '') + '</section>';
}

function reportSales() {
  let sales = monthSales(ALL, reportState.month, reportState.tab, reportUser());
  if (isHead() && reportState.agent) sales = sales.filter((c) => agentName(c) === reportState.agent);
  return sales;
}

function reportTabs() {
  const tabs = [['tour', 'Туры'], ['visa', 'Визы']];
  if (BIZ !== 'visa') tabs.push(['groups', 'Авторские туры']);
  return '<div class="mg-tabs">' + tabs.map(([k, t]) => '<button type="button" class="mg-tab' +
    (reportState.tab === k ? ' on' : '') + '" data-act="tab" data-tab="' + k + '">' + esc(t) + '</button>').join('') +
    '</div>';
}

function reportAgentSelect() {
  if (!isHead() || reportState.tab === 'groups') return '';
  const names = new Set((USERS || []).map((u) => u.name));
  for (const c of monthSales(ALL, reportState.month, reportState.tab, null)) names.add(agentName(c));
  return '<select class="mg-select" data-act-change="agent"><option value="">' + esc('Все агенты') + '</option>' +
    Array.from(names).sort((a, b) => a.localeCompare(b, 'ru')).map((n) => '<option' +
      (n === reportState.agent ? ' selected' : '') + '>' + esc(n) + '</option>').join('') + '</select>';
}

function reportFiguresHtml(sales, visa) {
  const f = reportFigures(sales, share);
  const last = isHead()
    ? ['Лучший агент', f.best ? f.best.name : '—', f.best ? f.best.count + ' ' + plural(f.best.count, ['продажа', 'продажи', 'продаж']) : '']
    : ['Покупателей', String(f.buyers)];
  let html = mgFigures([
    ['Продаж', String(f.count)],
    ['Сумма продаж', curText(f.total)],
    [visa ? 'Прибыль' : 'Комиссия', visa ? curSigned(f.commission) : curText(f.commission)],
    last,
  ]);
  if (!visa) {
    html += mgCard('Сверх прайса', mgFigures([
      ['Сверх прайса всего', curText(f.margin)],
      [isHead() ? 'Агентам (' + share + '%)' : 'Мой бонус (' + share + '%)', curText(f.bonus)],
      ['Остаётся агентству (' + (100 - share) + '%)', curText(f.agency)],
    ]), 'mg-over');
  }
  return html;
}

function reportAgentsHtml(sales) {
  const ranking = agentRanking(sales, share);
  if (!ranking.length) return '';
  const max = ranking[0].count;
  const rows = ranking.map((a, i) => '<div class="mg-rank-row"><span class="mg-rank-place">' +
    (medalOf(i, ranking.length) || i + 1) + '</span><div class="mg-rank-main"><div class="mg-rank-name">' +
    esc(a.name) + ' · ' + a.count + ' ' + esc(plural(a.count, ['продажа', 'продажи', 'продаж'])) + '</div>' +
    '<div class="mg-rank-line">' + esc('Сумма: ' + curText(a.total)) + ' · ' + esc('Комиссия: ' + curSigned(a.commission)) +
    (curIsEmpty(a.margin) ? '' : ' · ' + esc('Сверх прайса: ' + curText(a.margin))) + '</div>' +
    mgBar(a.count, max) + '</div></div>').join('');
  return mgCard('Агенты', rows, 'mg-rank');
}

function reportSalesHtml(sales, visa) {
  if (!sales.length) return mgCard('Продажи', mgEmpty('В этом месяце продаж нет'));
  const rows = salesNewestFirst(sales).map((c) => [
    esc(dmy(saleDate(c))),
    '<a href="#" data-act="client" data-id="' + esc(c.id) + '">' + esc(c.name || '') + '</a>',
    esc(agentName(c)), esc(c.tour || ''), esc(moneyText(moneyAmount(c.price), currencyOf(c))),
    esc(moneyText(saleCommission(c), currencyOf(c))),
    visa ? '' : esc(overMargin(c) ? moneyText(overMargin(c), currencyOf(c)) : '—'),
  ]);
  return mgCard('Продажи', mgTable(['Дата', 'Клиент', 'Агент', visa ? 'Виза' : 'Тур', 'Цена',
    visa ? 'Прибыль' : 'Комиссия', visa ? '' : 'Сверх прайса'], rows));
}

function reportSourcesHtml(sales) {
  const list = sourceRows(ALL, sales, reportState.month, reportState.tab, reportUser());
  if (!list.length) return '';
  const rows = list.map((s) => [esc(s.source) + (s.sub ? ' <span class="mg-dim">· ' + esc(s.sub) + '</span>' : ''),
    String(s.created), String(s.sales), esc(curText(s.total)), s.conv === null ? '—' : s.conv + '%']);
  return mgCard('Источники клиентов', mgTable(['Источник', 'Новых', 'Продаж', 'Сумма', 'Конверсия'], rows));
}

function reportGroupsHtml() {
  const today = todayStr();
  const rep = groupReport(GROUPS, today);
  const t = rep.totals;
  let html = mgFigures([
    ['Участников', String(t.members)], ['К оплате', curText(t.due)], ['Оплачено', curText(t.paid)],
    ['Осталось', curText(t.left), '', curIsEmpty(t.left) ? '' : 'warn'], ['Прибыль', curSigned(t.profit)],
  ]);
  const rows = rep.groups.map((g) => {
    const f = groupFigures(g, today);
    const cur = g.currency || '$';
    return ['<a href="#" data-act="group" data-id="' + esc(g.id) + '">' + esc(g.title) + '</a>',
      esc(dmy(g.from || '')), esc(GROUP_STATUS[g.status] || ''), String(f.going), esc(moneyText(f.due, cur)),
      esc(moneyText(f.paid, cur)), esc(moneyText(f.left, cur)), f.profit === null ? '—' : esc(moneyText(f.profit, cur))];
  });
  html += mgCard('Авторские туры', rows.length ? mgTable(['Тур', 'Вылет', 'Статус', 'Участников', 'К оплате',
    'Оплачено', 'Осталось', 'Прибыль'], rows) : mgEmpty('Авторских туров пока нет'));
  const debt = rep.debtors.map((d) => [esc(d.member.name), esc(d.group.title), esc(dmy(d.group.from || '')),
    esc(d.member.phone || ''), '<b>' + esc(moneyText(d.left, d.cur)) + '</b>']);
  html += mgCard('Должники', debt.length ? mgTable(['Участник', 'Тур', 'Вылет', 'Телефон', 'Должен'], debt)
    : mgEmpty('Все участники оплатили'));
  return html;
}

function reportBody() {
  if (reportState.tab === 'groups') return reportGroupsHtml();
  const visa = reportState.tab === 'visa';
  const sales = reportSales();
  return reportFiguresHtml(sales, visa) + reportAgentsHtml(sales) + reportSalesHtml(sales, visa) +
    reportSourcesHtml(sales);
}

function reportExport() {
  const sales = reportSales();
  const agent = isHead() ? reportState.agent : me.name;
  const rows = reportCsvRows(sales, share, kpi);
  mgDownload(reportFileName(reportState.month, agent), csvText(rows));
  toast('Файл для Excel сохранён в «Загрузки»');
}

// The report's sales as a workbook: the same rows as the CSV file, sums as numbers.
function reportExportXlsx() {
  const agent = isHead() ? reportState.agent : me.name;
  const rows = reportCsvRows(reportSales(), share, kpi);
  const name = reportFileName(reportState.month, agent).replace(/\.csv$/, '');
  mgDownloadXlsx(name, 'Отчёт', rows, REPORT_TYPES); // i18n-skip: the sheet's name, like its Russian headers
}

function reportRender(main) {
  if (!reportState.month) reportState.month = mgMonthNow();
  if (BIZ === 'visa' && reportState.tab === 'tour') reportState.tab = 'visa';
  const acts = {
    prev: () => { reportState.month = shiftMonth(reportState.month, -1); reportRender(mgClear(main)); },
    next: () => { reportState.month = shiftMonth(reportState.month, 1); reportRender(mgClear(main)); },
    tab: (b) => { reportState.tab = b.dataset.tab; reportRender(mgClear(main)); },
    export: reportExport,
    xlsx: reportExportXlsx,
    client: (b) => mgOpenClient(b.dataset.id),
    group: (b) => openGroupCard(b.dataset.id),
  };
  const root = mgRoot(main, 'mg-report', acts);
  const exportBtn = reportState.tab === 'groups' ? ''
    : mgButton('export', 'Выгрузить в Excel', 'small') + mgButton('xlsx', 'Excel (.xlsx)', 'small');
  root.innerHTML = '<div class="mg-bar-top">' + mgMonthNav(reportState.month) + reportTabs() +
    reportAgentSelect() + exportBtn + '</div>' + '<div class="mg-body">' + reportBody() + '</div>';
  const sel = root.querySelector('[data-act-change="agent"]');
  if (sel) sel.addEventListener('change', () => { reportState.agent = sel.value; reportRender(mgClear(main)); });
}

function mgClear(main) {
  main.innerHTML = '';
  return main;
}

// Opens the card of a client of ALL through the client workspace (report rows, journal).
function mgOpenClient(id) {
  const c = ALL.find((x) => x.id === id);
  if (!c) return toast('Карточка уже удалена');
  openCard(c);
}

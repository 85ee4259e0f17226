// Salaries and income ("Зарплаты и доход", head only): per person KPI pay, margin bonus, salary
// and attendance fines; the firm's income and net; the daily chart and today's line.
'use strict';

const finState = { month: '', att: null, attMonth: '', loading: false };

async function finLoadAtt(main) {
  if (finState.loading) return;
  finState.loading = true;
  const month = finState.month;
  try {
    const r = await api('GET', '/api/att?month=' + month);
    finState.att = r.users || [];
  } catch (e) {
    finState.att = [];
    toast('Не загрузил штрафы табеля: ' + e.message);
  } finally {
    finState.loading = false;
    finState.attMonth = month;
  }
  if (currentView() === 'fin') finRender(mgClear(main));
}

function finSalaryCell(r) {
  if (!r.salary) return '—';
  return esc(moneyText(r.salary, r.salaryCur)) + (r.id ? ' ' + mgButton('salary', '✎', 'tiny', ' title="' + esc('Изменить оклад') +
    '" data-id="' + esc(r.id) + '"') : '');
}

function finRowsHtml(rows) {
  const body = rows.map((r) => [
    '<b>' + esc(r.name) + '</b>', String(r.tours), esc(curText(r.kpi)), esc(curText(r.bonus)),
    r.salary ? finSalaryCell(r) : (r.id ? mgButton('salary', 'Указать оклад', 'tiny', ' data-id="' + esc(r.id) + '"') : '—'),
    curIsEmpty(r.fines) ? '—' : '<span class="mg-neg">− ' + esc(curText(r.fines)) + '</span>',
    '<b class="' + (Object.values(r.total).some((v) => v < 0) ? 'mg-neg' : '') + '">' + esc(curSigned(r.total)) + '</b>',
  ]);
  return mgTable(['Сотрудник', 'Туров', 'KPI (' + kpiPct + '%)', 'Бонус (' + share + '%)', 'Оклад', 'Штрафы', 'Итого'],
    body, 'mg-fin');
}

function finBody() {
  const data = finMonthData(ALL, GROUPS, finState.month);
  const rows = salaryRows(data, USERS, finState.att, share, kpiPct);
  const money = firmIncome(data, rows);
  const cur = curMain(money.income);
  const today = todayStr();
  let html = mgFigures([
    ['Доход фирмы', curSigned(money.income), 'комиссия, сверх прайса, визы и авторские туры'],
    ['Зарплаты', curSigned(rows.reduce((t, r) => curMerge(t, r.total), {}))],
    ['Чистыми', curSigned(money.net), '', Object.values(money.net).some((v) => v < 0) ? 'bad' : 'good'],
  ]);
  if (finState.month === today.slice(0, 7)) {
    const t = todayFigures(data, today);
    html += '<div class="mg-today">' + esc('Сегодня:') + ' ' + t.count + ' ' +
      esc(plural(t.count, ['продажа', 'продажи', 'продаж'])) + ' · ' + esc(curText(t.income)) + '</div>';
  }
  html += mgCard('Зарплаты', finRowsHtml(rows) + '<p class="mg-note">' + esc('Итого = KPI + бонус сверх прайса + оклад − штрафы табеля') + '</p>');
  html += mgCard('Из чего доход', mgTable(['Статья', 'Сумма'], [
    [esc('Комиссия туров'), esc(curText(money.commission))],
    [esc('Сверх прайса'), esc(curText(money.margin))],
    [esc('Прибыль виз'), esc(curSigned(money.visas))],
    [esc('Авторские туры'), esc(curSigned(money.groups))],
  ]));
  html += mgCard('Доход по дням (' + cur + ')', mgDailyChart(dailyIncome(data, finState.month, cur), cur));
  return html;
}

function finEditSalary(id) {
  const u = (USERS || []).find((x) => x.id === id);
  if (!u) return;
  const curs = ['$', '€', 'сум', '₽'];
  const body = '<label class="mg-field">' + esc('Оклад в месяц') + '<input type="number" min="0" step="any" name="salary" value="' +
    esc(String(u.salary || '')) + '"></label><label class="mg-field">' + esc('Валюта') + '<select name="cur">' +
    curs.map((c) => '<option' + (c === (u.salaryCur || '$') ? ' selected' : '') + '>' + esc(c) + '</option>').join('') +
    '</select></label>';
  const d = openDialog({ title: 'Оклад: ' + u.name, body, buttons: [{ text: 'Отмена' }, { text: 'Сохранить', primary: true,
    onClick: async () => {
      const field = d.el.querySelector('[name=salary]');
      const salary = Number(field.value) || 0;
      if (salary < 0 || salary > 1e10) {
        showFieldError(field, 'Неверная сумма оклада');
        return false;
      }
      try {
        const r = await api('POST', '/api/users/' + id + '/salary', { salary, cur: d.el.querySelector('[name=cur]').value });
        Object.assign(u, r);
        toast('Оклад сохранён');
        if (currentView() === 'fin') finRender(mgClear(document.getElementById('main')));
        return true;
      } catch (e) {
        toast(e.message);
        return false;
      }
    } }] });
}

function finRender(main) {
  if (!finState.month) finState.month = mgMonthNow();
  const acts = {
    prev: () => { finState.month = shiftMonth(finState.month, -1); finRender(mgClear(main)); },
    next: () => { finState.month = shiftMonth(finState.month, 1); finRender(mgClear(main)); },
    salary: (b) => finEditSalary(b.dataset.id),
  };
  const root = mgRoot(main, 'mg-finance', acts);
  root.innerHTML = '<div class="mg-bar-top">' + mgMonthNav(finState.month) + '</div><div class="mg-body">' +
    (finState.attMonth === finState.month ? finBody() : mgEmpty('Загружаю…')) + '</div>';
  if (finState.attMonth !== finState.month) finLoadAtt(main);
}

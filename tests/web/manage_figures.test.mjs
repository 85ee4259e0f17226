// The arithmetic of the report, salaries, author tours and exports, loaded from the page
// sources (with the shared client rules) into a vm: a small agency month as the fixture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScripts } from './lib/page_scripts.mjs';

const f = loadPageScripts(['shared/rules.js', 'desktop/manage/figures.js', 'desktop/manage/csv.js']);
const NB = '\u00a0';
const at = (date) => Date.parse(date + 'T06:00:00Z');
const plain = (v) => JSON.parse(JSON.stringify(v));
// Values made inside the vm have other prototypes: compare their JSON form.
const same = (actual, expected, msg) => assert.deepEqual(plain(actual), expected, msg);

// March 2025: Анна sold two tours (one with a margin, one in сум), Борис a tour and a visa
// at a loss; one sale is from February; two March leads did not buy.
const clients = [
  { id: 'a', name: 'Ольга', phone: '+998 90 111 22 33', status: 'bought', agent: 'Анна', buyDate: '2025-03-05',
    price: '1300', basePrice: '1000', extras: [{ name: 'Виза', amount: '100' }], commission: '100',
    currency: '$', fb: 'yes', source: 'Instagram', campaign: 'Весна', created: at('2025-03-01') },
  { id: 'b', name: 'Бахтиёр', phone: '+998 90 222', status: 'bought', agent: 'Анна', buyDate: '2025-03-10',
    price: '5 000 000 сум', commission: '500 000', created: at('2025-02-15') },
  { id: 'c', name: 'Сергей', status: 'bought', agent: 'Борис', buyDate: '2025-03-12', price: '800',
    basePrice: '700', commission: '70', currency: '$', fb: 'no', source: 'Звонок', created: at('2025-03-11') },
  { id: 'd', name: 'Виза Нодира', kind: 'visa', status: 'bought', agent: 'Борис', buyDate: '2025-03-12',
    price: '300', basePrice: '350', commission: '-50', currency: '$', created: at('2025-03-02') },
  { id: 'e', name: 'Февраль', status: 'bought', agent: 'Анна', buyDate: '2025-02-20', price: '900',
    commission: '90', created: at('2025-02-01') },
  { id: 'f', name: 'Лид', status: 'new', source: 'Instagram', campaign: 'Весна', created: at('2025-03-15') },
  { id: 'g', name: 'Отказ', status: 'lost', created: at('2025-03-16') },
];
const users = [
  { id: 'h', name: 'Директор', role: 'admin' },
  { id: 'an', name: 'Анна', role: 'agent', salary: 300, salaryCur: '$' },
  { id: 'bo', name: 'Борис', role: 'agent', salary: 200, salaryCur: '$' },
  { id: 've', name: 'Вера', role: 'agent', salary: 100, salaryCur: '$' },
];
const head = { name: 'Директор', role: 'admin' };
const group = {
  id: 'g1', title: 'Грузия', from: '2025-03-25', to: '2025-04-20', price: 1000, cost: 400, currency: '$', status: 'sale',
  members: [
    { id: 'm1', name: 'Иван', price: 1000, passport: 'AA1', passExp: '2025-09-01',
      payments: [{ amount: 300, date: '2025-03-01', method: 'нал' }, { amount: 200, date: '2025-03-03' }] },
    { id: 'm2', name: 'Пётр', price: 1000, passport: 'AB2', passExp: '2030-01-01', payments: [{ amount: 1000 }] },
    { id: 'm3', name: 'Олег', price: 1000, cancel: true, payments: [{ amount: 100 }] },
  ],
  docs: [{ id: 'x', name: 'Программа' }],
};

test('month report figures, ranking and sources follow the sales of the month', () => {
  const sales = f.monthSales(clients, '2025-03', 'tour', null);
  same(sales.map((c) => c.id), ['a', 'b', 'c']);
  const r = f.reportFigures(sales, 30);
  assert.equal(r.count, 3);
  same((r.total), { '$': 2100, 'сум': 5000000 });
  assert.equal(f.curText(r.total), `$2${NB}100 + 5${NB}000${NB}000 сум`);
  same((r.commission), { '$': 170, 'сум': 500000 });
  same((r.margin), { '$': 300 });
  same((r.bonus), { '$': 90 });
  same((r.agency), { '$': 210 });
  same((r.best), { name: 'Анна', count: 2 });

  const own = f.monthSales(clients, '2025-03', 'tour', { name: 'Борис', role: 'agent' });
  same(own.map((c) => c.id), ['c']);
  const visas = f.reportFigures(f.monthSales(clients, '2025-03', 'visa', head), 30);
  same((visas.commission), { '$': -50 });

  const ranking = f.agentRanking(sales, 30);
  same(ranking.map((a) => [a.name, a.count, f.medalOf(ranking.indexOf(a), ranking.length)]),
    [['Анна', 2, '🥇'], ['Борис', 1, '🥈']]);
  assert.equal(f.medalOf(0, 1), '');

  const sources = f.sourceRows(clients, sales, '2025-03', 'tour', head)
    .map((s) => [s.source, s.sub, s.created, s.sales, s.conv]);
  same(sources, [
    ['Instagram', 'Весна', 2, 1, 50],
    ['Звонок', '', 1, 1, 100],
    ['Не указано', '', 1, 1, 100],
  ]);
  assert.equal(f.curText({}), '0');
  assert.equal(f.curSigned({ '$': -50, 'сум': 200000 }), `200${NB}000 сум − $50`);
});

test('KPI headings and the head board count staff agents and everyone who sold', () => {
  const table = [[7, 10, 'Осталось 3 тура до KPI-бонуса'], [9, 10, 'Осталось 1 тур до KPI-бонуса'],
    [5, 10, 'Осталось 5 туров до KPI-бонуса'], [10, 10, 'KPI выполнен! Бонус заработан 🎉'],
    [12, 10, 'KPI выполнен! Бонус заработан 🎉']];
  for (const [n, plan, text] of table) assert.equal(f.kpiHeading(n, plan), text);

  const sales = f.monthSales(clients, '2025-03', 'tour', null).concat({ status: 'bought', agent: 'Уволен' });
  const board = f.kpiBoard(sales, users, 2).map((r) => [r.name, r.count, r.done, r.missing]);
  same(board, [['Анна', 2, true, 0], ['Борис', 1, false, 1], ['Уволен', 1, false, 1],
    ['Вера', 0, false, 2]]);
  const mine = f.kpiForAgent(sales, { name: 'Анна', role: 'agent' }, 10, 30, '2025-03-20');
  assert.equal(mine.count, 2);
  assert.equal(mine.heading, 'Осталось 8 туров до KPI-бонуса');
  assert.equal(mine.planes, 10);
  assert.equal(mine.satisfied, 100);
  same((mine.bonus), { '$': 60 });
  assert.equal(f.kpiForAgent(sales, { name: 'Анна' }, 40, 30, '2025-03-20').planes, 0);
});

test('salaries: KPI pay on the base without margin and extras, bonus, salary less fines', () => {
  assert.equal(f.kpiBase(clients[0]), 1000);
  assert.equal(f.kpiPay(clients[0], 1), 10);
  assert.equal(f.kpiPay(clients[2], 1.5), 10.5);

  const data = f.finMonthData(clients, [group, { ...group, cost: 0 }, { ...group, status: 'cancel' }], '2025-03');
  same([data.tours.length, data.visas.length, data.groups.length], [3, 1, 2]);
  const rows = f.salaryRows(data, users, [{ id: 've', fines: { '$': 150 } }], 30, 1);
  const shown = rows.map((r) => [r.name, r.tours, f.curText(r.kpi), f.curText(r.bonus), f.curSigned(r.total)]);
  same(shown, [
    ['Анна', 2, `$10 + 50${NB}000 сум`, '$60', `50${NB}000 сум + $370`],
    ['Борис', 1, '$7', '$30', '$237'],
    ['Вера', 0, '0', '0', '-$50'],
    ['Директор', 0, '0', '0', '0'],
  ]);

  const money = f.firmIncome(data, rows);
  same((money.groups), { '$': 1200 });
  same((money.income), { '$': 1620, 'сум': 500000 });
  same((money.net), { '$': 1063, 'сум': 450000 });

  const days = f.dailyIncome(data, '2025-03', '$');
  assert.equal(days.length, 31);
  same([days[4].amount, days[11].amount, days[0].amount], [300, 120, 0]);
  same((f.todayFigures(data, '2025-03-12')), { count: 2, income: { '$': 120 } });
});

test('a sale without an agent gets a salary row; one by a former agent does not', () => {
  const sold = [{ status: 'bought', price: '100', commission: '10' }, { status: 'bought', agent: 'Ушёл', price: '100' }];
  const rows = f.salaryRows({ tours: sold, visas: [], groups: [] }, users.slice(0, 1), [], 30, 1);
  same(rows.map((r) => [r.name, r.tours]), [['Без агента', 1], ['Директор', 0]]);
});

test('author tours: figures, passports, start lines, the report and its debtors', () => {
  const today = '2025-03-20';
  same((f.groupFigures(group, today)),
    { going: 2, due: 2000, paid: 1600, left: 500, passport: 1, profit: 1200, docs: 1 });
  assert.equal(f.groupProfit({ ...group, cost: 0 }), null);

  const pass = [
    [{ passport: '' }, 'Нет паспорта'],
    [{ passport: 'A', passExp: '' }, 'Не указан срок паспорта'],
    [{ passport: 'A', passExp: '2025-03-01' }, 'Паспорт просрочен'],
    [{ passport: 'A', passExp: '2025-09-01' }, 'Паспорт до 01.09.2025 — нужно 6 мес. после поездки'],
    [{ passport: 'A', passExp: '2025-10-20' }, ''],
  ];
  for (const [m, text] of pass) assert.equal(f.passportProblem(m, group, today), text, JSON.stringify(m));
  assert.equal(f.passportProblem({ passport: 'A', passExp: '2025-09-01' }, {}, today), 'Паспорт до 01.09.2025 — нужно 6 мес. после поездки');
  assert.equal(f.passportProblem({ passport: 'A', passExp: '2025-09-20' }, {}, today), '');

  const lines = [
    [{}, 'Дата не назначена'], [{ from: '2025-03-20' }, 'Вылет сегодня'], [{ from: '2025-03-21' }, 'Вылет завтра'],
    [{ from: '2025-03-25' }, 'Вылет через 5 дней'], [{ from: '2025-03-22' }, 'Вылет через 2 дня'],
    [{ from: '2025-03-15', to: '2025-03-25' }, 'Группа в поездке'], [{ from: '2025-03-01', to: '2025-03-10' }, 'Тур прошёл'],
    [{ status: 'cancel', from: '2025-04-01' }, 'Был на 01.04.2025'], [{ status: 'cancel' }, 'Тур не состоится'],
  ];
  for (const [g, text] of lines) assert.equal(f.groupStartLine(g, today), text, JSON.stringify(g));

  const later = { ...group, id: 'g2', from: '2025-05-01', members: [{ name: 'Зоя', price: 800, payments: [] }] };
  const done = { ...group, id: 'g3', status: 'done', from: '2025-01-01' };
  const cancelled = { ...group, id: 'g4', status: 'cancel', from: '2025-06-01' };
  const rep = f.groupReport([group, later, done, cancelled], today);
  same(rep.groups.map((g) => g.id), ['g4', 'g2', 'g1', 'g3']);
  assert.equal(rep.totals.members, 5);
  same((rep.totals.due), { '$': 4800 });
  same(rep.debtors.map((d) => [d.member.name, d.left]), [['Иван', 500], ['Зоя', 800]]);
});

test('author tours: a participant already in the tour is found by passport number or by name', () => {
  const members = [
    { id: 'm1', name: 'Иван Иванов', passport: 'AA 1234567' },
    { id: 'm2', name: 'Алёна Ким', passport: '' },
    { id: 'm3', name: 'Пётр', passport: 'FA-7654321', cancel: true },
  ];
  const cases = [
    [{ name: 'Иван Иванов', passport: '' }, [['m1', ['name']]]],
    [{ name: '  иванов   ИВАН ', passport: 'BB 1' }, [['m1', ['name']]]],
    [{ name: 'Сергей', passport: 'aa1234567' }, [['m1', ['passport']]]],
    [{ name: 'Иван Иванов', passport: 'AA-123 4567' }, [['m1', ['name', 'passport']]]],
    [{ name: 'Алена Ким', passport: '' }, [['m2', ['name']]]],
    [{ name: 'Пётр Сидоров', passport: 'fa 7654321' }, [['m3', ['passport']]]],
    [{ name: 'Иван', passport: 'AA 123456' }, []],
    [{ name: 'Мария', passport: '' }, []],
  ];
  for (const [m, twins] of cases) {
    same(f.memberTwins(members, m, '').map((t) => [t.member.id, t.by]), twins, JSON.stringify(m));
  }
  same(f.memberTwins(members, members[0], 'm1'), [], 'a participant is not a twin of itself');
});

test('a value a spreadsheet would run as a formula is guarded, a phone or a number is not', () => {
  const cells = (row) => f.csvText([row]).slice(1, -2).split(';');
  same(cells(['=1+1', '+CMD', '-2+3+cmd|x', '@SUM(A1)', '\tx', '-']),
    ['"\'=1+1"', '"\'+CMD"', '"\'-2+3+cmd|x"', '"\'@SUM(A1)"', '"\'\tx"', '"\'-"']);
  same(cells(['+998 (90) 123-45-67', '-5', '-1200,5', 'a=b', '']),
    ['"+998 (90) 123-45-67"', '"-5"', '"-1200,5"', '"a=b"', '""']);
  assert.equal(f.isoOfDmy('12.03.2027'), '2027-03-12');
  assert.equal(f.isoOfDmy('не дата'), 'не дата');
});

test('the report file: byte-order mark, quoted values, CRLF, totals and agent rows', () => {
  const sale = { name: 'Ольга "VIP"', phone: '+998 90 123', tg: 'olga', source: 'Instagram', tour: 'Турция; Анталья',
    from: '2025-03-20', to: '2025-03-27', basePrice: '1000', price: '1300', extras: [{ name: 'Виза', amount: '100' }],
    commission: '100', currency: '$', agent: 'Анна', buyDate: '2025-03-05', fb: 'yes', fbText: 'Всё отлично',
    tags: '#турция', status: 'bought' };
  const text = f.csvText(f.reportCsvRows([sale], 30, 1));
  const expected = '\uFEFF' +
    '"Дата продажи";"Агент";"Клиент";"Телефон";"Telegram";"Откуда";"Тур";"Вылет";"Возвращение";' +
    '"Цена по прайсу";"Продали за";"Сверх прайса";"Агенту 30%";"Комиссия";"Валюта";"Оценка";"Отзыв";"Хештеги"\r\n' +
    // A Telegram name starting with "@" would be a formula to Excel: it gets the guard too.
    '"05.03.2025";"Анна";"Ольга ""VIP""";"+998 90 123";"\'@olga";"Instagram";"Турция; Анталья";"20.03.2025";' +
    '"27.03.2025";"1000";"1300";"200";"60";"100";"$";"Доволен";"Всё отлично";"#турция"\r\n' +
    '\r\n' +
    `"ИТОГО";"1";"";"";"";"";"";"";"";"";"$1${NB}300";"$200";"$60";"$100"\r\n` +
    '\r\n' +
    '"По агентам"\r\n' +
    `"Анна";"1";"$1${NB}300";"комиссия: $100";"сверх прайса: $200";"бонус 30%: $60";"KPI выполнен"\r\n`;
  assert.equal(text, expected);
  assert.equal(f.reportFileName('2025-03', ''), 'Kalmorin-отчёт-2025-03.csv');
  assert.equal(f.reportFileName('2025-03', 'Анна'), 'Kalmorin-отчёт-2025-03-Анна.csv');

  const rows = f.reportCsvRows(f.monthSales(clients, '2025-03', 'tour', null), 30, 2);
  same(rows.slice(1, 4).map((r) => r[0]), ['05.03.2025', '10.03.2025', '12.03.2025']);
  same(rows.slice(-2).map((r) => r[6]), ['KPI выполнен', 'до KPI: 1']);
  assert.equal(rows[2][10], '5000000');
});

test('the client list and author tour files', () => {
  const rows = f.clientsCsvRows([clients[0], clients[3], { name: 'Новый', campaign: 'Весна', adName: 'Видео 1' }], 30);
  assert.equal(rows[0].length, 25);
  same([rows[1][9], rows[2][9], rows[3][9], rows[3][4]],
    ['Купил тур', 'Виза · Согласован', 'Интересуется', 'Весна / Видео 1']);
  same([rows[1][15], rows[1][16], rows[2][17]], ['200', '60', '-50']);

  const g = f.groupCsvRows(group, '2025-03-20');
  same(g[0].slice(7, 9), ['К оплате ($)', 'Оплачено']);
  same(g[1].slice(7, 12), ['1000', '500', '500', 'Едет', '01.03.2025 300 нал; 03.03.2025 200']);
  assert.equal(g[3][10], 'Отказался');
  same(g[4].slice(0, 10), ['ИТОГО', '2', '', '', '', '', '', '2000', '1600', '500']);
  assert.equal(f.groupFileName(group), 'Авторский тур - Грузия.csv');
});

test('journal days, money entries, kinds and staff presence', () => {
  const today = '2025-03-20';
  same(['2025-03-20', '2025-03-19', '2025-03-17'].map((d) => f.logDayLabel(d, today)),
    ['Сегодня', 'Вчера', 'Понедельник, 17.03.2025']);
  const days = f.logDays([{ t: Date.parse('2025-03-20T00:30:00Z') }, { t: Date.parse('2025-03-19T20:00:00Z') },
    { t: Date.parse('2025-03-19T18:00:00Z') }], today);
  same(days.map((d) => [d.label, d.items.length]), [['Сегодня', 2], ['Вчера', 1]]);

  const money = [
    [{ a: 'price', d: 'Оклад' }, true], [{ a: 'update', d: 'Цена на человека: $1 → $2' }, true],
    [{ a: 'pay', d: 'Оплата $500 от Иван' }, false], [{ a: 'member', d: '💰 Удалена оплата $5 (Иван)' }, true],
    [{ a: 'update', d: 'Заметки изменены' }, false],
  ];
  for (const [e, yes] of money) assert.equal(f.isMoneyLog(e), yes, e.d);
  same([{ k: 'user', a: 'login' }, { k: 'group' }, { k: 'bc' }, { k: 'att' }].map(f.logKindLabel),
    ['Вход', 'Авторский тур', 'Рассылка', 'Табель']);

  const seen = [[undefined, 'ещё не подключался'], [29, 'в сети'], [45, 'был только что · 10.0.0.5'],
    [150, 'был 3 мин назад · 10.0.0.5'], [7200, 'был 2 ч назад · 10.0.0.5'], [200000, 'был 2 дн назад · 10.0.0.5']];
  for (const [ago, text] of seen) assert.equal(f.presenceText({ seenAgo: ago, seenIP: '10.0.0.5' }), text);
});

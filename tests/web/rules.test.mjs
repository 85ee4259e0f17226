// The shared client rules (web/shared/rules.js) in Node without a browser: money texts,
// the sales arithmetic, dates in UTC+5, trip stages, hashtags, sources, Telegram nicks,
// search, list views and counters, duplicate keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const file = new URL('../../web/shared/rules.js', import.meta.url);
vm.runInThisContext(readFileSync(file, 'utf8'), { filename: file.pathname });
const R = globalThis;
const constant = (name) => vm.runInThisContext(name);

const NB = '\u00a0';
const head = { name: 'Директор', role: 'admin' };
const anna = { name: 'Анна', role: 'agent' };

test('amount of a money text', () => {
  const cases = [
    ['1 200,50 сум', false, 1200.5],
    ['$1 500', false, 1500],
    ['1\u00a0500.25', false, 1500.25],
    ['', false, 0],
    [undefined, false, 0],
    ['сум', false, 0],
    ['-150', false, 150],
    ['-150,5', true, -150.5],
    [' - 20 $', true, -20],
  ];
  for (const [input, signed, want] of cases) {
    assert.equal(R.moneyAmount(input, signed), want, JSON.stringify(input));
  }
});

test('currency of a client: set, else guessed from the price text', () => {
  const cases = [
    ['1 200,50 сум', 'сум'],
    ['500000 SUM', 'сум'],
    ['900 uzs', 'сум'],
    ['€300', '€'],
    ['300 EUR', '€'],
    ['15000₽', '₽'],
    ['15000 руб.', '₽'],
    ['1500', '$'],
    ['', '$'],
  ];
  for (const [price, want] of cases) assert.equal(R.currencyOf({ price }), want, price);
  assert.equal(R.currencyOf({ price: '100 сум', currency: '€' }), '€');
});

test('money text puts $ and € first, other currencies after a space, groups thousands', () => {
  const cases = [
    [1500, '$', `$1${NB}500`],
    [1200.5, 'сум', `1${NB}200,50 сум`],
    [1234567, '€', `€1${NB}234${NB}567`],
    [999, '₽', '999 ₽'],
    [-250, '$', '-$250'],
    [0.1 + 0.2, '$', '$0,30'],
    [1000, '', `$1${NB}000`],
  ];
  for (const [amount, cur, want] of cases) assert.equal(R.moneyText(amount, cur), want);
});

test('over-price margin, agent bonus and automatic commission', () => {
  const sale = { status: 'bought', basePrice: '1000', price: '1300',
    extras: [{ name: 'Виза', amount: '60' }, { name: 'Страховка', amount: '40' }] };
  assert.equal(R.extrasSum(sale), 100);
  assert.equal(R.overMargin(sale), 200);
  assert.equal(R.marginBonus(R.overMargin(sale), 30), 60);
  assert.equal(R.autoCommission(sale, 10), 100, 'list price is the base when given');
  assert.equal(R.autoCommission({ ...sale, basePrice: '' }, 7), 84, 'else price minus extras');
  assert.equal(R.marginBonus(33.33, 30), 10);

  const none = [
    ['visa', { ...sale, kind: 'visa' }],
    ['not bought', { ...sale, status: 'new' }],
    ['no list price', { ...sale, basePrice: '' }],
    ['no price', { ...sale, price: ' ' }],
    ['loss', { ...sale, price: '1050' }],
  ];
  for (const [why, c] of none) assert.equal(R.overMargin(c), 0, why);
  assert.equal(R.overMargin({ status: 'bought', basePrice: '100,10', price: '200,35' }), 100.25);
});

test('dates are taken in UTC+5', () => {
  const at = Date.UTC(2024, 4, 31, 19, 30);
  assert.equal(R.todayStr(at), '2024-06-01');
  assert.equal(R.hourNow(at), 0);
  assert.equal(R.todayStr(Date.UTC(2024, 4, 31, 18, 59)), '2024-05-31');
  assert.equal(R.dateOfTime(at), '2024-06-01');
  assert.equal(R.addDays('2024-02-28', 2), '2024-03-01');
  assert.equal(R.addDays('2024-01-05', -10), '2023-12-26');
  assert.equal(R.daysBetween('2024-03-30', '2024-04-02'), 3);
  assert.equal(R.dmy('2024-03-07'), '07.03.2024');
  assert.equal(R.saleDate({ created: at }), '2024-06-01');
  assert.equal(R.saleDate({ created: at, buyDate: '2024-05-20' }), '2024-05-20');
});

test('Russian noun after a number', () => {
  const cases = [[1, 'день'], [2, 'дня'], [4, 'дня'], [5, 'дней'], [11, 'дней'], [12, 'дней'],
    [14, 'дней'], [21, 'день'], [22, 'дня'], [25, 'дней'], [101, 'день'], [111, 'дней']];
  for (const [n, want] of cases) assert.equal(R.plural(n, ['день', 'дня', 'дней']), want, String(n));
});

test('trip stage of a bought client', () => {
  const today = '2024-06-10';
  const b = { status: 'bought' };
  const cases = [
    [{ ...b, kind: 'visa', vstage: 'review' }, 'v-review', 'Рассмотрение'],
    [{ ...b, kind: 'visa', vstage: 'odd' }, 'v-process', 'В процессе'],
    [{ ...b, kind: 'visa' }, 'v-process', 'В процессе'],
    [{ ...b, fb: 'yes', to: '2024-06-01' }, 'ok', 'Доволен'],
    [{ ...b, fb: 'no' }, 'bad', 'Недоволен'],
    [{ ...b, from: '2024-05-20', to: '2024-06-09' }, 'wait', 'Вернулся 1 день назад · нужен отзыв'],
    [{ ...b, to: '2024-06-05' }, 'wait', 'Вернулся 5 дней назад · нужен отзыв'],
    [{ ...b, from: '2024-06-10', to: '2024-06-20' }, 'trip', 'В поездке до 20.06.2024'],
    [{ ...b, from: '2024-06-01' }, 'trip', 'В поездке'],
    [{ ...b, from: '2024-06-11' }, 'soon', 'Вылет завтра'],
    [{ ...b, from: '2024-06-13' }, 'soon', 'Вылет через 3 дня'],
    [{ ...b }, 'soon', 'Тур оформлен'],
  ];
  for (const [c, key, label] of cases) {
    const got = R.tripStage(c, today);
    assert.equal(`${got.key}|${got.label}`, `${key}|${label}`, JSON.stringify(c));
  }
});

test('reminders: who needs a call, the hint and the row badge', () => {
  const today = '2024-06-10';
  assert.ok(R.needsCall({ remind: '2024-06-10' }, today), 'status missing counts as new');
  assert.ok(R.needsCall({ status: 'new', remind: '2024-06-01' }, today));
  assert.ok(!R.needsCall({ status: 'new', remind: '2024-06-11' }, today));
  assert.ok(!R.needsCall({ status: 'bought', remind: '2024-06-01' }, today));
  assert.ok(!R.needsCall({ status: 'new', remind: '' }, today));

  assert.equal(R.remindHint('2024-06-13', today), 'Напомню через 3 дня, 13.06.2024');
  assert.equal(R.remindHint('2024-06-11', today), 'Напомню через 1 день, 11.06.2024');
  assert.equal(R.remindHint('2024-06-10', today), 'Напомню сегодня');
  assert.equal(R.remindHint('2024-06-09', today), 'Дата уже прошла');
  assert.equal(R.remindHint('', today), '');

  assert.equal(R.remindBadge({ remind: '2024-06-10' }, today), 'Перезвонить сегодня');
  assert.equal(R.remindBadge({ remind: '2024-06-02' }, today), 'Просрочено: 02.06.2024');
  assert.equal(R.remindBadge({ remind: '2024-07-01' }, today), 'Перезвонить 01.07.2024');
  assert.equal(R.remindBadge({ status: 'lost', remind: '2024-06-02' }, today), '');
});

test('needs feedback: a bought tour back before today without an answer', () => {
  const today = '2024-06-10';
  const back = { status: 'bought', to: '2024-06-09' };
  assert.ok(R.needsFeedback(back, today));
  assert.ok(!R.needsFeedback({ ...back, to: '2024-06-10' }, today));
  assert.ok(!R.needsFeedback({ ...back, fb: 'no' }, today));
  assert.ok(!R.needsFeedback({ ...back, kind: 'visa' }, today));
  assert.ok(!R.needsFeedback({ ...back, status: 'new' }, today));
  assert.ok(!R.needsFeedback({ status: 'bought' }, today));
});

test('agent name, own sale and responsible person', () => {
  assert.equal(R.agentName({ agent: '  Анна ' }), 'Анна');
  assert.equal(R.agentName({}), 'Без агента');
  assert.ok(R.isOwnSale({ agent: 'Борис' }, head));
  assert.ok(R.isOwnSale({ agent: 'Анна' }, anna));
  assert.ok(!R.isOwnSale({ agent: 'Борис', createdBy: 'Анна' }, anna));

  const cases = [
    [{ status: 'bought', agent: 'Борис', owner: 'Анна' }, 'Борис'],
    [{ status: 'bought', owner: 'Анна' }, 'Без агента'],
    [{ owner: 'Анна', createdBy: 'Борис' }, 'Анна'],
    [{ createdBy: 'Борис' }, 'Борис'],
    [{ createdBy: 'Meta', leadId: 'L1' }, 'Без агента'],
    [{ status: 'lost', createdBy: 'Telegram', leadId: 'x', owner: 'Анна' }, 'Анна'],
  ];
  for (const [c, want] of cases) assert.equal(R.responsibleOf(c), want, JSON.stringify(c));
});

test('hashtags: collected from four fields without regard to case, typed tags normalised', () => {
  const c = { tags: '#Турция #горящий', wish: 'хочу #турция и #Море_2024', tour: 'Отель #5звёзд',
    notes: 'звонил #ГОРЯЩИЙ, #море_2024' };
  assert.deepEqual(R.clientTags(c), ['#Турция', '#горящий', '#Море_2024', '#5звёзд']);
  assert.deepEqual(R.clientTags({}), []);

  const cases = [
    ['турция, ##Море;  горящий', '#турция #Море #горящий'],
    ['#a #A #b', '#a #b'],
    ['#ok bad-word 日本 #x_1', '#ok #日本 #x_1'],
    ['  ;, ', ''],
  ];
  for (const [typed, want] of cases) assert.equal(R.normTags(typed), want, typed);
});

test('sources: labels and short keys, the old office label', () => {
  const keys = constant('SOURCES').map((r) => r[1]);
  assert.deepEqual(keys, ['call', 'ig', 'tg', 'fb', 'site', 'office', 'rec', 'rep', 'other']);
  assert.equal(R.sourceLabel('Пришёл в офис'), 'Офис');
  assert.equal(R.sourceKey('Пришёл в офис'), 'office');
  assert.equal(R.sourceKey('Повторный клиент'), 'rep');
  assert.equal(R.sourceKey('Meta'), '');
  assert.equal(R.sourceKey(''), '');
});

test('Telegram nick: link prefixes and tails removed, 3-32 Latin letters, digits or _', () => {
  const cases = [
    ['@ivan_petrov', 'ivan_petrov', true],
    ['https://t.me/Ivan99?start=1', 'Ivan99', true],
    ['t.me/ivan/12', 'ivan', true],
    ['http://telegram.me/@@ab_c#x', 'ab_c', true],
    ['  ivan  ', 'ivan', true],
    ['ab', 'ab', false],
    ['иван', 'иван', false],
    ['a'.repeat(33), 'a'.repeat(33), false],
    ['ivan.petrov', 'ivan.petrov', false],
  ];
  for (const [typed, nick, ok] of cases) {
    assert.equal(R.normNick(typed), nick, typed);
    assert.equal(R.nickOk(R.normNick(typed)), ok, typed);
  }
});

test('search: every word must match; hashtags by prefix, phones by digits', () => {
  const c = { name: 'Иван Петров', phone: '+998 (90) 123-45-67', tg: 'ivan_p', wish: 'Турция #горящий',
    agent: 'Анна', createdBy: 'Борис', tags: '#семья' };
  const cases = [
    ['', true],
    ['иван', true],
    ['ИВАН петров', true],
    ['иван сидоров', false],
    ['#гор', true],
    ['#семь', true],
    ['#рящий', false],
    ['горящий', true],
    ['1234567', true],
    ['90123', true],
    ['@ivan', true],
    ['анна', true],
    ['борис', true],
    ['4567', true],
    ['34', false],
  ];
  for (const [q, want] of cases) assert.equal(R.matchesSearch(c, R.searchWords(q)), want, q);
});

test('views: an agent sees in bought only sales with their own agent name', () => {
  const today = '2024-06-10';
  const clients = [
    { id: 'a', status: 'bought', agent: 'Анна', createdBy: 'Борис' },
    { id: 'b', status: 'bought', agent: 'Борис', createdBy: 'Анна' },
    { id: 'c', status: 'bought', createdBy: 'Анна' },
    { id: 'd', status: 'new', leadNew: true, remind: '2024-06-10' },
    { id: 'e', status: 'lost' },
  ];
  const ids = (view, user) => clients.filter((c) => R.inView(c, view, user, today)).map((c) => c.id);
  assert.deepEqual(ids('bought', anna), ['a']);
  assert.deepEqual(ids('bought', head), ['a', 'b', 'c']);
  assert.deepEqual(ids('leads', anna), ['d']);
  assert.deepEqual(ids('remind', anna), ['d']);
  assert.deepEqual(ids('lost', anna), ['e']);
  assert.deepEqual(ids('all', anna), ['a', 'b', 'c', 'd', 'e']);
});

test('section counters: finished visas leave the bought counter, agents count own sales', () => {
  const today = '2024-06-10';
  const list = [
    { kind: 'visa', status: 'bought', agent: 'Анна', vstage: 'approved', buyDate: '2024-06-02' },
    { kind: 'visa', status: 'bought', agent: 'Анна', vstage: 'refused', buyDate: '2024-05-02' },
    { kind: 'visa', status: 'bought', agent: 'Анна', vstage: 'review', buyDate: '2024-06-03' },
    { kind: 'visa', status: 'new', leadNew: true, remind: '2024-06-09' },
    { status: 'bought', agent: 'Анна', to: '2024-06-01', buyDate: '2024-06-01' },
    { status: 'bought', agent: 'Борис', buyDate: '2024-06-05' },
    { status: 'lost' },
    { status: 'new', remind: '2024-06-20' },
  ];
  const visa = R.sectionCounts(list, 'visa', anna, today);
  assert.deepEqual({ ...visa }, { all: 4, new: 1, remind: 1, bought: 1, boughtFb: 0, lost: 0,
    leads: 1, month: 2 });
  const tourAgent = R.sectionCounts(list, 'tour', anna, today);
  assert.deepEqual({ ...tourAgent }, { all: 4, new: 1, remind: 0, bought: 1, boughtFb: 1, lost: 1,
    leads: 0, month: 1 });
  const tourHead = R.sectionCounts(list, 'tour', head, today);
  assert.equal(tourHead.bought, 2);
  assert.equal(tourHead.month, 2);
});

test('duplicate keys: two of name, phone and nick; short phones never match', () => {
  assert.equal(R.nameKey('Пётр  ИВАНОВ-мл.'), 'ivanov ml petr');
  assert.equal(R.nameKey('Иванов Пётр'), R.nameKey('petr ivanov'));
  assert.equal(R.phoneKey('123-456'), '');
  assert.equal(R.phoneKey('12 345 678'), '', 'eight digits are not a whole number');
  assert.equal(R.phoneKey('+998 90 123 45 67'), '901234567');
  assert.equal(R.phoneKey('90 123 45 67'), '901234567');
  assert.equal(R.nickKey('https://t.me/Ivan_P'), 'ivan_p');

  const base = { name: 'Иван Петров', phone: '+998 90 123 45 67', tg: '@Ivan_P' };
  const cases = [
    [{ name: 'петров иван', phone: '901234567' }, ['name', 'phone']],
    [{ name: 'Иван Петров', tg: 'ivan_p' }, ['name', 'tg']],
    [{ name: 'Другой', phone: '90-123-45-67', tg: 't.me/IVAN_P' }, ['phone', 'tg']],
    [{ name: 'Иван Петров', phone: '' }, ['name']],
    [{ name: 'Petrov Ivan', phone: '+998901234567' }, ['name', 'phone']],
    [{ name: 'Ivan Petrova', phone: '+998901234568' }, []],
  ];
  for (const [other, want] of cases) assert.deepEqual([...R.dupMatches(base, other)], want);
  const six = { name: 'Ли Ан', phone: '123456' };
  assert.deepEqual([...R.dupMatches(six, { name: 'Ан Ли', phone: '123456' })], ['name'],
    'six digits are no phone key');
});

test('faces: initials and the designed colour hash', () => {
  assert.equal(R.initialsOf('иван петров сидорович'), 'ИП');
  assert.equal(R.initialsOf('  '), '?');
  assert.equal(R.colorIndex('A'), 5);
  assert.equal(R.colorIndex('AB'), 7);
  // 'ABCD': 65 → 2081 mod 997 = 87 → 87·31+67 = 2764 mod 997 = 770 → 770·31+68 mod 997.
  assert.equal(R.colorIndex('ABCD'), ((770 * 31 + 68) % 997) % 10);
});

test('phone numbers: local ones written out, short ones warned, calls never change the country', () => {
  const cases = [
    // typed, when the field is left, warning?, tel: link
    ['97 700 80 90', '+998 97 700 80 90', false, 'tel:+998977008090'],
    ['(88) 123-45-67', '+998 88 123 45 67', false, 'tel:+998881234567'],
    ['+998 90 123 45 67', '+998 90 123 45 67', false, 'tel:+998901234567'],
    ['998901234567', '998901234567', false, 'tel:+998901234567'],
    ['+7 916 123-45-67', '+7 916 123-45-67', false, 'tel:+79161234567'],
    ['0079161234567', '0079161234567', false, 'tel:+79161234567'],
    ['8 916 123 45 67', '8 916 123 45 67', false, 'tel:89161234567'],
    ['700 80 90', '700 80 90', true, 'tel:7008090'],
    ['', '', false, ''],
  ];
  for (const [typed, left, warns, tel] of cases) {
    assert.equal(R.fullPhone(typed), left, typed);
    assert.equal(R.phoneWarning(left) !== '', warns, typed);
    assert.equal(R.telHref(left), tel, typed);
    assert.equal(R.telHref(typed), tel, typed);
  }
});

// The table of name pairs the server's rule (core/name_match_test.cpp) runs too.
test('names across scripts and spellings: the shared table', () => {
  const table = JSON.parse(readFileSync(new URL('../fixtures/name_pairs.json', import.meta.url), 'utf8'));
  assert.ok(table.pairs.length > 40 && table.latin.length > 10);
  for (const [name, latin] of table.latin) assert.equal(R.latinName(name), latin, name);
  for (const { a, b, match } of table.pairs) {
    assert.equal(R.namesMatch(a, b), match, a + ' | ' + b);
    assert.equal(R.namesMatch(b, a), match, b + ' | ' + a);
  }
});

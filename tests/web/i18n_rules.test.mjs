// The translation rules of web/i18n/translate.js, run in node:vm with a small dictionary of
// our own in place of the real ones: the language store, whole phrases, pieces between
// digits, long phrases inside a text, date words, composed texts, and the selector.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assemble, runTranslator } from './lib/i18n_load.mjs';

const fixture = `
krPhrases({
  'клиентов': ['mijoz', 'clients'],
  'Сохранить': ['Saqlash', 'Save'],
  'Осталось': ['Qoldi', 'Left'],
  'дня': ['kun', 'days'],
  'г.': ['y.', ''],
  'Нет связи с главным компьютером': ["Asosiy kompyuter bilan aloqa yo'q", 'No connection to the main computer'],
  'Не переведено здесь': ['', 'Not here'],
});
krWords({ 'января': ['yanvar', 'January'] });
krPhrases({ 'Статус': ['Holat', 'Status'], 'Купил тур': ['Tur sotib oldi', 'Bought a tour'],
  'Интересуется': ['Qiziqmoqda', 'Interested'], 'Наличные': ['Naqd', 'Cash'], 'Тур': ['Tur', 'Tour'],
  'Что хотел': ['Nima xohlagan', 'Wanted'], 'Продажа': ['Sotuv', 'Sale'] });
krTemplates({
  '{@field}: {@was} → {@now}': ['{field}: {was} → {now}', '{field}: {was} → {now}'],
  '{@field}: «{text}»': ['{field}: «{text}»', '{field}: «{text}»'],
  'Оплата {sum} от {name} ({@method}) · оплачено {paid} из {price}':
    ["{name} dan {sum} to'lov ({method}) · {price} dan {paid} to'langan", 'Payment of {sum} from {name} ({method}) · {paid} of {price} paid'],
  'Добавлен участник: {name}': ["Ishtirokchi qo'shildi: {name}", ''],
  'Без перевода {name}': [null, 'Untranslated {name}'],
  '{@label}: {@value}': ['{label}: {value}', '{label}: {value}'],
});
`;

// The real script, with the fixture standing in for the dictionary files.
function load(lang) {
  let first = true;
  const source = assemble('i18n/i18n.js', (path) => {
    if (!path.startsWith('i18n/dict/')) return undefined;
    const text = first ? fixture : '';
    first = false;
    return text;
  });
  return runTranslator(source, lang);
}

test('the stored language decides the language; anything else is Russian', () => {
  for (const [stored, lang] of [['uz', 'uz'], ['en', 'en'], ['ru', 'ru'], ['de', 'ru'], [undefined, 'ru']]) {
    const w = load(stored);
    assert.equal(w.krLang, lang, `stored ${stored}`);
    assert.equal(w.document.documentElement.lang, lang);
  }
  assert.equal(load('ru').krT('5 клиентов'), '5 клиентов');
});

test('texts translate by phrase, by pieces, by long phrase and by date word', () => {
  const uz = load('uz');
  const en = load('en');
  const cases = [
    // [Russian, Uzbek, English]
    ['Kalmorin 2024', 'Kalmorin 2024', 'Kalmorin 2024'],
    ['  Сохранить\n', '  Saqlash\n', '  Save\n'],
    ['5 клиентов', '5 mijoz', '5 clients'],
    ['Осталось: 3 дня\nСохранить', 'Qoldi: 3 kun\nSaqlash', 'Left: 3 days\nSave'],
    ['2024 г.', '2024 y.', '2024 '],
    ['Ошибка. Нет связи с главным компьютером!', "Ошибка. Asosiy kompyuter bilan aloqa yo'q!",
      'Ошибка. No connection to the main computer!'],
    ['Не переведено здесь', '', 'Not here'],
    ['Сохранить Ивана', 'Сохранить Ивана', 'Сохранить Ивана'],
    // Words are the names of months only; a sentence is never translated word by word.
    ['Иван, 5 января', 'Иван, 5 yanvar', 'Иван, 5 January'],
    ['январями', 'январями', 'январями'],
  ];
  for (const [ru, u, e] of cases) {
    assert.equal(uz.krT(ru), u, ru);
    assert.equal(en.krT(ru), e, ru);
  }
  assert.equal(uz.krT(42), 42);
});

test('composed texts: parts put into each language\'s sentence, labels translated, data kept', () => {
  const uz = load('uz');
  const en = load('en');
  const cases = [
    // The payment template wins over the generic field change although both could match.
    ['Оплата $300 от Гульнара (Наличные) · оплачено $300 из $1 000',
      "Гульнара dan $300 to'lov (Naqd) · $1 000 dan $300 to'langan", 'Payment of $300 from Гульнара (Cash) · $300 of $1 000 paid'],
    // A method the dictionary does not know is data.
    ['Оплата $5 от Ян (Кэшбэк) · оплачено $5 из $9', "Ян dan $5 to'lov (Кэшбэк) · $9 dan $5 to'langan",
      'Payment of $5 from Ян (Кэшбэк) · $5 of $9 paid'],
    // A list of changes item by item; a value is translated only when it is a whole phrase.
    ['Статус: Интересуется → Купил тур; Тур: — → Купил тур в Дубай',
      'Holat: Qiziqmoqda → Tur sotib oldi; Tur: — → Купил тур в Дубай',
      'Status: Interested → Bought a tour; Tour: — → Купил тур в Дубай'],
    ['💰 Статус: — → Купил тур', '💰 Holat: — → Tur sotib oldi', '💰 Status: — → Bought a tour'],
    // Quoted text is data even when it holds a list separator or a known phrase.
    ['Что хотел: «Купил тур; Статус»', 'Nima xohlagan: «Купил тур; Статус»', 'Wanted: «Купил тур; Статус»'],
    ['Продажа · Купил тур · Азиз', 'Sotuv · Tur sotib oldi · Азиз', 'Sale · Bought a tour · Азиз'],
    // An empty translation removes the text; a missing one leaves it whole.
    ['Добавлен участник: Иван', "Ishtirokchi qo'shildi: Иван", ''],
    ['Без перевода Иван', 'Без перевода Иван', 'Untranslated Иван'],
    // A template of signs only holds when its first part is a known label.
    ['Статус: Сохранить', 'Holat: Saqlash', 'Status: Save'],
    ['Статус: Иван', 'Holat: Иван', 'Status: Иван'],
    ['Иван: Сохранить', 'Иван: Сохранить', 'Иван: Сохранить'],
  ];
  for (const [ru, u, e] of cases) {
    assert.equal(uz.krT(ru), u, ru);
    assert.equal(en.krT(ru), e, ru);
  }
  assert.equal(load('ru').krT(cases[0][0]), cases[0][0]);
});

test('the selector marks the current language and stores a choice with a reload', () => {
  const w = load('en');
  const html = w.krLangSelect();
  assert.match(html, /^<select data-kr-lang[^>]* translate="no"/);
  const options = [...html.matchAll(/<option value="(\w+)"( selected)?>([^<]*)<\/option>/g)]
    .map((m) => [m[1], Boolean(m[2]), m[3]]);
  assert.deepEqual(options, [
    ['ru', false, 'RU · Русский'], ['uz', false, "UZ · O'zbekcha"], ['en', true, 'EN · English'],
  ]);
  w.krSetLang('uz');
  assert.equal(w.localStorage.getItem('kr-lang'), 'uz');
  assert.equal(w.reloaded, 1);
  w.krSetLang('xx');
  assert.equal(w.localStorage.getItem('kr-lang'), 'ru');
});

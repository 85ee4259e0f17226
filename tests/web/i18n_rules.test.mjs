// The translation rules of web/i18n/translate.js, run in node:vm with a small dictionary of
// our own in place of the real ones: the language store, whole phrases, pieces between
// digits, long phrases inside a text, whole words with their capital, and the selector.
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
krWords({ 'клиент': ['mijoz', 'client'], 'января': ['yanvar', 'January'] });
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

test('texts translate by phrase, by pieces, by long phrase and by word', () => {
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
    ['Клиент Иван, 5 января', 'Mijoz Иван, 5 yanvar', 'Client Иван, 5 January'],
    ['клиентский клиент', 'клиентский mijoz', 'клиентский client'],
  ];
  for (const [ru, u, e] of cases) {
    assert.equal(uz.krT(ru), u, ru);
    assert.equal(en.krT(ru), e, ru);
  }
  assert.equal(uz.krT(42), 42);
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

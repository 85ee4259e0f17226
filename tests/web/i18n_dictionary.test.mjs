// The dictionary stays complete as the pages grow: every Russian text of the page sources is
// run through the real translation function (web/i18n/i18n.js with its dictionaries, in
// node:vm) for Uzbek and English, and any text that still shows Cyrillic is listed by file
// and line.
//
// What counts as a text: string and template literals with Cyrillic in web/desktop/**.js,
// web/mini/**, web/lite/**, web/shared/rules.js and web/shared/sync.js (each chunk of a template between ${…}
// separately, as the pages put numbers and names between pieces), and the text and the
// placeholder/title/aria-label/alt/data-tip values of HTML, in .html sources and in HTML
// built inside literals. Comments and regular-expression literals are skipped, and so is
// everything inside an element marked data-noi18n or translate="no".
//
// Data that is not interface text (the Cyrillic letters of a transliteration table, a status
// value compared but never shown) is marked in the source with a trailing comment
// "// i18n-skip" on its line; that line gives no texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import vm from 'node:vm';
import { assemble, runTranslator, webDir } from './lib/i18n_load.mjs';
import { scriptTexts, htmlTexts } from './lib/i18n_extract.mjs';

const CYRILLIC = /[\u0400-\u04FF]/;

function filesUnder(dir) {
  let out = [];
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    out = out.concat(statSync(path).isDirectory() ? filesUnder(path) : [path]);
  }
  return out;
}

function pageSources() {
  const desktop = filesUnder(join(webDir, 'desktop')).filter((f) => /\.(js|html)$/.test(f));
  const phone = ['mini', 'lite'].flatMap((d) => filesUnder(join(webDir, d)))
    .filter((f) => /\.(js|html)$/.test(f));
  return [...desktop, ...phone, join(webDir, 'shared', 'rules.js'), join(webDir, 'shared', 'sync.js')];
}

function textsOf(file) {
  const src = readFileSync(file, 'utf8');
  return file.endsWith('.html') ? htmlTexts(src) : scriptTexts(src);
}

test('the extractor finds interface texts and nothing else', () => {
  const js = [
    "// 'Комментарий' is not shown",
    "/* 'и этот' тоже */ const a = 'Все клиенты';",
    "const re = /[а-я]+/i, b = x / 2 / 'Делим';",
    "const tr = { 'ж': 'zh' }; // i18n-skip",
    'const t = `${n} клиентов, ${`вложено ${m} раз`}`;',
    "const h = '<div title=\"Удалить\" class=\"x\">Карточка &laquo;клиента&raquo;</div>';",
    "const tail = '\">Имя</b>' + \"\\u041F\\u0440\\u0438\\u0432\\u0435\\u0442\";",
    "const skipped = '<span data-noi18n>Иванов</span>', at = ' title=\"Назад\"';",
    "if (s === 'Купил') return /\\/тур\\//.test(s) ? 'Да' : 'Нет';",
  ].join('\n');
  assert.deepEqual(scriptTexts(js).map((t) => [t.line, t.text]), [
    [2, 'Все клиенты'], [3, 'Делим'], [5, ' клиентов, '], [5, 'вложено '], [5, ' раз'],
    [6, 'Удалить'], [6, 'Карточка «клиента»'], [7, 'Имя'], [7, 'Привет'], [8, 'Назад'],
    [9, 'Купил'], [9, 'Да'], [9, 'Нет'],
  ]);
  const html = [
    '<!-- Комментарий -->',
    '<button title="Закрыть" onclick="toast(\'Готово\')">Сохранить</button>',
    '<input placeholder="Поиск" value="Иван">',
    '<p translate="no"><b>RU · Русский</b></p><style>.a::after{content:"Стиль"}</style>',
    '<script>',
    "toast('Из скрипта'); // 'не это'",
    '</script>',
  ].join('\n');
  assert.deepEqual(htmlTexts(html).map((t) => [t.line, t.text]), [
    [2, 'Закрыть'], [2, 'Готово'], [2, 'Сохранить'], [3, 'Поиск'], [6, 'Из скрипта'],
  ]);
});

// Each dictionary file read alone, to check its entries and to name the file of a bad one.
function dictionaryEntries(file) {
  const phrases = [];
  const words = [];
  const templates = [];
  const collect = (into) => (table) => { for (const k of Object.keys(table)) into.push([k, table[k]]); };
  vm.runInNewContext(readFileSync(file, 'utf8'),
    { krPhrases: collect(phrases), krWords: collect(words), krTemplates: collect(templates) });
  return { phrases, words, templates };
}

test('dictionary entries give an Uzbek and an English text with no Cyrillic', () => {
  const bad = [];
  for (const file of filesUnder(join(webDir, 'i18n', 'dict'))) {
    const { phrases, words, templates } = dictionaryEntries(file);
    const name = relative(webDir, file);
    for (const [ru, pair] of [...phrases, ...words]) {
      const ok = Array.isArray(pair) && pair.length === 2 &&
        pair.every((t) => typeof t === 'string' && !CYRILLIC.test(t));
      if (!ok) bad.push(`${name}: «${ru}» → ${JSON.stringify(pair)}`);
      if (!CYRILLIC.test(ru)) bad.push(`${name}: «${ru}» has no Russian text`);
    }
    for (const [ru] of words) {
      if (!/^[\u0400-\u04FF-]+$/.test(ru)) bad.push(`${name}: word «${ru}» is not one word`);
    }
    // A composed text's translations hold the same parts, each once.
    const parts = (t) => [...t.matchAll(/\{@?(\w+)\}/g)].map((m) => m[1]).sort().join(',');
    for (const [ru, pair] of templates) {
      const ok = Array.isArray(pair) && pair.length === 2 && pair.every((t) => typeof t === 'string' &&
        !CYRILLIC.test(t) && parts(t) === parts(ru) && !/\{@/.test(t));
      if (!ok) bad.push(`${name}: «${ru}» → ${JSON.stringify(pair)}`);
    }
  }
  assert.deepEqual(bad, []);
});

test('every Russian text of the pages translates into Uzbek and English', async (t) => {
  const source = assemble('i18n/i18n.js');
  const uz = runTranslator(source, 'uz');
  const en = runTranslator(source, 'en');
  for (const file of pageSources()) {
    const name = relative(webDir, file);
    await t.test(name, () => {
      const missing = [];
      for (const { line, text } of textsOf(file)) {
        const left = [['uz', uz], ['en', en]].filter(([, w]) => CYRILLIC.test(w.krT(text)));
        if (left.length) missing.push(`${name}:${line} «${text}» (${left.map(([l]) => l).join(', ')})`);
      }
      assert.ok(missing.length === 0,
        `${missing.length} texts of ${name} have no translation:\n${missing.join('\n')}`);
    });
  }
});

// The error texts the server answers with (jsonError(…, status, "…"), a value joined with "+"
// standing for a name or an error, and the text after it) are shown as they come, so they
// translate too.
test('every error text the server answers with translates into Uzbek and English', () => {
  const source = assemble('i18n/i18n.js');
  const langs = [['uz', runTranslator(source, 'uz')], ['en', runTranslator(source, 'en')]];
  const cppFiles = ['server', 'office', 'desktop', 'telegram', 'leads', 'core', 'app']
    .flatMap((d) => filesUnder(join(webDir, '..', d))).filter((f) => f.endsWith('.cpp') && !f.endsWith('_test.cpp'));
  const missing = [];
  let seen = 0;
  for (const file of cppFiles) {
    const src = readFileSync(file, 'utf8');
    const pattern = /jsonError\([^,()]+,\s*\d{3},\s*"((?:[^"\\]|\\.)*)"(\s*\+\s*\w+(?:\([^()]*\))?(?:\s*\+\s*"((?:[^"\\]|\\.)*)")?)?/g;
    for (const m of src.matchAll(pattern)) {
      if (!CYRILLIC.test(m[1])) continue;
      seen++;
      const text = m[1] + (m[2] ? '12:30' + (m[3] || '') : '');
      const left = langs.filter(([, w]) => CYRILLIC.test(w.krT(text))).map(([l]) => l);
      if (left.length) missing.push(`${relative(webDir, file)}: «${text}» (${left.join(', ')})`);
    }
  }
  assert.ok(seen > 40, `only ${seen} error texts found: the pattern no longer matches the code`);
  assert.deepEqual(missing, []);
});

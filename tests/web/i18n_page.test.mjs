// The translation script in Chromium, served by a real `serve` process as "/img/i18n.js":
// the language selector of the sign-in screen and the choice surviving a reload; on a bare
// page of the server's origin, the watcher's rules (first pass, text and attributes added
// later, inputs, editable and marked elements left alone) and the translated browser dialogs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveWithHead, launchBrowser, desktop, shot } from './lib/harness.mjs';

let srv;
let browser;
before(async () => {
  ({ srv } = await serveWithHead());
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await srv?.close(); });

// A page of the server's origin (so local storage holds "kr-lang") with nothing but the
// translation script and a few elements.
const barePage = `<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8"><title>Все клиенты</title>
<script src="/img/i18n.js"></script></head>
<body>
<p id="count">5 клиентов</p>
<button id="save" title="Сохранить" data-tip="Закрыть">Сохранить</button>
<input id="name" placeholder="Имя" value="Сохранить">
<textarea id="note">Сохранить</textarea>
<div id="marked" data-noi18n><b>Сохранить</b><span title="Закрыть">Закрыть</span></div>
<div id="no" translate="no">Сохранить</div>
<code id="code">Сохранить</code>
<div id="edit" contenteditable="true">Сохранить</div>
</body></html>`;

async function openBare(lang) {
  const page = await browser.newPage(desktop);
  await page.route('**/i18n-bare', (route) => route.fulfill({ contentType: 'text/html', body: barePage }));
  await page.goto(srv.url + '/i18n-bare');
  await page.evaluate((l) => localStorage.setItem('kr-lang', l), lang);
  await page.reload();
  return page;
}

const texts = (page) => page.evaluate(() => {
  const t = (id) => document.getElementById(id);
  return {
    lang: document.documentElement.lang,
    title: document.title,
    count: t('count').textContent,
    save: [t('save').textContent, t('save').title, t('save').dataset.tip],
    name: [t('name').value, t('name').placeholder],
    left: [t('note').value, t('marked').innerHTML, t('no').textContent, t('code').textContent,
      t('edit').textContent],
  };
});

const untouched = ['Сохранить', '<b>Сохранить</b><span title="Закрыть">Закрыть</span>',
  'Сохранить', 'Сохранить', 'Сохранить'];

test('the first pass translates text, title and attributes by the chosen language', async () => {
  const want = {
    uz: { title: 'Barcha mijozlar', count: '5 mijoz', save: ['Saqlash', 'Saqlash', 'Yopish'], ph: 'Ism' },
    en: { title: 'All clients', count: '5 clients', save: ['Save', 'Save', 'Close'], ph: 'Name' },
  };
  for (const lang of ['uz', 'en']) {
    const page = await openBare(lang);
    const got = await texts(page);
    assert.equal(got.lang, lang);
    assert.equal(got.count, want[lang].count);
    assert.deepEqual(got.save, want[lang].save);
    assert.deepEqual(got.name, ['Сохранить', want[lang].ph]);
    assert.deepEqual(got.left, untouched);
    // The desktop page's own dictionary gives the title; only check it when it has the entry.
    if (await page.evaluate(() => 'Все клиенты' in window.I18N.phrases)) assert.equal(got.title, want[lang].title);
    await page.close();
  }
  const page = await openBare('ru');
  const got = await texts(page);
  assert.equal(got.lang, 'ru');
  assert.equal(got.count, '5 клиентов');
  await page.close();
});

test('text and attributes that arrive later are translated; typed Cyrillic is not', async () => {
  const page = await openBare('en');
  await page.fill('#name', 'Сохранить Иван');
  await page.click('#edit');
  await page.keyboard.type(' Закрыть');
  await page.evaluate(() => {
    const add = document.createElement('div');
    add.id = 'added';
    add.innerHTML = '<span>Осталось 3 дня</span><img alt="Фото" src="data:,"><input placeholder="Поиск">';
    document.body.appendChild(add);
    document.getElementById('count').firstChild.nodeValue = '12 клиентов';
    document.getElementById('save').setAttribute('title', 'Удалить');
    document.title = 'Загрузка…';
  });
  const got = await page.evaluate(() => ({
    added: [document.querySelector('#added span').textContent, document.querySelector('#added img').alt,
      document.querySelector('#added input').placeholder],
    count: document.getElementById('count').textContent,
    saveTitle: document.getElementById('save').title,
    title: document.title,
    typed: [document.getElementById('name').value, document.getElementById('edit').textContent],
  }));
  assert.deepEqual(got, {
    added: ['Left 3 days', 'Photo', 'Search'],
    count: '12 clients',
    saveTitle: 'Delete',
    title: 'Loading…',
    typed: ['Сохранить Иван', 'Сохранить Закрыть'],
  });
  await shot(page, 'i18n-bare-en');
  await page.close();
});

test('alert, confirm and prompt show their message translated', async () => {
  const page = await openBare('uz');
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push([d.type(), d.message(), d.defaultValue()]);
    await (d.type() === 'alert' ? d.accept() : d.accept('Иван'));
  });
  const answers = await page.evaluate(() => {
    alert('Сохранено');
    return [confirm('Удалить?'), prompt('Имя', 'Иванов')];
  });
  assert.deepEqual(seen, [
    ['alert', 'Saqlandi', ''], ['confirm', "O'chirilsinmi?", ''], ['prompt', 'Ism', 'Иванов'],
  ]);
  assert.deepEqual(answers, [true, 'Иван']);
  await page.close();
});

// The sign-in screen with its language selector, once the splash has gone.
async function signInScreen(page) {
  const select = page.locator('select[data-kr-lang]').first();
  await select.waitFor({ state: 'visible', timeout: 15000 });
  await page.waitForFunction(() => !document.getElementById('splash') || document.getElementById('splash').hidden,
    null, { timeout: 15000 });
  return select;
}

test('the sign-in screen switches language by its selector, and the choice survives a reload', async () => {
  const page = await browser.newPage(desktop);
  await page.goto(srv.url + '/app');
  let select = await signInScreen(page);
  await shot(page, 'i18n-signin-ru');
  for (const [lang, option, signIn] of [['uz', "UZ · O'zbekcha", 'Kirish'], ['en', 'EN · English', 'Sign in']]) {
    await Promise.all([page.waitForEvent('load'), select.selectOption(lang)]);
    await page.reload();
    select = await signInScreen(page);
    const got = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      stored: localStorage.getItem('kr-lang'),
      shown: document.querySelector('select[data-kr-lang]').selectedOptions[0].textContent,
      body: document.body.innerText,
    }));
    assert.equal(got.lang, lang);
    assert.equal(got.stored, lang);
    assert.equal(got.shown, option);
    assert.ok(got.body.includes(signIn), `"${signIn}" missing from: ${got.body}`);
    await shot(page, `i18n-signin-${lang}`);
  }
  await page.close();
});

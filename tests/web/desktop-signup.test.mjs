// Cloud sign-up from the "client" edition's desktop run: the address slug made from the
// agency name, the form's checks, the registration service (a loopback fake) and signing in
// to the new CRM once it answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { join } from 'node:path';
import { repoDir, serveWithHead, startDesktop, launchBrowser, desktop, shot } from './lib/harness.mjs';

test('the slug is the transliterated agency name with "-" for every other run', () => {
  const ctx = vm.createContext({});
  vm.runInContext(readFileSync(join(repoDir, 'web/desktop/frame/signup.js'), 'utf8'), ctx);
  const cases = [
    ['Саёҳат Тур', 'sayohat-tur'],
    ['Ўзбек Тур «Қуёш»', 'ozbek-tur-quyosh'],
    ['Ғалаба — Щедрый подъезд', 'galaba-schedryy-podezd'],
    ['Travel & Co., 2024!', 'travel-co-2024'],
    ['  «»  ', ''],
    ['Очень длинное название туристического агентства', 'ochen-dlinnoe-nazvanie-turisti'],
    ['Жемчужина Юга Чарвака', 'zhemchuzhina-yuga-charvaka'],
    ['Агентство ' + 'я'.repeat(8), 'agentstvo-yayayayayayayaya'],
  ];
  for (const [name, slug] of cases) assert.equal(ctx.slugFromName(name), slug, name);
  assert.equal(ctx.slugFromName('Тур ' + 'x'.repeat(25) + ' ок'), 'tur-' + 'x'.repeat(25), 'no "-" at the end');
  assert.equal(ctx.cleanSlug('Моя-CRM_01 '), '-crm01');
});

// The registration service: records the form, answers with the new CRM's address.
function fakeRegistry(crmUrl) {
  const forms = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      forms.push({ path: req.url, form: JSON.parse(body) });
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ ok: true, url: crmUrl, host: 'sayohat.crm.test', login: 'Директор' }));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`, forms, close: () => server.close(),
  })));
}

let cloud;
let registry;
let run;
let browser;

before(async () => {
  ({ srv: cloud } = await serveWithHead({}, 'Директор', 'secret12'));
  registry = await fakeRegistry(cloud.url);
  run = await startDesktop({ edition: 'kalmorin-crm', env: { KR_SAAS_BASE: registry.url } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await run?.close();
  registry?.close();
  await cloud?.close();
});

test('a new agency signs up, and the page signs in to its new CRM', async () => {
  const page = await browser.newPage(desktop);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(run.url + '/');
  await page.waitForSelector('#pre-body h2:text-is("Вход в вашу CRM")');
  await page.waitForSelector('#splash', { state: 'hidden' });
  await shot(page, 'desktop-cloud-connect');
  assert.equal(await page.locator('.found').count(), 0, 'no discovery in the client edition');

  await page.click('[data-act=signup]');
  await page.fill('[name=company]', 'Саёҳат Тур');
  assert.equal(await page.inputValue('[name=slug]'), 'sayohat-tur');
  await page.fill('[name=slug]', 'Sayohat_Uz!');
  assert.equal(await page.inputValue('[name=slug]'), 'sayohatuz');
  await page.fill('[name=company]', 'Саёҳат Тур Плюс');
  assert.equal(await page.inputValue('[name=slug]'), 'sayohatuz', 'an edited slug stays');
  assert.equal(await page.inputValue('[name=phone]'), '+998 ');

  const submit = () => page.click('#pre-body button[type=submit]');
  const steps = [
    [() => {}, 'Заполните поле «ФИО директора»'],
    [() => page.fill('[name=director]', 'Каримова Дилноза'), 'Заполните поле «Город»'],
    [() => page.fill('[name=city]', 'Ташкент'), 'Заполните поле «Телефон»'],
    [() => page.fill('[name=phone]', '+998 90 12'), 'Заполните поле «Телефон»'],
    [() => page.fill('[name=phone]', '+998 90 123 45 67'), 'Заполните поле «Имя для входа»'],
    [() => page.fill('[name=login]', 'Директор'), 'Заполните поле «Пароль»'],
    [() => page.fill('[name=password]', 'secre'), 'Пароль — не короче 6 символов'],
    [() => page.fill('[name=password]', 'secret12'), 'Отметьте согласие с условиями'],
  ];
  for (const [change, message] of steps) {
    await change();
    await submit();
    await page.waitForSelector(`.pre-err:text-is("${message}")`);
  }
  assert.equal(registry.forms.length, 0, 'nothing sent while the form is incomplete');
  await page.click('[value=visa]');
  await page.check('[name=agree]');
  await shot(page, 'desktop-signup');
  await submit();

  await page.waitForSelector('#pre-body h2:text-is("Ваша CRM готова")');
  assert.match(await page.textContent('#pre-body'), /sayohat\.crm\.test/);
  await page.waitForSelector('#shell:not([hidden])', { timeout: 20000 });
  assert.equal(await page.textContent('.su-name'), 'Директор');
  assert.equal(registry.forms.length, 1);
  assert.equal(registry.forms[0].path, '/reg');
  assert.deepEqual(registry.forms[0].form, {
    biz: 'visa', company: 'Саёҳат Тур Плюс', slug: 'sayohatuz', director: 'Каримова Дилноза',
    city: 'Ташкент', phone: '+998 90 123 45 67', telegram: '', email: '', login: 'Директор',
    password: 'secret12', agree: true,
  });
  assert.deepEqual(errors, []);
  await page.close();
});

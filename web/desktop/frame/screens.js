// Screens before sign-in: first-run set-up, connecting to a server, creating the head,
// signing in, and the screens for a server that does not answer or is not ready.

function showPre(html) {
  leaveApplication();
  byId('shell').hidden = true;
  byId('pre').hidden = false;
  const body = byId('pre-body');
  body.innerHTML = html;
  byId('pre-lang').innerHTML = langSelectHtml();
  revealPage();
  const first = body.querySelector('input:not([type=hidden]):not([type=radio]), select');
  if (first) first.focus();
  return body;
}

function preHead(title, text) {
  return '<h2>' + esc(title) + '</h2>' + (text ? '<p class="pre-text">' + esc(text) + '</p>' : '');
}

function preField(label, name, attrs) {
  return '<label class="fld"><span>' + esc(label) + '</span><input name="' + name + '" ' +
    (attrs || '') + '></label>';
}

function preFieldValue(form, name) {
  const el = form.querySelector('[name="' + name + '"]');
  return el ? el.value : '';
}

function preErrorLine() {
  return '<div class="pre-err" role="alert"></div>';
}

function preSetError(box, text) {
  const el = box.querySelector('.pre-err');
  el.textContent = text || '';
  el.hidden = !text;
}

// Runs a form action with its button disabled; a thrown error is shown in the form.
async function preBusy(box, button, action) {
  button.disabled = true;
  preSetError(box, '');
  try {
    await action();
  } catch (e) {
    preSetError(box, e.message);
  } finally {
    button.disabled = false;
  }
}

function showSetup() {
  let legacy = '';
  if (info.legacy > 0) {
    legacy = '<div class="pre-warn"><span>' + esc('Найдено клиентов из прошлой версии:') +
      '</span> <b>' + esc(info.legacy) + '</b><br><span>' +
      esc('Выберите «Главный компьютер», чтобы продолжить работу с ними.') + '</span></div>';
  }
  const box = showPre(preHead('Первый запуск', 'Как будет работать этот компьютер?') + legacy +
    preChoice('server', 'Главный компьютер',
      'Хранит все данные. Остальные компьютеры офиса подключаются к нему.') +
    preChoice('agent', 'Компьютер агента', 'Подключается к главному компьютеру офиса.') +
    preErrorLine());
  box.querySelector('[data-act=server]').addEventListener('click', (e) =>
    preBusy(box, e.currentTarget, becomeMainComputer));
  box.querySelector('[data-act=agent]').addEventListener('click', () => showConnect());
}

function preChoice(act, title, text) {
  return '<button type="button" class="choice" data-act="' + act + '"><b>' + esc(title) +
    '</b><span>' + esc(text) + '</span></button>';
}

async function becomeMainComputer() {
  await localPost('/api/local/setup', { mode: 'server' });
  toast('Если Windows спросит разрешение для сети — нажмите «Разрешить»');
  await startSequence();
}

function showConnect() {
  if (info.edition === 'client') showCloudConnect();
  else showOfficeConnect();
}

function showOfficeConnect() {
  const box = showPre(preHead('Подключение к главному компьютеру') +
    '<div class="found" data-found></div>' +
    '<button type="button" class="btn" data-act="scan">' + esc('Искать снова') + '</button>' +
    '<form class="pre-form" data-form>' +
    preField('Адрес главного компьютера', 'server', 'placeholder="192.168.1.20" autocomplete="off"') +
    '<button type="submit" class="btn primary">' + esc('Подключиться') + '</button></form>' +
    preErrorLine() + '<div data-check></div>' + preBackLink());
  const scan = box.querySelector('[data-act=scan]');
  scan.addEventListener('click', () => discoverServers(box));
  box.querySelector('[data-found]').addEventListener('click', (e) => {
    const b = e.target.closest('[data-server]');
    if (b) preBusy(box, b, () => connectTo(box, b.dataset.server));
  });
  box.querySelector('[data-form]').addEventListener('submit', (e) => {
    e.preventDefault();
    const server = preFieldValue(e.currentTarget, 'server').trim();
    preBusy(box, e.currentTarget.querySelector('button'), () => connectTo(box, server));
  });
  preWireBack(box);
  discoverServers(box);
}

async function discoverServers(box) {
  const list = box.querySelector('[data-found]');
  const scan = box.querySelector('[data-act=scan]');
  list.innerHTML = '<p class="pre-text">' + esc('Ищу главный компьютер в сети…') + '</p>';
  scan.disabled = true;
  let found = [];
  try {
    found = await localGet('/api/local/discover');
  } catch (e) {
    found = [];
  }
  scan.disabled = false;
  if (!box.isConnected) return;
  if (!Array.isArray(found) || !found.length) {
    list.innerHTML = '<p class="pre-text">' +
      esc('Главный компьютер не найден. Введите его адрес ниже.') + '</p>';
    return;
  }
  list.innerHTML = found.map((f) => '<button type="button" class="found-item" data-server="' +
    esc(f.server) + '"><b>' + esc(f.hostname || 'Главный компьютер') + '</b><span>' +
    esc(f.server) + '</span></button>').join('');
}

// Tests the address; on success this computer becomes an agent of that server.
async function connectTo(box, server) {
  const check = box.querySelector('[data-check]');
  check.innerHTML = '';
  if (!server) throw new Error('Укажите адрес сервера');
  const t = await localPost('/api/local/test', { server });
  if (!t.ok) {
    check.innerHTML = failedCheck(t.server || server);
    return;
  }
  await localPost('/api/local/setup', { mode: 'agent', server: t.server });
  storeToken('');
  await startSequence();
}

function failedCheck(address) {
  const points = [
    'Программа запущена на главном компьютере.',
    'В настройках главного компьютера нет красного предупреждения о брандмауэре.',
    'Адрес совпадает с тем, что показан в настройках главного компьютера.',
  ];
  return '<div class="pre-warn"><p><span>' + esc('Не удалось подключиться к') + '</span> <b>' +
    esc(address) + '</b></p><p>' + esc('Проверьте:') + '</p><ol>' +
    points.map((p) => '<li>' + esc(p) + '</li>').join('') + '</ol></div>';
}

function preBackLink() {
  return '<button type="button" class="link" data-act="back">' + esc('Назад') + '</button>';
}

function preWireBack(box) {
  box.querySelector('[data-act=back]').addEventListener('click', () => {
    if (info.mode) startSequence();
    else if (info.edition === 'client') showCloudConnect();
    else showSetup();
  });
}

function showCloudConnect() {
  const box = showPre(preHead('Вход в вашу CRM', 'Введите адрес, который вы получили при регистрации.') +
    '<form class="pre-form" data-form>' +
    preField('Адрес CRM', 'server', 'placeholder="agency.example.uz" autocomplete="off"') +
    '<button type="submit" class="btn primary">' + esc('Подключиться') + '</button></form>' +
    preErrorLine() + '<div data-check></div>' +
    '<div class="pre-alt"><span>' + esc('Ещё нет своей CRM?') + '</span> ' +
    '<button type="button" class="link" data-act="signup">' + esc('Зарегистрировать агентство') +
    '</button></div>' + (info.mode ? preBackLink() : ''));
  box.querySelector('[data-form]').addEventListener('submit', (e) => {
    e.preventDefault();
    const server = preFieldValue(e.currentTarget, 'server').trim();
    preBusy(box, e.currentTarget.querySelector('button'), () => connectCloud(box, server));
  });
  box.querySelector('[data-act=signup]').addEventListener('click', () => showSignUp());
  if (info.mode) preWireBack(box);
}

async function connectCloud(box, server) {
  const check = box.querySelector('[data-check]');
  check.innerHTML = '';
  if (!server) throw new Error('Укажите адрес сервера');
  const t = await localPost('/api/local/test', { server });
  if (!t.ok) {
    check.innerHTML = '<div class="pre-warn"><span>' + esc('Не удалось подключиться к') +
      '</span> <b>' + esc(t.server || server) + '</b><br><span>' +
      esc('Проверьте адрес и подключение к интернету.') + '</span></div>';
    return;
  }
  await localPost('/api/local/setup', { mode: 'agent', server: t.server });
  storeToken('');
  await startSequence();
}

function showCreateHead() {
  const box = showPre(preHead('Создание руководителя',
    'Руководитель видит всё и добавляет сотрудников. Придумайте имя и пароль.') +
    '<form class="pre-form" data-form>' +
    preField('Имя', 'name', 'autocomplete="off" maxlength="40"') +
    preField('Пароль', 'password', 'type="password" autocomplete="new-password"') +
    preField('Повторите пароль', 'repeat', 'type="password" autocomplete="new-password"') +
    '<button type="submit" class="btn primary">' + esc('Создать') + '</button></form>' +
    preErrorLine());
  box.querySelector('[data-form]').addEventListener('submit', (e) => {
    e.preventDefault();
    const f = e.currentTarget;
    preBusy(box, f.querySelector('button'), () => createHead(f));
  });
}

async function createHead(f) {
  const name = preFieldValue(f, 'name').trim();
  const password = preFieldValue(f, 'password');
  if (!name) throw new Error('Заполните поле «Имя»');
  if (password.length < 4) throw new Error('Пароль должен быть не короче 4 символов');
  if (password !== preFieldValue(f, 'repeat')) throw new Error('Пароли не совпадают');
  const r = await api('POST', '/api/setup-admin', { name, password });
  signedIn(r, name);
}

function signedIn(reply, name) {
  storeToken(reply.token);
  localStorage.setItem(KEY_LAST, name);
  me = reply.user;
  return enterApplication();
}

async function showSignIn(message) {
  let names = [];
  try {
    const list = await api('GET', '/api/users-public');
    if (Array.isArray(list)) names = list;
  } catch (e) {
    names = [];
  }
  const last = localStorage.getItem(KEY_LAST) || '';
  const who = names.length
    ? '<label class="fld"><span>' + esc('Сотрудник') + '</span><select name="name">' +
      names.map((n) => '<option' + (n === last ? ' selected' : '') + ' value="' + esc(n) + '">' +
        esc(n) + '</option>').join('') + '</select></label>'
    : preField('Имя', 'name', 'autocomplete="username" value="' + esc(last) + '"');
  const box = showPre(preHead('Вход', message) + '<form class="pre-form" data-form>' + who +
    preField('Пароль', 'password', 'type="password" autocomplete="current-password"') +
    '<button type="submit" class="btn primary">' + esc('Войти') + '</button></form>' +
    preErrorLine() + (info.mode === 'agent' ? '<button type="button" class="link" ' +
    'data-act="server">' + esc('Сменить сервер') + '</button>' : ''));
  const form = box.querySelector('[data-form]');
  if (names.length) form.querySelector('[name=password]').focus();
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    preBusy(box, form.querySelector('button'), () => signIn(form));
  });
  const change = box.querySelector('[data-act=server]');
  if (change) change.addEventListener('click', () => showConnect());
}

async function signIn(form) {
  const name = preFieldValue(form, 'name').trim();
  const password = preFieldValue(form, 'password');
  if (!name) throw new Error('Заполните поле «Имя»');
  const r = await api('POST', '/api/login', { name, password });
  await signedIn(r, name);
}

function showOffline() {
  const box = showPre(preHead('Нет связи с сервером') +
    '<p class="pre-text"><span>' + esc('Главный компьютер:') + '</span> <b>' +
    esc(info.server || '') + '</b></p>' +
    '<p class="pre-text">' + esc('Проверьте, что он включён и программа на нём запущена.') + '</p>' +
    '<div class="pre-row"><button type="button" class="btn primary" data-act="retry">' +
    esc('Попробовать снова') + '</button><button type="button" class="btn" data-act="server">' +
    esc('Сменить сервер') + '</button></div>');
  box.querySelector('[data-act=retry]').addEventListener('click', () => startSequence());
  box.querySelector('[data-act=server]').addEventListener('click', () => showConnect());
}

function showStartError(text) {
  const box = showPre(preHead('Ошибка запуска', text) +
    '<button type="button" class="btn primary" data-act="retry">' + esc('Попробовать снова') +
    '</button>');
  box.querySelector('[data-act=retry]').addEventListener('click', () => startSequence());
}

function showNotReady() {
  const box = showPre(preHead('Сервер ещё не готов',
    'Руководитель ещё не создан на сервере. Обновите страницу чуть позже.') +
    '<button type="button" class="btn primary" data-act="retry">' + esc('Обновить') + '</button>');
  box.querySelector('[data-act=retry]').addEventListener('click', () => startSequence());
}

// Inside Telegram, for an account that is not linked to any staff member.
function showStaffOnly() {
  const box = showPre(preHead('CRM только для сотрудников',
    'Эта программа — рабочее место сотрудников агентства.') +
    '<button type="button" class="btn primary" data-act="close">' + esc('Закрыть') + '</button>' +
    '<button type="button" class="link" data-act="staff">' + esc('Я сотрудник — войти паролем') +
    '</button>');
  box.querySelector('[data-act=close]').addEventListener('click', () => tgClose());
  box.querySelector('[data-act=staff]').addEventListener('click', () =>
    showSignIn('Войдите именем и паролем, которые вам выдал руководитель.'));
}

// Staff ("Сотрудники", head only): presence, month's sales, Telegram link/check/unlink, new
// password, avatar, deletion and the new-staff form. Refreshed every 10 seconds by the frame.
'use strict';

const staffState = { bot: '', root: null };

async function staffLoad() {
  const [users, tg] = await Promise.all([api('GET', '/api/users'), api('GET', '/api/tg/info').catch(() => ({}))]);
  USERS = Array.isArray(users) ? users : [];
  staffState.bot = tg.bot || '';
}

function staffTgHtml(u) {
  if (u.tgLinked) {
    return '<div class="mg-tg on">✈ ' + esc(u.tgName || 'Telegram привязан') + ' ' +
      mgButton('tgtest', 'проверить', 'link', ' data-id="' + esc(u.id) + '"') +
      mgButton('tgoff', 'отвязать', 'link', ' data-id="' + esc(u.id) + '"') + '</div>';
  }
  if (!staffState.bot) return '<div class="mg-tg mg-dim">' + esc('Telegram-бот не подключён') + '</div>';
  return '<div class="mg-tg">' + mgButton('tglink', 'Привязать Telegram', 'small', ' data-id="' + esc(u.id) + '"') + '</div>';
}

function staffCardHtml(u, month) {
  const f = staffFigures(ALL, u.name, month);
  const self = me && u.id === me.id;
  const online = typeof u.seenAgo === 'number' && u.seenAgo < 30;
  return '<div class="mg-staff-card" data-id="' + esc(u.id) + '">' +
    '<div class="mg-staff-top"><button type="button" class="mg-ava-btn" data-act="avatar" data-id="' + esc(u.id) +
    '" title="Сменить аватар">' + avatarHtml(u) + '</button><div><div class="mg-staff-name">' + esc(u.name) +
    (self ? ' <span class="mg-dim">' + esc('(вы)') + '</span>' : '') + '</div><div class="mg-staff-role">' +
    esc(u.role === 'admin' ? 'Руководитель' : 'Агент') + '</div><div class="mg-presence' + (online ? ' on' : '') + '">' +
    esc(presenceText(u)) + '</div></div></div>' +
    '<div class="mg-staff-figs"><div><b>' + f.month + '</b> / ' + kpi + '<span>' + esc('продаж в этом месяце') + '</span></div>' +
    '<div><b>' + esc(curText(f.commission)) + '</b><span>' + esc('комиссия за месяц') + '</span></div>' +
    '<div><b>' + f.sales + '</b><span>' + esc('продаж всего') + '</span></div>' +
    '<div><b>' + f.added + '</b><span>' + esc('клиентов добавил') + '</span></div></div>' +
    staffTgHtml(u) + '<div class="mg-staff-acts">' + mgButton('password', 'Новый пароль', 'small', ' data-id="' + esc(u.id) + '"') +
    (self ? '' : mgButton('delete', 'Удалить', 'small danger', ' data-id="' + esc(u.id) + '"')) + '</div></div>';
}

function staffDrawList() {
  const root = staffState.root;
  if (!root || !root.isConnected) return;
  const month = mgMonthNow();
  root.querySelector('.mg-staff-list').innerHTML = USERS.map((u) => staffCardHtml(u, month)).join('') ||
    mgEmpty('Сотрудников нет');
}

function staffFormHtml() {
  return mgCard('Новый сотрудник', '<form class="mg-form mg-staff-form"><label class="mg-field">' + esc('Имя') +
    '<input name="name" maxlength="40" autocomplete="off"></label><label class="mg-field">' + esc('Пароль') +
    '<input name="password" type="text" autocomplete="new-password"></label><label class="mg-field">' + esc('Роль') +
    '<select name="role"><option value="agent">' + esc('Агент') + '</option><option value="admin">' + esc('Руководитель') +
    '</option></select></label>' + mgButton('add', 'Добавить', 'primary') + '</form>');
}

const STAFF_PASSWORD_MIN = 4;
const STAFF_PASSWORD_SHORT = 'Пароль должен быть не короче 4 символов';

// What the server would refuse in the new-staff form, found before sending: [field, message].
function staffAddProblem(form, body) {
  const field = (name) => form.querySelector('[name="' + name + '"]');
  if (!body.name) return [field('name'), 'Укажите имя'];
  const lower = body.name.toLowerCase();
  if (USERS.some((u) => String(u.name).toLowerCase() === lower)) return [field('name'), 'Сотрудник с таким именем уже есть'];
  if (Array.from(body.password).length < STAFF_PASSWORD_MIN) return [field('password'), STAFF_PASSWORD_SHORT];
  return null;
}

async function staffAdd(root) {
  const form = root.querySelector('.mg-staff-form');
  const value = (name) => form.querySelector('[name="' + name + '"]').value;
  const body = { name: value('name').trim().replace(/\s+/g, ' '), password: value('password'), role: value('role') };
  clearFieldErrors(form);
  const problem = staffAddProblem(form, body);
  if (problem) return showFieldError(problem[0], problem[1]);
  try {
    await api('POST', '/api/users', body);
    toast('Сотрудник добавлен: ' + body.name);
    form.reset();
    await refreshStaff();
  } catch (e) {
    toast(e.message);
  }
}

async function staffTgLink(id) {
  const u = USERS.find((x) => x.id === id);
  try {
    const r = await api('POST', '/api/users/' + id + '/tglink');
    const body = '<p>' + esc('Отправьте эту ссылку сотруднику ' + (u ? u.name : '') + '. Он откроет её в Telegram и нажмёт «Старт».') +
      '</p><div class="mg-linkbox"><input readonly class="mg-tglink" value="' + esc(r.link) + '"></div><p class="mg-note">' +
      esc('Ссылка действует 3 дня.') + '</p>';
    openDialog({ title: 'Привязать Telegram', body, buttons: [{ text: 'Закрыть' },
      { text: 'Копировать', primary: true, onClick: () => { mgCopy(r.link); return false; } }] });
  } catch (e) {
    toast(e.message);
  }
}

async function staffTgTest(id) {
  try {
    await api('POST', '/api/users/' + id + '/tgtest');
    toast('Проверочное сообщение отправлено');
  } catch (e) {
    toast(e.message);
  }
}

async function staffTgOff(id) {
  if (!(await askConfirm('Отвязать Telegram? Уведомления перестанут приходить.'))) return;
  try {
    await api('DELETE', '/api/users/' + id + '/tg');
    await refreshStaff();
  } catch (e) {
    toast(e.message);
  }
}

function staffPassword(id) {
  const u = USERS.find((x) => x.id === id);
  const d = openDialog({ title: 'Новый пароль: ' + (u ? u.name : ''), body: '<label class="mg-field">' + esc('Пароль') +
    '<input name="pass" type="text" autocomplete="new-password"></label><p class="mg-note">' +
    esc('Сотрудник выйдет на всех устройствах и войдёт с новым паролем.') + '</p>',
  buttons: [{ text: 'Отмена' }, { text: 'Сохранить', primary: true, onClick: async () => {
    const field = d.el.querySelector('[name=pass]');
    if (Array.from(field.value).length < STAFF_PASSWORD_MIN) {
      showFieldError(field, STAFF_PASSWORD_SHORT);
      return false;
    }
    try {
      await api('PUT', '/api/users/' + id, { password: field.value });
      toast('Пароль изменён');
      return true;
    } catch (e) {
      toast(e.message);
      return false;
    }
  } }] });
}

async function staffDelete(id) {
  const u = USERS.find((x) => x.id === id);
  if (!u || !(await askConfirm('Удалить сотрудника ' + u.name + '? Он больше не сможет войти. Его клиенты и продажи останутся в программе.'))) return;
  try {
    await api('DELETE', '/api/users/' + id);
    playSound('delete');
    await refreshStaff();
  } catch (e) {
    toast(e.message);
  }
}

// Avatar: an image file from the computer, or the brand avatar, or initials.
function staffAvatar(id) {
  const u = USERS.find((x) => x.id === id);
  if (!u) return;
  const d = openDialog({ title: 'Аватар: ' + u.name, body: '<div class="mg-form"><input type="file" accept="image/png,image/jpeg,image/webp" name="file"></div>',
    buttons: [
      { text: 'Инициалы', onClick: () => staffSetAvatar(u, '') },
      { text: 'Фирменный', onClick: () => staffSetAvatar(u, 'kalm') },
      { text: 'Загрузить', primary: true, onClick: async () => {
        const input = d.el.querySelector('[name=file]');
        const file = input.files[0];
        if (!file) { showFieldError(input, 'Выберите картинку'); return false; }
        try {
          const up = await mgUpload(file);
          return staffSetAvatar(u, up.id);
        } catch (e) {
          toast(e.message);
          return false;
        }
      } },
    ] });
}

async function staffSetAvatar(u, avatar) {
  try {
    const self = me && u.id === me.id;
    const r = self ? await api('POST', '/api/me/avatar', { avatar }) : await api('POST', '/api/users/' + u.id + '/avatar', { avatar });
    Object.assign(u, r && r.id ? r : { avatar });
    if (self) {
      me.avatar = avatar;
      if (typeof drawSideUser === 'function') drawSideUser();
    }
    staffDrawList();
    return true;
  } catch (e) {
    toast(e.message);
    return false;
  }
}

async function refreshStaff() {
  try {
    await staffLoad();
  } catch (e) {
    return;
  }
  staffDrawList();
}

function staffRender(main) {
  const root = mgRoot(main, 'mg-staff', {
    add: () => staffAdd(root),
    tglink: (b) => staffTgLink(b.dataset.id),
    tgtest: (b) => staffTgTest(b.dataset.id),
    tgoff: (b) => staffTgOff(b.dataset.id),
    password: (b) => staffPassword(b.dataset.id),
    delete: (b) => staffDelete(b.dataset.id),
    avatar: (b) => staffAvatar(b.dataset.id),
  });
  staffState.root = root;
  root.innerHTML = '<div class="mg-staff-list"></div>' + staffFormHtml();
  root.querySelector('.mg-staff-form').addEventListener('submit', (e) => { e.preventDefault(); staffAdd(root); });
  staffDrawList();
  refreshStaff();
}

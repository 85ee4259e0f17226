// Settings ("Настройки", head only): one panel each for the agents' connection, the server,
// website and Instagram leads, Telegram with the internet address, the cloud bot, business
// kind, feedback, data, the KPI plan and sounds. Status parts refresh without touching inputs.
'use strict';

const stgState = { root: null, online: null, onlineTimer: 0, site: null, meta: null, cloud: null, feedback: false,
  stars: 0, asked: '' };

// What another screen may open the settings at: the panels that do it (the first one this
// computer has) and the field that gets the focus. The cloud bot's panel comes a moment later.
const STG_ASKED = {
  bot: [['online', 'cloud'], '[name=tgToken], [name=cloudToken]'],
  plan: [['plan'], '[name=kpi]'],
  data: [['data'], ''],
};

function stgPanel(id, title, inner) {
  return '<section class="mg-card mg-set" data-panel="' + id + '"><h3>' + esc(title) + '</h3>' + inner + '</section>';
}

function stgStatus(name) {
  return '<div class="mg-set-status" data-status="' + name + '"></div>';
}

function stgFill(name, html) {
  const root = stgState.root;
  if (!root || !root.isConnected) return;
  const box = root.querySelector('[data-status="' + name + '"]');
  if (box) box.innerHTML = html;
}

function stgInput(name) {
  const el = stgState.root && stgState.root.querySelector('[name="' + name + '"]');
  return el ? el.value.trim() : '';
}

function stgAgo(seconds) {
  if (!seconds) return '—';
  return new Date(seconds * 1000).toLocaleString('ru-RU', { timeZone: 'Asia/Tashkent' });
}

// Opens the settings with the panel of `what` (a key of STG_ASKED) in view and marked.
function openSettingsAt(what) {
  stgState.asked = what;
  openView('settings');
}

// `final`: no panel will come later, so a request this computer has no panel for is dropped.
function stgShowAsked(final) {
  const root = stgState.root;
  const asked = STG_ASKED[stgState.asked];
  if (!asked || !root || !root.isConnected) return;
  const panel = asked[0].map((id) => root.querySelector('[data-panel="' + id + '"]')).find(Boolean);
  if (!panel) {
    if (final) stgState.asked = '';
    return;
  }
  stgState.asked = '';
  panel.classList.add('mg-set-asked');
  panel.scrollIntoView({ block: 'start' });
  const field = asked[1] && panel.querySelector(asked[1]);
  if (field) field.focus({ preventScroll: true });
}

// ---- connection of agents and the server -------------------------------------------------

function stgConnectionPanel() {
  const ips = (info.ips || []).join('  или  ') || '—';
  return stgPanel('conn', 'Подключение агентов', '<p>' + esc('Адрес этого компьютера для агентов:') + ' <b class="mg-addr">' +
    esc(ips) + '</b></p>' + stgStatus('conn') +
    '<label class="mg-check"><input type="checkbox" name="autostart"' + (info.autostart ? ' checked' : '') + '> ' +
    esc('Запускать вместе с Windows') + '</label><div class="mg-row">' +
    mgButton('folder', 'Открыть папку с данными', 'small') + mgButton('quit', 'Остановить сервер', 'small danger') +
    mgButton('toagent', 'Сделать этот компьютер агентом', 'small') + '</div>');
}

function stgDrawConnection() {
  const online = (USERS || []).filter((u) => typeof u.seenAgo === 'number' && u.seenAgo < 30).map((u) => u.name);
  const fw = info.firewall === false
    ? '<p class="mg-warn">' + esc('Подключения с других компьютеров закрыты') + ' ' + mgButton('firewall', 'Разрешить подключения', 'small primary') + '</p>'
    : '<p class="mg-ok">' + esc('Подключения с других компьютеров разрешены') + '</p>';
  stgFill('conn', fw + '<p>' + esc('Сейчас в сети:') + ' ' + esc(online.join(', ') || 'никого') + '</p>');
}

async function stgFirewall() {
  toast('Подтвердите запрос Windows');
  try {
    const r = await localPost('/api/local/firewall', {});
    info.firewall = !!r.ok;
    stgDrawConnection();
    toast(r.ok ? 'Подключения разрешены' : 'Не удалось открыть подключения');
  } catch (e) {
    toast(e.message);
  }
}

async function stgQuit() {
  if (!(await askConfirm('Остановить сервер? Агенты не смогут работать, пока программа не запущена снова.'))) return;
  try {
    await localPost('/api/local/quit', {});
  } catch (e) {
    // the program is ending
  }
  document.body.innerHTML = '<div class="mg-stopped">' + esc('Сервер остановлен. Окно можно закрыть.') + '</div>';
}

async function stgToAgent() {
  if (!(await askConfirm('Сделать этот компьютер агентом? Он будет подключаться к другому главному компьютеру.'))) return;
  if (typeof leaveApplication === 'function') leaveApplication();
  if (typeof showConnect === 'function') showConnect();
}

function stgServerPanel() {
  return stgPanel('server', 'Сервер', '<p>' + esc('Главный компьютер:') + ' <b>' + esc(info.server || '—') + '</b></p>' +
    mgButton('toagent', 'Сменить сервер', 'small'));
}

// ---- website leads -----------------------------------------------------------------------

function stgSitePanel() {
  return stgPanel('site', 'Заявки с сайта', '<p class="mg-note">' + esc('Вставьте этот ключ в файл lead.php на сайте, затем укажите адрес файла.') +
    '</p><div class="mg-row"><input readonly name="siteKey" class="mg-key"> ' + mgButton('sitecopy', 'Копировать', 'small') + '</div>' +
    '<div class="mg-row"><input name="siteUrl" placeholder="https://ваш-сайт/lead/lead.php"> ' +
    mgButton('siteon', 'Подключить', 'small primary') + '</div>' + stgStatus('site'));
}

function stgDrawSite() {
  const s = stgState.site;
  if (!s) return;
  const key = stgState.root && stgState.root.querySelector('[name=siteKey]');
  if (key && key.value !== s.key) key.value = s.key || '';
  const url = stgState.root && stgState.root.querySelector('[name=siteUrl]');
  if (url && !url.value && document.activeElement !== url) url.value = s.url || '';
  if (!s.connected) return stgFill('site', '<p class="mg-dim">' + esc('Сайт не подключён') + '</p>');
  stgFill('site', '<p class="mg-ok">' + esc('Проверяю новые заявки каждые 2 минуты') + '</p>' +
    '<p>' + esc('Последняя проверка:') + ' ' + esc(stgAgo(s.checked)) + ' · ' + esc('Всего заявок на сайте:') + ' ' +
    esc(String(s.total || 0)) + '</p>' + (s.error ? '<p class="mg-warn">' + esc(s.error) + '</p>' : '') +
    '<div class="mg-row">' + mgButton('sitesync', 'Проверить сейчас', 'small') + mgButton('siteoff', 'Отключить', 'small danger') + '</div>');
}

async function stgLoadSite() {
  try {
    stgState.site = await localGet('/api/local/site');
    stgDrawSite();
  } catch (e) {
    stgFill('site', '<p class="mg-warn">' + esc(e.message) + '</p>');
  }
}

async function stgSiteSave(url) {
  try {
    stgState.site = await localPost('/api/local/site', { url });
    if (!url) stgState.root.querySelector('[name=siteUrl]').value = '';
    stgDrawSite();
    toast(url ? 'Сайт подключён' : 'Сайт отключён');
  } catch (e) {
    toast(e.message);
  }
}

async function stgSiteSync() {
  try {
    const r = await localPost('/api/local/site/sync', {});
    toast('Новых заявок: ' + (r.added || 0));
    stgLoadSite();
  } catch (e) {
    toast(e.message);
  }
}

// ---- Instagram leads ---------------------------------------------------------------------

function stgMetaPanel() {
  return stgPanel('meta', 'Заявки из Instagram и Facebook', stgStatus('meta'));
}

function stgMetaConnectForm() {
  return '<p class="mg-note">' + esc('Из Graph API Explorer: ID приложения, секрет приложения и маркер доступа пользователя.') + '</p>' +
    '<div class="mg-form"><label class="mg-field">' + esc('ID приложения') + '<input name="metaApp"></label>' +
    '<label class="mg-field">' + esc('Секрет приложения') + '<input name="metaSecret" type="password"></label>' +
    '<label class="mg-field">' + esc('Маркер доступа') + '<input name="metaToken" type="password"></label>' +
    mgButton('metaconnect', 'Подключить', 'primary') + '</div>';
}

function stgMetaFormsHtml(forms) {
  if (!forms || !forms.length) return '';
  return mgTable(['Форма', 'Статус', 'Заявки'], forms.map((f) => [esc(f.name || ''), esc(f.status || ''),
    f.error ? '<span class="mg-neg">' + esc(f.error) + '</span>' : esc(String(f.new || 0))]));
}

function stgDrawMeta() {
  const m = stgState.meta;
  if (!m) return;
  // The refresh must not wipe what the head is typing into the connect form.
  const sig = JSON.stringify(m);
  if (sig === stgState.metaSig) return;
  stgState.metaSig = sig;
  let html = '';
  if (m.pages && m.pages.length) {
    html += '<p>' + esc('Выберите страницу компании:') + '</p><div class="mg-row">' + m.pages.map((p) =>
      mgButton('metapage', p.name || p.id, 'small', ' data-id="' + esc(p.id) + '"')).join('') + '</div>';
  }
  if (m.connected) {
    html += '<p class="mg-ok">' + esc('Подключена страница:') + ' <b>' + esc(m.page || '') + '</b></p>' +
      '<p>' + esc('Последняя проверка:') + ' ' + esc(stgAgo(m.checked)) + '</p>' +
      (m.error ? '<p class="mg-warn">' + esc(m.error) + '</p>' : '') + stgMetaFormsHtml(m.forms) +
      '<div class="mg-row">' + mgButton('metasync', 'Проверить сейчас', 'small') + mgButton('metaoff', 'Отключить', 'small danger') +
      mgButton('notify', 'Уведомления на рабочем столе', 'small') + '</div>';
  } else if (!(m.pages && m.pages.length)) {
    html += stgMetaConnectForm();
  }
  stgFill('meta', html);
}

async function stgLoadMeta() {
  try {
    stgState.meta = await localGet('/api/local/meta');
    stgDrawMeta();
  } catch (e) {
    stgFill('meta', '<p class="mg-warn">' + esc(e.message) + '</p>');
  }
}

async function stgMetaCall(path, body, done) {
  try {
    const r = await localPost(path, body);
    if (path.endsWith('/sync')) toast('Новых заявок: ' + (r.added || 0));
    if (done) toast(done);
    await stgLoadMeta();
  } catch (e) {
    toast(e.message);
  }
}

async function stgNotify() {
  if (!('Notification' in window)) return toast('Уведомления не поддерживаются');
  const p = await Notification.requestPermission();
  toast(p === 'granted' ? 'Уведомления включены' : 'Уведомления не разрешены');
}

// ---- Telegram and the internet address ---------------------------------------------------

function stgOnlinePanel() {
  return stgPanel('online', 'Telegram и Mini App', '<div class="mg-row"><input name="tgToken" type="password" placeholder="' +
    esc('Токен бота от @BotFather') + '"> ' + mgButton('tgsave', 'Сохранить токен', 'small primary') + '</div>' + stgStatus('bot') +
    '<h4>' + esc('Доступ из интернета') + '</h4>' + stgStatus('tunnel') +
    '<details class="mg-details"><summary>' + esc('Постоянный адрес (Cloudflare)') + '</summary><div class="mg-form">' +
    '<label class="mg-field">' + esc('Токен туннеля') + '<input name="cfToken" type="password"></label>' +
    '<label class="mg-field">' + esc('Домен') + '<input name="cfDomain" placeholder="crm.example.uz"></label><div class="mg-row">' +
    mgButton('cfsave', 'Сохранить', 'small primary') + mgButton('cfquick', 'Вернуть быстрый адрес', 'small') + '</div></div></details>');
}

const TUNNEL_STATES = {
  download: 'Скачиваю программу туннеля',
  start: 'Запускаю туннель…',
  on: 'Туннель работает',
  retry: 'Переподключаюсь',
  error: 'Ошибка туннеля',
};

function stgDrawOnline() {
  const o = stgState.online;
  if (!o) return;
  let bot;
  if (o.bot) {
    bot = '<p class="mg-ok">' + esc('Бот подключён:') + ' <b>@' + esc(o.bot) + '</b></p><p class="mg-note">' +
      esc('Сводка в 09:00, копия базы в 21:00, продажи — сразу') + '</p>' +
      mgButton('tgclear', 'Отключить бота', 'small danger');
  } else if (o.hasToken) {
    bot = o.botErr ? '<p class="mg-warn">' + esc(o.botErr) + '</p>' : '<p class="mg-dim">' + esc('Подключаю бота…') + '</p>';
  } else {
    bot = '<p class="mg-dim">' + esc('Бот не подключён') + '</p>';
  }
  stgFill('bot', bot);
  let tun = '<label class="mg-check"><input type="checkbox" name="tunnel"' + (o.tunnel ? ' checked' : '') + '> ' +
    esc('Открыть CRM из интернета') + '</label>';
  if (o.tunnel) {
    const label = TUNNEL_STATES[o.tunState] || 'Туннель выключен';
    tun += '<p class="mg-tun t-' + esc(o.tunState || 'off') + '">' + esc(label) +
      (o.tunState === 'download' ? ': ' + (o.tunPct || 0) + '%' : '') + '</p>';
    if (o.tunState === 'download') tun += '<div class="mg-progress"><span style="width:' + (o.tunPct || 0) + '%"></span></div>';
    if (o.tunState === 'on' && o.tunURL) {
      tun += '<p>' + esc('Адрес:') + ' <a href="' + esc(safeUrl(o.tunURL) || '#') + '" target="_blank" rel="noopener">' + esc(o.tunURL) + '</a> ' +
        mgButton('copyurl', 'Копировать', 'small', ' data-url="' + esc(o.tunURL) + '"') + '</p>';
    }
    if (o.tunErr && (o.tunState === 'retry' || o.tunState === 'error')) tun += '<p class="mg-warn">' + esc(o.tunErr) + '</p>';
    if (o.app) tun += '<p class="mg-note">' + esc('Mini App в Telegram:') + ' ' + esc(o.app) + '</p>';
  }
  if (o.hasCf) tun += '<p class="mg-note">' + esc('Постоянный адрес:') + ' ' + esc(o.cfDomain || '') + '</p>';
  stgFill('tunnel', tun);
}

function stgOnlineDelay(o) {
  if (!o) return 5000;
  const busy = o.tunState === 'download' || o.tunState === 'start' || (o.hasToken && !o.bot && !o.botErr);
  return busy ? 1500 : 5000;
}

async function stgLoadOnline() {
  clearTimeout(stgState.onlineTimer);
  if (!stgState.root || !stgState.root.isConnected || info.mode !== 'server') return;
  try {
    stgState.online = await localGet('/api/local/online');
    stgDrawOnline();
  } catch (e) {
    stgFill('bot', '<p class="mg-warn">' + esc(e.message) + '</p>');
  }
  stgState.onlineTimer = setTimeout(stgLoadOnline, stgOnlineDelay(stgState.online));
}

async function stgOnlineSave(body, done) {
  try {
    stgState.online = await localPost('/api/local/online', body);
    stgDrawOnline();
    if (done) toast(done);
    stgLoadOnline();
    return true;
  } catch (e) {
    toast(e.message);
    return false;
  }
}

// ---- the agency's bot on the cloud server ------------------------------------------------

function stgCloudPanel() {
  return stgPanel('cloud', 'Telegram-бот агентства', '<div class="mg-row"><input name="cloudToken" type="password" placeholder="' +
    esc('Токен бота от @BotFather') + '"> ' + mgButton('cloudsave', 'Сохранить', 'small primary') + '</div>' + stgStatus('cloud'));
}

function stgDrawCloud() {
  const c = stgState.cloud;
  if (!c) return;
  stgFill('cloud', c.bot ? '<p class="mg-ok">' + esc('Бот подключён:') + ' <b>@' + esc(c.bot) + '</b></p>' +
    (c.app ? '<p class="mg-note">' + esc('Mini App:') + ' ' + esc(c.app) + '</p>' : '')
    : (c.botErr ? '<p class="mg-warn">' + esc(c.botErr) + '</p>' : '<p class="mg-dim">' + esc(c.hasToken ? 'Подключаю бота…' : 'Бот не подключён') + '</p>'));
}

async function stgCloudSave() {
  try {
    await api('PUT', '/api/cloud/bot', { token: stgInput('cloudToken') });
    toast('Сохранено');
    setTimeout(async () => { stgState.cloud = await api('GET', '/api/cloud/bot').catch(() => stgState.cloud); stgDrawCloud(); }, 1500);
  } catch (e) {
    toast(e.message);
  }
}

// ---- business kind, feedback, plan, sounds -----------------------------------------------

function stgBroadcastPanel() {
  return stgPanel('bcast', 'Рассылка клиентам', '<p class="mg-note">' +
    esc('Горящие туры подписанным клиентам в Telegram: по хештегам, с фото и кнопками.') + '</p>' +
    mgButton('bcast', 'Новая рассылка', 'small primary'));
}

function stgBizPanel() {
  return stgPanel('biz', 'Вид бизнеса', '<div class="mg-row">' +
    '<label class="mg-check"><input type="radio" name="biz" value="tour"' + (BIZ !== 'visa' ? ' checked' : '') + '> ' + esc('Турагентство') + '</label>' +
    '<label class="mg-check"><input type="radio" name="biz" value="visa"' + (BIZ === 'visa' ? ' checked' : '') + '> ' + esc('Визовый центр') + '</label>' +
    mgButton('bizsave', 'Сохранить', 'small primary') + '</div>');
}

async function stgBizSave() {
  const el = stgState.root.querySelector('[name=biz]:checked');
  try {
    await api('PUT', '/api/biz', { biz: el ? el.value : '' });
    location.reload();
  } catch (e) {
    toast(e.message);
  }
}

function stgFeedbackPanel() {
  let stars = '';
  for (let i = 1; i <= 5; i++) stars += '<button type="button" class="mg-star" data-act="star" data-n="' + i + '">★</button>';
  return stgPanel('feedback', 'Отзыв о программе', '<div class="mg-row"><select name="fbKind"><option value="review">' + esc('Отзыв') +
    '</option><option value="wish">' + esc('Пожелание') + '</option><option value="error">' + esc('Ошибка') + '</option></select>' +
    '<span class="mg-stars">' + stars + '</span></div><textarea name="fbText" rows="3" placeholder="' + esc('Напишите, что думаете') +
    '"></textarea><div class="mg-row">' + mgButton('fbsend', 'Отправить', 'small primary') + '</div>');
}

function stgDrawStars() {
  for (const s of stgState.root.querySelectorAll('.mg-star')) s.classList.toggle('on', Number(s.dataset.n) <= stgState.stars);
}

async function stgFeedbackSend() {
  const root = stgState.root;
  const kind = root.querySelector('[name=fbKind]').value;
  const text = stgInput('fbText');
  clearFieldErrors(root.querySelector('[data-panel=feedback]'));
  if (!text) return showFieldError(root.querySelector('[name=fbText]'), 'Напишите текст отзыва');
  if (kind === 'review' && !stgState.stars) return showFieldError(root.querySelector('.mg-stars'), 'Поставьте оценку');
  try {
    await api('POST', '/api/feedback', { kind, text, rating: kind === 'review' ? stgState.stars : 0 });
    stgState.root.querySelector('[name=fbText]').value = '';
    toast('Спасибо! Отзыв отправлен');
  } catch (e) {
    toast(e.message);
  }
}

function stgPlanPanel() {
  return stgPanel('plan', 'План KPI и бонусы', '<div class="mg-form mg-inline"><label class="mg-field">' + esc('План в месяц, туров') +
    '<input type="number" name="kpi" min="1" max="1000" value="' + kpi + '"></label><label class="mg-field">' +
    esc('Агенту сверх прайса, %') + '<input type="number" name="share" min="0" max="100" value="' + share + '"></label>' +
    '<label class="mg-field">' + esc('KPI-бонус, %') + '<input type="number" name="kpiPct" min="0" max="50" step="0.1" value="' + kpiPct +
    '"></label>' + mgButton('plansave', 'Сохранить', 'primary') + '</div>');
}

// The plan's fields with the ranges the server keeps them in: [name, min, max, whole, message].
const PLAN_FIELDS = [
  ['kpi', 1, 1000, true, 'План должен быть от 1 до 1000 туров'],
  ['share', 0, 100, true, 'Процент агенту должен быть от 0 до 100'],
  ['kpiPct', 0, 50, false, 'Процент KPI должен быть от 0 до 50'],
];

// A typed number inside [min, max] (whole when asked), or null.
function stgNumberIn(text, min, max, whole) {
  const t = String(text).trim().replace(',', '.');
  const n = Number(t);
  if (!t || !isFinite(n) || n < min || n > max || (whole && !Number.isInteger(n))) return null;
  return n;
}

async function stgPlanSave() {
  const panel = stgState.root.querySelector('[data-panel=plan]');
  clearFieldErrors(panel);
  const body = {};
  for (const [name, min, max, whole, message] of PLAN_FIELDS) {
    const n = stgNumberIn(stgInput(name), min, max, whole);
    if (n === null) return showFieldError(panel.querySelector('[name="' + name + '"]'), message);
    body[name] = n;
  }
  try {
    const r = await api('PUT', '/api/settings', body);
    kpi = r.kpi;
    share = r.share;
    kpiPct = r.kpiPct;
    localStorage.setItem(KEY_PLAN_SAVED, '1');
    toast('План сохранён');
  } catch (e) {
    toast(e.message);
  }
}

function stgSoundPanel() {
  const s = typeof soundSettings === 'function' ? soundSettings() : { on: true, vol: 0.6 };
  return stgPanel('sound', 'Звуки', '<div class="mg-row"><label class="mg-check"><input type="checkbox" name="sndOn"' +
    (s.on ? ' checked' : '') + '> ' + esc('Звуки включены') + '</label><label>' + esc('Громкость') +
    ' <input type="range" name="sndVol" min="0" max="1" step="0.05" value="' + s.vol + '"></label></div>');
}

function stgSoundSave() {
  if (typeof setSoundSettings !== 'function') return;
  setSoundSettings(stgState.root.querySelector('[name=sndOn]').checked, Number(stgState.root.querySelector('[name=sndVol]').value));
  playSound('click');
}

// ---- data --------------------------------------------------------------------------------

function stgDataPanel() {
  return stgPanel('data', 'Данные', '<p class="mg-note">' + esc('Программа каждый день сама сохраняет копию базы в папку «Резервные копии».') +
    '</p><div class="mg-row">' + mgButton('csv', 'Выгрузить клиентов в Excel', 'small') +
    mgButton('xlsx', 'Excel (.xlsx)', 'small') + mgButton('json', 'Скачать копию', 'small') +
    '<label class="btn small mg-file">' + esc('Загрузить копию') + '<input type="file" name="restore" accept=".json,application/json" hidden></label></div>');
}

function stgExportCsv() {
  mgDownload(clientsFileName(todayStr()), csvText(clientsCsvRows(ALL, share)));
  toast('Файл для Excel сохранён в «Загрузки»');
}

function stgExportXlsx() {
  const name = clientsFileName(todayStr()).replace(/\.csv$/, '');
  mgDownloadXlsx(name, 'Клиенты', clientsCsvRows(ALL, share), CLIENT_TYPES); // i18n-skip
}

function stgExportJson() {
  mgDownload('Kalmorin-копия-' + todayStr() + '.json', JSON.stringify(ALL, null, 1), 'application/json'); // i18n-skip
  toast('Копия сохранена в «Загрузки»');
}

async function stgRestore(input) {
  const file = input.files[0];
  input.value = '';
  if (!file) return;
  let list;
  try {
    list = JSON.parse(await file.text());
  } catch (e) {
    list = null;
  }
  if (!Array.isArray(list)) return toast('Это не файл копии клиентов');
  if (!(await askConfirm('Загрузить ' + list.length + ' клиентов из копии? Текущий список у всех сотрудников будет заменён.'))) return;
  try {
    await api('POST', '/api/import', list);
    await loadClients();
    toast('Копия загружена');
  } catch (e) {
    toast(e.message);
  }
}

// ---- the view ----------------------------------------------------------------------------

function stgActs() {
  return {
    firewall: stgFirewall, folder: () => localPost('/api/local/folder', {}).catch((e) => toast(e.message)),
    quit: stgQuit, toagent: stgToAgent,
    sitecopy: () => mgCopy(stgInput('siteKey')), siteon: () => stgSiteSave(stgInput('siteUrl')),
    siteoff: () => stgSiteSave(''), sitesync: stgSiteSync,
    metaconnect: () => stgMetaCall('/api/local/meta/connect', { appId: stgInput('metaApp'), appSecret: stgInput('metaSecret'),
      userToken: stgInput('metaToken') }),
    metapage: (b) => stgMetaCall('/api/local/meta/page', { pageId: b.dataset.id }, 'Страница подключена'),
    metasync: () => stgMetaCall('/api/local/meta/sync', {}),
    metaoff: async () => { if (await askConfirm('Отключить Instagram?')) stgMetaCall('/api/local/meta/off', {}, 'Instagram отключён'); },
    notify: stgNotify,
    tgsave: async () => { if (await stgOnlineSave({ tgToken: stgInput('tgToken') }, 'Токен сохранён')) stgState.root.querySelector('[name=tgToken]').value = ''; },
    tgclear: async () => { if (await askConfirm('Отключить бота?')) stgOnlineSave({ tgToken: '' }, 'Бот отключён'); },
    copyurl: (b) => mgCopy(b.dataset.url),
    cfsave: () => stgOnlineSave({ cfToken: stgInput('cfToken'), cfDomain: stgInput('cfDomain') }, 'Сохранено'),
    cfquick: () => stgOnlineSave({ cfToken: '', cfDomain: '' }, 'Быстрый адрес включён'),
    cloudsave: stgCloudSave, bizsave: stgBizSave,
    star: (b) => { stgState.stars = Number(b.dataset.n); stgDrawStars(); },
    fbsend: stgFeedbackSend, bcast: () => openBroadcast([]), plansave: stgPlanSave, csv: stgExportCsv, xlsx: stgExportXlsx, json: stgExportJson,
  };
}

function stgWire(root) {
  root.addEventListener('change', (e) => {
    const t = e.target;
    if (t.name === 'autostart') localPost('/api/local/autostart', { on: t.checked }).catch((err) => toast(err.message));
    if (t.name === 'tunnel') stgOnlineSave({ tunnel: t.checked });
    if (t.name === 'sndOn' || t.name === 'sndVol') stgSoundSave();
    if (t.name === 'restore') stgRestore(t);
  });
}

async function stgLoadOptional() {
  const [cloud, fb] = await Promise.all([api('GET', '/api/cloud/bot').catch(() => null),
    api('GET', '/api/feedback').catch(() => null)]);
  const root = stgState.root;
  if (!root || !root.isConnected) return;
  stgState.cloud = cloud;
  if (cloud && cloud.cloud && !cloud.fixed) {
    root.querySelector('[data-slot=cloud]').innerHTML = stgCloudPanel();
    stgDrawCloud();
  }
  if (fb && fb.on) root.querySelector('[data-slot=feedback]').innerHTML = stgFeedbackPanel();
  stgShowAsked(true);
}

// The frame's 10-second refresh on the main computer.
function refreshSettings() {
  if (!stgState.root || !stgState.root.isConnected) return;
  api('GET', '/api/users').then((list) => {
    if (Array.isArray(list)) USERS = list;
    stgDrawConnection();
  }).catch(() => {});
  stgLoadSite();
  stgLoadMeta();
}

function settingsRender(main) {
  const root = mgRoot(main, 'mg-settings', stgActs());
  stgState.root = root;
  stgState.metaSig = '';
  const server = info.mode === 'server';
  let html = '';
  if (server) html += stgConnectionPanel();
  if (info.mode === 'agent') html += stgServerPanel();
  if (server) html += stgOnlinePanel() + stgSitePanel() + stgMetaPanel();
  html += '<div data-slot="cloud"></div>' + stgBroadcastPanel() + stgPlanPanel() + stgBizPanel() + '<div data-slot="feedback"></div>' +
    stgDataPanel() + stgSoundPanel();
  root.innerHTML = '<div class="mg-set-grid">' + html + '</div>';
  stgWire(root);
  if (server) {
    stgDrawConnection();
    stgLoadSite();
    stgLoadMeta();
    stgLoadOnline();
  }
  stgShowAsked(false);
  stgLoadOptional();
}

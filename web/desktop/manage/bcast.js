// The Telegram broadcast dialog (head): kind, hashtags, text with "{имя}", photo and buttons,
// a live preview with the character limit, the recipient count, sending with progress, the
// history, and the clients who can only be written to by hand.
'use strict';

const bcState = { tags: [], photo: '', timer: 0, follow: 0, dlg: null };

function bcAllTags() {
  const counts = new Map();
  for (const c of ALL) for (const t of clientTags(c)) counts.set(t.toLowerCase(), (counts.get(t.toLowerCase()) || 0) + 1);
  return Array.from(counts).sort((a, b) => b[1] - a[1]).slice(0, 40).map(([t]) => t);
}

// The placeholder names the "{имя}" mark the server replaces, so it stays as typed.
function bcHint() {
  return 'Текст рассылки. {имя} заменится на имя клиента'; // i18n-skip
}

function bcBody(kind) {
  const tags = Array.from(new Set(bcState.tags.concat(bcAllTags())));
  return '<div class="mg-bc"><div class="mg-bc-form"><div class="mg-row"><label class="mg-field">' + esc('Кому') +
    '<select name="kind"><option value="tour"' + (kind !== 'visa' ? ' selected' : '') + '>' + esc('Клиенты туров') + '</option><option value="visa"' +
    (kind === 'visa' ? ' selected' : '') + '>' + esc('Клиенты виз') + '</option><option value="all">' + esc('Все клиенты') + '</option></select></label></div>' +
    '<div class="mg-bc-tags">' + (tags.length ? tags.map((t) => '<button type="button" class="mg-chip' + (bcState.tags.includes(t) ? ' on' : '') +
      '" data-tag="' + esc(t) + '">' + esc(t) + '</button>').join('') : '<span class="mg-dim">' + esc('Хештегов пока нет — получат все подписчики') + '</span>') +
    '</div><textarea name="text" rows="6" placeholder="' + esc(bcHint()) + '"></textarea>' +
    '<div class="mg-row"><label class="btn small mg-file">' + esc('Фото') + '<input type="file" name="photo" accept="image/png,image/jpeg,image/webp" hidden></label>' +
    '<span class="mg-bc-photo mg-dim"></span><label class="mg-check"><input type="checkbox" name="want" checked> ' + esc('Кнопка «🔥 Хочу этот тур»') + '</label></div>' +
    '<div class="mg-row"><input name="btnText" placeholder="' + esc('Текст кнопки-ссылки') + '" value="Подробнее"><input name="btnUrl" placeholder="https://"></div>' +
    '<div class="mg-bc-count"></div><div class="mg-bc-progress"></div></div>' +
    '<div class="mg-bc-side"><div class="mg-bc-phone"><div class="mg-bc-bubble"><div class="mg-bc-img" hidden></div><div class="mg-bc-text"></div>' +
    '<div class="mg-bc-btns"></div></div><div class="mg-bc-len"></div></div><h4>' + esc('История рассылок') + '</h4><div class="mg-bc-hist"></div></div></div>' +
    '<div class="mg-bc-manual"></div>';
}

function bcFilter(el) {
  return { kind: el.querySelector('[name=kind]').value, tags: bcState.tags.slice(), statuses: [] };
}

function bcDrawPreview(el) {
  const text = el.querySelector('[name=text]').value;
  const sample = (ALL.find((c) => c.tgSub === 'yes' && c.name) || { name: 'Анна' }).name; // i18n-skip
  const p = bcastPreview(text, sample, !!bcState.photo);
  el.querySelector('.mg-bc-text').textContent = p.text || '…';
  el.querySelector('.mg-bc-img').hidden = !bcState.photo;
  const btns = [];
  if (el.querySelector('[name=want]').checked) btns.push('🔥 Хочу этот тур');
  if (el.querySelector('[name=btnUrl]').value.trim()) btns.push(el.querySelector('[name=btnText]').value.trim() || 'Подробнее');
  el.querySelector('.mg-bc-btns').innerHTML = btns.map((b) => '<span>' + esc(b) + '</span>').join('');
  const len = el.querySelector('.mg-bc-len');
  len.textContent = p.length + ' / ' + p.limit;
  len.classList.toggle('over', p.length > p.limit);
}

async function bcCount(el) {
  const box = el.querySelector('.mg-bc-count');
  try {
    const [r, tgInfo] = await Promise.all([api('POST', '/api/broadcast/preview', bcFilter(el)), api('GET', '/api/tg/info').catch(() => ({}))]);
    const subLink = safeUrl(tgInfo.subLink);
    box.innerHTML = '<b>' + esc('Получат в Telegram:') + ' <span class="mg-bc-n">' + r.bot + '</span></b>' +
      (r.manual.length ? ' · ' + esc('вручную:') + ' ' + r.manual.length : '') + (r.none ? ' · ' + esc('без Telegram:') + ' ' + r.none : '') +
      (subLink ? '<p class="mg-note">' + esc('Ссылка для подписки:') + ' <a href="' + esc(subLink) + '" target="_blank" rel="noopener">' + esc(subLink) +
        '</a> ' + mgButton('copysub', 'Копировать', 'tiny', ' data-url="' + esc(subLink) + '"') + '</p>' : '');
    el.querySelector('.mg-bc-manual').innerHTML = r.manual.length ? '<h4>' + esc('Нет подписки — написать вручную') + '</h4><div class="mg-row">' +
      r.manual.map((m) => '<a class="mg-chip" href="https://t.me/' + esc(encodeURIComponent(normNick(m.tg))) + '" target="_blank" rel="noopener">' + esc(m.name) + ' @' +
      esc(m.tg) + '</a>').join('') + '</div>' : '';
    bcDrawBotState(el, r.botName);
  } catch (e) {
    box.textContent = e.message;
    // Nothing known about the bot: the server answers a send itself.
    el.querySelector('.dlg-foot .btn.primary').disabled = false;
  }
}

// Sending needs the bot: without it the button is off and a line beside it says why and
// where the bot is connected (these settings, or those of the main computer on an agent
// computer).
function bcDrawBotState(el, botName) {
  const send = el.querySelector('.dlg-foot .btn.primary');
  let note = el.querySelector('.mg-bc-nobot');
  send.disabled = !botName;
  if (botName) {
    if (note) note.remove();
    send.removeAttribute('aria-describedby');
    return;
  }
  if (!note) {
    note = document.createElement('p');
    note.className = 'mg-warn mg-bc-nobot';
    note.id = 'mg-bc-nobot';
    el.querySelector('.dlg-foot').prepend(note);
  }
  note.innerHTML = esc('Telegram-бот не подключён — без него рассылка не уйдёт.') + ' ' + (info.mode === 'agent'
    ? esc('Бота подключают в «Настройках» главного компьютера.')
    : mgButton('botsettings', 'Подключить бота в «Настройках»', 'link'));
  send.setAttribute('aria-describedby', note.id);
}

function bcHistoryHtml(list) {
  if (!list.length) return mgEmpty('Рассылок ещё не было');
  return list.map((b) => '<div class="mg-bc-item"><div><b>' + esc(new Date(b.at).toLocaleDateString('ru-RU')) + '</b> · ' + esc(b.by) +
    (b.done ? '' : ' · <span class="mg-warn">' + esc('отправляется') + '</span>') + '</div><div class="mg-dim">' + esc(String(b.text || '').split('\n')[0].slice(0, 80)) +
    '</div><div>' + esc('доставлено ' + b.sent + ' из ' + b.total) + (b.wants ? ' · ' + esc('🔥 хотят: ' + b.wants) : '') + '</div></div>').join('');
}

async function bcHistory(el) {
  try {
    const list = await api('GET', '/api/broadcasts');
    el.querySelector('.mg-bc-hist').innerHTML = bcHistoryHtml(Array.isArray(list) ? list : []);
  } catch (e) {
    el.querySelector('.mg-bc-hist').textContent = e.message;
  }
}

function bcDrawProgress(el, b) {
  const tried = b.sent + b.failed + b.blocked;
  const pct = b.total ? Math.round((tried / b.total) * 100) : 100;
  el.querySelector('.mg-bc-progress').innerHTML = '<div class="mg-progress"><span style="width:' + pct + '%"></span></div><p class="mg-bc-state">' +
    esc(b.done ? 'Рассылка завершена' : 'Отправляю…') + ' ' + esc('доставлено ' + b.sent + ' из ' + b.total) +
    (b.blocked ? ' · ' + esc('заблокировали: ' + b.blocked) : '') + (b.failed ? ' · ' + esc('ошибок: ' + b.failed) : '') + '</p>';
}

async function bcFollow(el, id) {
  clearTimeout(bcState.follow);
  if (!el.isConnected) return;
  try {
    const b = await api('GET', '/api/broadcast/' + id);
    bcDrawProgress(el, b);
    if (b.done) {
      toast('Рассылка завершена: доставлено ' + b.sent + ' из ' + b.total);
      bcHistory(el);
      return;
    }
  } catch (e) {
    toast(e.message);
  }
  bcState.follow = setTimeout(() => bcFollow(el, id), 1000);
}

// What the server would refuse in the message, found before sending: [name, message].
function bcProblem(el) {
  const text = el.querySelector('[name=text]').value.trim();
  if (!text) return ['text', 'Напишите текст сообщения'];
  const p = bcastPreview(text, '', !!bcState.photo);
  if (p.length > p.limit) {
    return ['text', bcState.photo ? 'С фото текст должен быть не длиннее 1000 символов (ограничение Telegram)'
      : 'Текст слишком длинный — не больше 4000 символов'];
  }
  const url = el.querySelector('[name=btnUrl]').value.trim();
  if (url && !/^https?:\/\//.test(url)) return ['btnUrl', 'Ссылка для кнопки должна начинаться с https://'];
  return null;
}

async function bcSend(el) {
  clearFieldErrors(el);
  const problem = bcProblem(el);
  if (problem) {
    showFieldError(el.querySelector('[name="' + problem[0] + '"]'), problem[1]);
    return false;
  }
  const text = el.querySelector('[name=text]').value.trim();
  const body = { ...bcFilter(el), text, photo: bcState.photo, want: el.querySelector('[name=want]').checked,
    btnText: el.querySelector('[name=btnText]').value.trim(), btnUrl: el.querySelector('[name=btnUrl]').value.trim() };
  try {
    const b = await api('POST', '/api/broadcast', body);
    playSound('save');
    bcDrawProgress(el, b);
    bcFollow(el, b.id);
  } catch (e) {
    toast(e.message);
  }
  return false;
}

function openBroadcast(tags, kind) {
  bcState.tags = (tags || []).map((t) => String(t).toLowerCase());
  bcState.photo = '';
  const d = openDialog({ title: 'Рассылка в Telegram', body: bcBody(kind || (typeof SECTION === 'string' ? SECTION : 'tour')), wide: true,
    buttons: [{ text: 'Закрыть' }, { text: 'Отправить', primary: true, onClick: () => bcSend(d.el) }] });
  const el = d.el;
  el.classList.add('mg-bc-dlg');
  el.querySelector('.dlg-foot .btn.primary').disabled = true; // until the bot is known to be there
  const recount = () => { clearTimeout(bcState.timer); bcState.timer = setTimeout(() => bcCount(el), 250); };
  el.addEventListener('input', () => bcDrawPreview(el));
  el.addEventListener('change', async (e) => {
    if (e.target.name === 'kind') recount();
    if (e.target.name === 'photo' && e.target.files[0]) {
      try {
        bcState.photo = (await mgUpload(e.target.files[0])).id;
        el.querySelector('.mg-bc-photo').textContent = e.target.files[0].name;
      } catch (err) {
        toast(err.message);
      }
    }
    bcDrawPreview(el);
  });
  el.addEventListener('click', (e) => {
    const chip = e.target.closest('[data-tag]');
    if (chip) {
      const t = chip.dataset.tag;
      bcState.tags = bcState.tags.includes(t) ? bcState.tags.filter((x) => x !== t) : bcState.tags.concat(t);
      chip.classList.toggle('on');
      recount();
    }
    const copy = e.target.closest('[data-act=copysub]');
    if (copy) mgCopy(copy.dataset.url);
    if (e.target.closest('[data-act=botsettings]')) {
      d.close();
      openSettingsAt('bot');
    }
  });
  bcDrawPreview(el);
  bcCount(el);
  bcHistory(el);
  return d;
}

// The first steps of a new agency, above the head's list of all clients: staff, the sales
// plan, the Telegram bot and the first clients, each a button to the place where it is done
// and marked once it is. The guide starts when the head first sees an empty CRM on this
// computer and goes for good once every step is done or the head hides it. What it knows
// comes from what the page already holds (the staff list, the plan, the clients) and from
// /api/tg/info for the bot.

const STEPS = [
  { key: 'staff', title: 'Добавьте сотрудников', text: 'Агенты входят в CRM под своими именами и паролями.',
    buttons: [['staff', 'Открыть «Сотрудники»']] },
  { key: 'plan', title: 'Задайте план продаж', text: 'Сколько туров в месяц ждёте от агента и какой бонус он получит.',
    buttons: [['plan', 'Открыть план']] },
  { key: 'bot', title: 'Подключите Telegram-бота', text: 'Через него приходят уведомления о продажах и уходят рассылки клиентам.',
    buttons: [['bot', 'Подключить бота']] },
  { key: 'clients', title: 'Добавьте или загрузите клиентов', text: 'По одному или всех сразу из копии базы.',
    buttons: [['client', '+ Клиент'], ['import', 'Загрузить из копии']] },
];

const stepsState = { bot: null, asked: false, html: '' };

function stepsStored() {
  const s = readStored(KEY_STEPS, {});
  return s && typeof s === 'object' ? s : {};
}

function storeSteps(change) {
  localStorage.setItem(KEY_STEPS, JSON.stringify({ ...stepsStored(), ...change }));
}

// Which steps are done, from what the page holds now. The server gives the plan's defaults
// for a plan never set, so a plan saved unchanged is known from this computer's own note.
function stepsDone() {
  const others = (Array.isArray(USERS) ? USERS : []).filter((u) => !me || u.id !== me.id);
  const planChanged = kpi !== 10 || share !== 30 || kpiPct !== 1;
  return {
    staff: others.length > 0,
    plan: planChanged || localStorage.getItem(KEY_PLAN_SAVED) === '1',
    bot: stepsState.bot === true,
    clients: ALL.length > 0,
  };
}

// The guide is for the head of this computer from the first empty list until it is finished;
// an agency that had clients before this computer's first look never gets it.
function stepsWanted() {
  if (!isHead() || listState.view !== 'all') return false;
  const stored = stepsStored();
  if (stored.off) return false;
  return stored.started === true || ALL.length === 0;
}

function stepButtonHtml([act, text], done) {
  return '<button type="button" class="btn small' + (done ? '' : ' primary') + '" data-step="' + act + '">' +
    esc(text) + '</button>';
}

function stepHtml(step, done) {
  // An agent computer reaches the bot through the main computer's settings.
  const remote = step.key === 'bot' && info.mode === 'agent';
  const acts = remote ? '<span class="cl-step-note">' + esc('В «Настройках» главного компьютера') + '</span>'
    : step.buttons.map((b) => stepButtonHtml(b, done)).join('');
  return '<li class="cl-step' + (done ? ' done' : '') + '" data-key="' + step.key + '">' +
    '<span class="cl-step-mark" aria-hidden="true">' + (done ? '✓' : '') + '</span>' +
    '<div class="cl-step-text"><div><b>' + esc(step.title) + '</b>' +
    (done ? ' <span class="cl-step-done">' + esc('готово') + '</span>' : '') + '</div>' +
    '<div class="cl-step-desc">' + esc(step.text) + '</div></div><div class="cl-step-acts">' + acts + '</div></li>';
}

function stepsHtml() {
  if (!stepsWanted()) return '';
  if (!stepsStored().started) storeSteps({ started: true });
  const done = stepsDone();
  if (STEPS.every((s) => done[s.key])) {
    storeSteps({ off: true });
    return '';
  }
  return '<div class="cl-steps-head"><h2>' + esc('Первые шаги') + '</h2>' +
    '<button type="button" class="cd-x" data-step="hide" title="Скрыть" aria-label="Скрыть">×</button></div>' +
    '<p class="cl-steps-lead">' + esc('Четыре шага, и CRM готова к работе всего агентства.') + '</p>' +
    '<ol class="cl-steps-list">' + STEPS.map((s) => stepHtml(s, done[s.key])).join('') + '</ol>';
}

// Drawn when the list opens and after every reload; unchanged steps are left as they are, so
// that a reload does not take the focus off a button of the guide.
function drawSteps() {
  const el = listState.el;
  if (!el || !el.isConnected) return;
  const box = el.querySelector('.cl-steps');
  const html = stepsHtml();
  if (html !== stepsState.html) {
    stepsState.html = html;
    box.innerHTML = html;
  }
  box.hidden = !html;
  if (html && stepsState.bot !== true && !stepsState.asked) askBotState();
}

// The bot's state, asked once per opening of the list (a list redraw does not ask again).
async function askBotState() {
  stepsState.asked = true;
  try {
    const r = await api('GET', '/api/tg/info');
    stepsState.bot = !!r.bot;
  } catch (e) {
    return; // unknown: the step stays open
  }
  if (stepsState.bot) drawSteps();
}

function onStepsClick(e) {
  const b = e.target.closest('[data-step]');
  if (!b) return;
  const act = b.dataset.step;
  if (act === 'hide') {
    storeSteps({ off: true });
    drawSteps();
    return;
  }
  if (act === 'client') return askNewClient();
  if (act === 'staff') {
    openView('staff');
    const name = document.querySelector('.mg-staff-form [name=name]');
    if (name) name.focus();
    return;
  }
  const panel = { plan: 'plan', bot: 'bot', import: 'data' }[act];
  if (panel && typeof openSettingsAt === 'function') openSettingsAt(panel);
}

function wireSteps(wrap) {
  stepsState.asked = false;
  stepsState.html = '';
  wrap.querySelector('.cl-steps').addEventListener('click', onStepsClick);
}

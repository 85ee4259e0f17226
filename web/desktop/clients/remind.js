// The reminder window: clients to call (reminder date today or earlier, grouped by that day)
// and own bought tours that need feedback (by return date), as compact rows shown a page at a
// time. Each row is handled in place; "Отложить все" moves every overdue call to tomorrow.
// The window never opens over another one: it waits until the open windows are closed. It
// closes 1.2 s after the last row is handled.

const REMIND_PAGE = 20;
const REMIND_SAVES_AT_ONCE = 4;

let remindShownOn = '';
let remindDialog = null;
let remindWaiting = null;  // { observer, force } while another window is open
// The open window's lists: `calls` and `feedback` (clients), how many rows of each are drawn,
// the ids handled, the ids whose postponement failed (→ message) and the count per day.
let rm = null;

function remindItems(today) {
  const calls = ALL.filter((c) => needsCall(c, today))
    .sort((a, b) => trimText(a.remind).localeCompare(trimText(b.remind)));
  const feedback = ALL.filter((c) => needsFeedback(c, today) && isOwnSale(c, me))
    .sort((a, b) => trimText(a.to).localeCompare(trimText(b.to)));
  return { calls, feedback };
}

function isOverdue(c, today) {
  return trimText(c.remind) < today;
}

function countByDay(calls) {
  const days = new Map();
  for (const c of calls) {
    const d = trimText(c.remind);
    days.set(d, (days.get(d) || 0) + 1);
  }
  return days;
}

// The class and title of a row: handled rows are faded, a failed postponement says why.
function rowAttrs(c, kind) {
  const failed = rm.failed.get(c.id);
  return ' class="rm-item' + kind + (rm.done.has(c.id) ? ' done' : '') + (failed ? ' fail' : '') + '"' +
    (failed ? ' title="' + esc('Не сохранено: ' + failed) + '"' : '') + ' data-id="' + esc(c.id) + '"';
}

function dayHeadHtml(c) {
  const day = trimText(c.remind);
  return '<div class="rm-day ' + (day < rm.today ? 'late' : 'now') + '">' + esc(remindBadge(c, rm.today)) +
    ' <span class="rm-n">· ' + rm.days.get(day) + '</span></div>';
}

function callItemHtml(c) {
  const bought = sectionOf(c) === 'visa' ? 'Согласован' : 'Купил тур';
  const off = rm.done.has(c.id) ? ' disabled' : '';
  const days = [1, 3, 7, 14].map((n) => '<button type="button" class="cl-chip" data-rm="call" data-days="' + n + '"' +
    off + '>' + n + ' ' + esc(plural(n, DAY_FORMS)) + '</button>').join('');
  const wish = firstLineOf(c.wish);
  return '<div' + rowAttrs(c, '') + '><div class="rm-who">' +
    '<b translate="no">' + esc(trimText(c.name)) + '</b>' +
    (trimText(c.phone) ? '<span class="rm-phone" translate="no">' + esc(c.phone) + '</span>' : '') +
    (wish ? '<span class="rm-wish" translate="no">' + esc(wish) + '</span>' : '') + '</div>' +
    '<div class="rm-acts"><span class="rm-days" title="' + esc('Позвонил — напомнить через:') + '">' + days + '</span>' +
    '<button type="button" class="btn small" data-rm="bought"' + off + '>' + esc(bought) + '</button>' +
    '<button type="button" class="btn small" data-rm="open"' + off + '>' + esc('Открыть') + '</button>' +
    '<button type="button" class="btn small" data-rm="stop"' + off + '>' + esc('Не напоминать') + '</button></div></div>';
}

function feedbackItemHtml(c) {
  const stage = tripStage(c, rm.today);
  const off = rm.done.has(c.id) ? ' disabled' : '';
  return '<div' + rowAttrs(c, ' fb') + '><div class="rm-who"><b translate="no">' +
    esc(trimText(c.name)) + '</b>' + (trimText(c.tour) ? '<span translate="no">' + esc(c.tour) + '</span>' : '') +
    '<span class="rm-wish">' + esc(stage.label) + '</span></div>' +
    '<div class="rm-acts"><button type="button" class="btn small" data-rm="fb-yes"' + off + '>😊 ' + esc('Доволен') + '</button>' +
    '<button type="button" class="btn small" data-rm="fb-no"' + off + '>😞 ' + esc('Недоволен') + '</button>' +
    '<button type="button" class="btn small" data-rm="open"' + off + '>' + esc('Открыть') + '</button></div></div>';
}

// The drawn rows of a list: calls under a heading for each day of their reminder.
function rowsHtml(key) {
  const list = rm[key].slice(0, rm.shown[key]);
  if (key === 'feedback') return list.map(feedbackItemHtml).join('');
  let html = '';
  let day = null;
  for (const c of list) {
    if (trimText(c.remind) !== day) {
      day = trimText(c.remind);
      html += dayHeadHtml(c);
    }
    html += callItemHtml(c);
  }
  return html;
}

function moreHtml(key) {
  const total = rm[key].length;
  const shown = Math.min(rm.shown[key], total);
  if (shown >= total) return '';
  return '<span>' + esc('Показано') + ' ' + shown + ' ' + esc('из') + ' ' + total + '</span>' +
    '<button type="button" class="btn small" data-rm="more" data-list="' + key + '">' + esc('Показать ещё') + '</button>';
}

function postponeButtonHtml() {
  const late = rm.calls.some((c) => isOverdue(c, rm.today) && !rm.done.has(c.id));
  return late ? '<button type="button" class="btn small" data-rm="postpone" title="' +
    esc('Перенести на завтра все просроченные напоминания') + '"' + (rm.busy ? ' disabled' : '') + '>' +
    esc('Отложить все') + '</button>' : '';
}

function sectionHtml(key) {
  const list = rm[key];
  if (!list.length) return '';
  const calls = key === 'calls';
  const note = calls ? rm.note : null;
  return '<section class="rm-sec" data-list="' + key + '"><div class="rm-group"><span>' +
    esc(calls ? 'Нужно перезвонить' : 'Нужен отзыв') + ' · ' + list.length + '</span>' +
    (calls ? postponeButtonHtml() : '') + '</div>' +
    (note && note.text ? '<div class="rm-note' + (note.bad ? ' bad' : '') + '">' + esc(note.text) + '</div>' : '') +
    '<div class="rm-rows">' + rowsHtml(key) + '</div><div class="rm-more">' + moreHtml(key) + '</div></section>';
}

function drawSection(key) {
  const old = remindDialog.el.querySelector('.rm-sec[data-list="' + key + '"]');
  const box = document.createElement('div');
  box.innerHTML = sectionHtml(key);
  const fresh = box.firstElementChild;
  if (old && fresh) old.replaceWith(fresh);
  else if (old) old.remove();
  return fresh;
}

// Another window is open (the attendance clock, a card): the reminders come once every window
// is closed.
function remindAfterDialogs(force) {
  if (remindWaiting) {
    remindWaiting.force = remindWaiting.force || force;
    return;
  }
  const observer = new MutationObserver(() => {
    if (topDialog()) return;
    observer.disconnect();
    const again = remindWaiting.force;
    remindWaiting = null;
    showReminders(again);
  });
  remindWaiting = { observer, force };
  observer.observe(byId('dialogs'), { childList: true });
}

// Today's reminders: on entering and by choice at once (force), by the timer once a day.
function showReminders(force) {
  if (!me) return;
  const today = todayNow();
  if (!force && remindShownOn === today) return;
  if (remindDialog && !remindDialog.closed) return;
  const { calls, feedback } = remindItems(today);
  if (!calls.length && !feedback.length) return;
  if (topDialog()) {
    remindAfterDialogs(force);
    return;
  }
  remindShownOn = today;
  rm = { today, calls, feedback, shown: { calls: REMIND_PAGE, feedback: REMIND_PAGE }, done: new Set(),
    failed: new Map(), days: countByDay(calls), busy: false, note: null };
  const body = document.createElement('div');
  body.className = 'rm-list';
  body.innerHTML = sectionHtml('calls') + sectionHtml('feedback');
  remindDialog = openDialog({ title: 'Напоминания на сегодня', body, wide: true });
  remindDialog.el.classList.add('rm-dialog');
  body.addEventListener('click', onRemindClick);
  playSound('remind');
}

function rowsLeft() {
  return rm.calls.concat(rm.feedback).filter((c) => !rm.done.has(c.id)).length;
}

function closeWhenAllHandled() {
  if (rowsLeft()) return;
  const d = remindDialog;
  setTimeout(() => d.close(), 1200);
}

function markRowDone(item) {
  item.classList.add('done');
  item.classList.remove('fail');
  item.querySelectorAll('button').forEach((b) => { b.disabled = true; });
}

function markHandled(item) {
  if (!remindDialog || !remindDialog.el.contains(item)) return;
  rm.done.add(item.dataset.id);
  rm.failed.delete(item.dataset.id);
  markRowDone(item);
  const postpone = remindDialog.el.querySelector('[data-rm="postpone"]');
  if (postpone && !postponeButtonHtml()) postpone.remove();
  closeWhenAllHandled();
}

// The record to save: the stored client with the change, without the page's own marks.
function changedClient(c, change) {
  const next = { ...c, ...change };
  delete next.pending;
  return next;
}

async function saveFromReminder(item, change, text) {
  const c = ALL.find((x) => x.id === item.dataset.id);
  if (!c) return;
  try {
    await saveClient(changedClient(c, change));
    toast(text);
    playSound('save');
    markHandled(item);
    afterClientsChanged();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
  }
}

// The line under the calls heading: the progress of "Отложить все" and what failed.
function setCallsNote(text, bad) {
  rm.note = { text, bad };
  const sec = remindDialog.el.querySelector('.rm-sec[data-list="calls"]');
  if (!sec) return;
  let el = sec.querySelector('.rm-note');
  if (!el) {
    el = document.createElement('div');
    sec.querySelector('.rm-group').after(el);
  }
  el.className = 'rm-note' + (bad ? ' bad' : '');
  el.textContent = text;
}

// "Отложить все": every overdue call of the window not handled yet moves to tomorrow, a few
// saves at a time, each the same save as one row's. A save that fails leaves its client in the
// window, marked, so that nothing is lost and the button tries those again.
async function postponeAll(button) {
  const state = rm;
  const dlg = remindDialog;
  const todo = state.calls.filter((c) => isOverdue(c, state.today) && !state.done.has(c.id));
  if (!todo.length || state.busy) return;
  if (!(await askConfirm('Перенести на завтра все просроченные напоминания: ' + todo.length + '?'))) return;
  if (state !== rm || state.busy) return;
  const tomorrow = addDays(state.today, 1);
  state.busy = true;
  button.disabled = true;
  let next = 0;
  let moved = 0;
  const failed = new Map();
  const saveNext = async () => {
    while (next < todo.length) {
      const c = todo[next++];
      const stored = ALL.find((x) => x.id === c.id) || c;
      try {
        await saveClient(changedClient(stored, { remind: tomorrow }));
        state.done.add(c.id);
        state.failed.delete(c.id);
        moved++;
        const row = dlg.el.querySelector('.rm-item[data-id="' + CSS.escape(c.id) + '"]');
        if (row) markRowDone(row);
      } catch (e) {
        failed.set(c.id, e.message);
      }
      if (state === rm) setCallsNote('Откладываю… ' + (moved + failed.size) + ' / ' + todo.length, false);
    }
  };
  await Promise.all(Array.from({ length: REMIND_SAVES_AT_ONCE }, saveNext));
  state.busy = false;
  state.failed = failed;
  afterClientsChanged();
  if (moved) playSound('save');
  toast(failed.size ? 'Не сохранено: ' + failed.values().next().value : 'Отложено на завтра: ' + moved);
  if (dlg.closed || state !== rm) return;
  // The handled rows leave the list; those that failed are the oldest left, so they come first.
  state.calls = state.calls.filter((c) => !state.done.has(c.id));
  state.shown.calls = REMIND_PAGE;
  state.days = countByDay(state.calls);
  if (failed.size) {
    state.note = { text: 'Не удалось отложить: ' + failed.size + ' из ' + todo.length +
      '. Они остались в списке — нажмите «Отложить все» ещё раз.', bad: true };
  } else {
    state.note = { text: 'Отложено на завтра: ' + moved, bad: false };
  }
  if (!rowsLeft()) {
    setCallsNote(state.note.text, false);
    closeWhenAllHandled();
    return;
  }
  drawSection('calls');
}

function askFeedbackText(item, answer) {
  const c = ALL.find((x) => x.id === item.dataset.id);
  if (!c) return;
  const body = '<textarea class="rm-fbtext" rows="3" placeholder="' + esc(FB_HINTS[answer]) + '"></textarea>';
  openDialog({
    title: answer === 'yes' ? 'Доволен' : 'Недоволен',
    body,
    buttons: [{ text: 'Отмена' }, { text: 'Сохранить', primary: true, onClick: (d) => {
      const area = d.el.querySelector('.rm-fbtext');
      const text = area.value.trim();
      if (!text) {
        showFieldError(area, FB_HINTS[answer]);
        return false;
      }
      saveFromReminder(item, { fb: answer, fbText: text, fbDate: todayNow() }, 'Отзыв сохранён');
      return true;
    } }],
  });
}

function onRemindClick(e) {
  const b = e.target.closest('[data-rm]');
  if (!b) return;
  const act = b.dataset.rm;
  if (act === 'more') {
    rm.shown[b.dataset.list] += REMIND_PAGE;
    drawSection(b.dataset.list);
    return;
  }
  if (act === 'postpone') {
    postponeAll(b);
    return;
  }
  const item = b.closest('.rm-item');
  const c = ALL.find((x) => x.id === item.dataset.id);
  if (!c) return;
  const today = todayNow();
  if (act === 'call') {
    const days = Number(b.dataset.days);
    saveFromReminder(item, { called: today, remind: addDays(today, days) },
      'Напомню ' + dmy(addDays(today, days)));
  } else if (act === 'stop') {
    saveFromReminder(item, { remind: '' }, 'Напоминание снято');
  } else if (act === 'bought') {
    markHandled(item);
    const card = openCard(c);
    if (card) setStatus(card, 'bought');
  } else if (act === 'open') {
    openCard(c);
  } else if (act === 'fb-yes' || act === 'fb-no') {
    askFeedbackText(item, act === 'fb-yes' ? 'yes' : 'no');
  }
}

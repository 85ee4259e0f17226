// The reminder window: clients to call today (by reminder date) and own bought tours that
// need feedback (by return date), each handled in place; closes 1.2 s after the last one.

let remindShownOn = '';
let remindDialog = null;

function remindItems(today) {
  const calls = ALL.filter((c) => needsCall(c, today))
    .sort((a, b) => trimText(a.remind).localeCompare(trimText(b.remind)));
  const feedback = ALL.filter((c) => needsFeedback(c, today) && isOwnSale(c, me))
    .sort((a, b) => trimText(a.to).localeCompare(trimText(b.to)));
  return { calls, feedback };
}

function callItemHtml(c, today) {
  const bought = sectionOf(c) === 'visa' ? 'Согласован' : 'Купил тур';
  const days = [1, 3, 7, 14].map((n) => '<button type="button" class="cl-chip" data-rm="call" data-days="' + n +
    '">' + n + ' ' + esc(plural(n, DAY_FORMS)) + '</button>').join('');
  return '<div class="rm-item" data-id="' + esc(c.id) + '"><div class="rm-head"><b translate="no">' +
    esc(trimText(c.name)) + '</b> <span translate="no">' + esc(c.phone || '') + '</span>' +
    '<span class="cl-badge rm ' + (trimText(c.remind) < today ? 'late' : 'now') + '">' + esc(remindBadge(c, today)) +
    '</span></div>' + (trimText(c.wish) ? '<div class="rm-wish" translate="no">' + esc(firstLineOf(c.wish)) + '</div>' : '') +
    '<div class="rm-acts"><span class="rm-lbl">' + esc('Позвонил — напомнить через:') + '</span>' + days + '</div>' +
    '<div class="rm-acts"><button type="button" class="btn small" data-rm="bought">' + esc(bought) + '</button>' +
    '<button type="button" class="btn small" data-rm="open">' + esc('Открыть карточку') + '</button>' +
    '<button type="button" class="btn small" data-rm="stop">' + esc('Больше не напоминать') + '</button></div></div>';
}

function feedbackItemHtml(c, today) {
  const stage = tripStage(c, today);
  return '<div class="rm-item fb" data-id="' + esc(c.id) + '"><div class="rm-head"><b translate="no">' +
    esc(trimText(c.name)) + '</b> <span translate="no">' + esc(c.tour || '') + '</span></div>' +
    '<div class="rm-wish">' + esc(stage.label) + '</div>' +
    '<div class="rm-acts"><button type="button" class="btn small" data-rm="fb-yes">😊 ' + esc('Доволен') + '</button>' +
    '<button type="button" class="btn small" data-rm="fb-no">😞 ' + esc('Недоволен') + '</button>' +
    '<button type="button" class="btn small" data-rm="open">' + esc('Открыть карточку') + '</button></div></div>';
}

// Today's reminders: on entering and by choice at once (force), by the timer once a day.
function showReminders(force) {
  if (!me) return;
  const today = todayNow();
  if (!force && remindShownOn === today) return;
  if (remindDialog && !remindDialog.closed) return;
  const { calls, feedback } = remindItems(today);
  if (!calls.length && !feedback.length) return;
  remindShownOn = today;
  let html = '';
  if (calls.length) {
    html += '<div class="rm-group">' + esc('Нужно перезвонить') + ' · ' + calls.length + '</div>' +
      calls.map((c) => callItemHtml(c, today)).join('');
  }
  if (feedback.length) {
    html += '<div class="rm-group">' + esc('Нужен отзыв') + ' · ' + feedback.length + '</div>' +
      feedback.map((c) => feedbackItemHtml(c, today)).join('');
  }
  const body = document.createElement('div');
  body.className = 'rm-list';
  body.innerHTML = html;
  remindDialog = openDialog({ title: 'Напоминания на сегодня', body, wide: true });
  remindDialog.el.classList.add('rm-dialog');
  body.addEventListener('click', onRemindClick);
  playSound('remind');
}

function markHandled(item) {
  item.classList.add('done');
  item.querySelectorAll('button').forEach((b) => { b.disabled = true; });
  const left = remindDialog.el.querySelectorAll('.rm-item:not(.done)').length;
  if (!left) {
    const d = remindDialog;
    setTimeout(() => d.close(), 1200);
  }
}

async function saveFromReminder(item, change, text) {
  const c = ALL.find((x) => x.id === item.dataset.id);
  if (!c) return;
  const next = { ...c, ...change };
  delete next.pending;
  try {
    await saveClient(next);
    toast(text);
    playSound('save');
    markHandled(item);
    afterClientsChanged();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
  }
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
  const item = b.closest('.rm-item');
  const c = ALL.find((x) => x.id === item.dataset.id);
  if (!c) return;
  const today = todayNow();
  const act = b.dataset.rm;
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

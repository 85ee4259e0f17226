// Toasts, dialogs, the confirmation question and the messages beside fields.

const ERROR_TOAST_RE = /^(Не сохранено|Не удалось|Ошибка|Нет связи|Не загрузил)/;

function toast(text) {
  const box = byId('toasts');
  const el = document.createElement('div');
  el.className = 'toast';
  el.textContent = text;
  if (ERROR_TOAST_RE.test(String(text))) {
    el.classList.add('bad');
    playSound('error');
  }
  box.appendChild(el);
  setTimeout(() => el.remove(), 2400);
}

// ---- a message beside a field -------------------------------------------------------------

// A wrong value is shown where it was typed: the field outlined, the message under it and the
// focus on it, so that the user sees what to fix; editing the field takes the message away.
// Toasts stay for what no field can fix (no connection, a refusal of the server).
const fieldErrors = new WeakMap(); // field → { msg, stop }
let fieldErrorSeq = 0;

function isFormControl(el) {
  return /^(INPUT|SELECT|TEXTAREA|BUTTON)$/.test(el.tagName);
}

// The message goes at the end of the field's label, after the row of a field that shares a
// row with its button, else right after the field.
function placeFieldError(field, msg) {
  const label = field.closest('label');
  if (label && !label.classList.contains('btn')) {
    label.appendChild(msg);
    return;
  }
  const row = field.closest('.mg-row, .mg-op-edit');
  (row || field).after(msg);
}

function showFieldError(field, text) {
  if (!field) {
    toast(text);
    return;
  }
  clearFieldError(field);
  const msg = document.createElement('div');
  msg.className = 'field-err';
  msg.id = 'field-err-' + (++fieldErrorSeq);
  msg.setAttribute('role', 'alert');
  msg.textContent = text;
  placeFieldError(field, msg);
  field.classList.add('field-bad');
  field.setAttribute('aria-invalid', 'true');
  field.setAttribute('aria-describedby', msg.id);
  const stop = new AbortController();
  const clear = () => clearFieldError(field);
  // A group of buttons (stars) is edited by a click, a field by typing or choosing.
  for (const kind of isFormControl(field) ? ['input', 'change'] : ['click']) {
    field.addEventListener(kind, clear, { signal: stop.signal });
  }
  fieldErrors.set(field, { msg, stop });
  const target = isFormControl(field) ? field : field.querySelector('input, select, textarea, button');
  if (target) target.focus();
}

function clearFieldError(field) {
  const shown = fieldErrors.get(field);
  if (!shown) return;
  fieldErrors.delete(field);
  shown.stop.abort();
  shown.msg.remove();
  field.classList.remove('field-bad');
  field.removeAttribute('aria-invalid');
  field.removeAttribute('aria-describedby');
}

// Before a form is checked again: every message inside `root` goes.
function clearFieldErrors(root) {
  for (const field of root.querySelectorAll('.field-bad')) clearFieldError(field);
}

// ---- dialogs -----------------------------------------------------------------------------

function dialogButton(spec, handle) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = spec.primary ? 'btn primary' : 'btn';
  b.textContent = spec.text;
  if (spec.title) b.title = spec.title;
  b.addEventListener('click', async () => {
    let keep = false;
    if (typeof spec.onClick === 'function') {
      b.disabled = true;
      try {
        keep = (await spec.onClick(handle)) === false;
      } finally {
        b.disabled = false;
      }
    } else {
      keep = !(await handle.mayClose());
    }
    if (!keep) handle.close();
  });
  return b;
}

// Opens a dialog; a button's onClick may return false (or a promise of false) to keep it open.
// The handle closes it, and sets its title and buttons anew (a window whose record has just been
// created takes those of a saved one).
// `beforeClose` is asked (it may answer with a promise) when the user closes the dialog with ×,
// Esc or a button without onClick; false keeps it open.
function openDialog({ title = '', body = '', buttons = [], wide = false, beforeClose = null } = {}) {
  const back = document.createElement('div');
  back.className = 'dlg-back';
  const el = document.createElement('div');
  el.className = wide ? 'dlg wide' : 'dlg';
  el.setAttribute('role', 'dialog');
  el.innerHTML = '<div class="dlg-head"><h2></h2><button type="button" class="dlg-x" ' +
    'aria-label="Закрыть" title="Закрыть (Esc)">×</button></div><div class="dlg-body"></div><div class="dlg-foot"></div>';
  el.querySelector('h2').textContent = title;
  const bodyEl = el.querySelector('.dlg-body');
  if (typeof body === 'string') bodyEl.innerHTML = body;
  else if (body) bodyEl.appendChild(body);
  const foot = el.querySelector('.dlg-foot');
  const handle = { el, closed: false, close() {
    if (handle.closed) return;
    handle.closed = true;
    back.remove();
  }, async mayClose() {
    return !beforeClose || (await beforeClose()) !== false;
  }, setTitle(text) {
    el.querySelector('h2').textContent = text;
  }, setButtons(list) {
    foot.replaceChildren(...list.map((spec) => dialogButton(spec, handle)));
    foot.hidden = !list.length;
  } };
  el.querySelector('.dlg-x').addEventListener('click', async () => {
    if (await handle.mayClose()) handle.close();
  });
  handle.setButtons(buttons);
  back.appendChild(el);
  byId('dialogs').appendChild(back);
  playSound('dialog');
  const first = el.querySelector('input, select, textarea');
  if (first) first.focus();
  return handle;
}

function askConfirm(text) {
  return new Promise((resolve) => {
    let answer = false;
    const d = openDialog({
      title: 'Подтвердите',
      body: '<p class="dlg-text">' + esc(text) + '</p>',
      buttons: [
        { text: 'Отмена' },
        { text: 'Да', primary: true, onClick: () => { answer = true; } },
      ],
    });
    const close = d.close;
    d.close = () => { close(); resolve(answer); };
  });
}

// The top-most open dialog, if any.
function topDialog() {
  const all = document.querySelectorAll('#dialogs .dlg-back');
  return all.length ? all[all.length - 1] : null;
}

function closeTopDialog() {
  const back = topDialog();
  if (!back) return false;
  back.querySelector('.dlg-x').click();
  return true;
}

// Typing in a field: single keys belong to the field, not to the page's shortcuts.
function typingIn(el) {
  return !!el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName));
}

// The page's keys: Esc closes the top window (asking first where it has unsaved changes),
// Ctrl+S or Ctrl+Enter saves it where it is a client card, "/" goes to the search of the list
// and N opens a new client when no window is open. Keys by position, so that a Cyrillic
// layout works as well.
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') {
    closeTopDialog();
    return;
  }
  const top = topDialog();
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && !e.altKey && (e.code === 'KeyS' || e.key === 'Enter')) {
    const cardWindow = top && top.querySelector(':scope > .cd-dialog');
    const save = cardWindow && cardWindow.querySelector('.dlg-foot .btn.primary');
    if (!save) return;
    e.preventDefault();
    if (!save.disabled) save.click();
    return;
  }
  if (top || ctrl || e.altKey || typingIn(e.target)) return;
  if (e.key === '/' || e.code === 'Slash') {
    const search = document.querySelector('.cl-search');
    if (!search) return;
    e.preventDefault();
    search.focus();
    search.select();
  } else if (e.code === 'KeyN' && !e.shiftKey) {
    const add = document.querySelector('.cl-add');
    if (!add) return;
    e.preventDefault();
    add.click();
  }
});

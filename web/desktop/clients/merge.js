// The head's duplicate finder: the groups of cards GET /api/duplicates names with what they
// share, and the merge of two cards shown side by side, asking for every field both fill
// differently before POST /api/clients/merge.

// Keys the merge joins or keeps by itself and never asks about (core/duplicate_merge.cpp).
const MERGE_SELF = ['id', 'created', 'createdBy', 'updated', 'updatedBy', 'ver', 'tgChat', 'tgSub',
  'tgSubAt', 'tgCode', 'notes', 'tags', 'leadIds'];

function mergeEmpty(v) {
  if (v === undefined || v === null || v === '' || v === false) return true;
  if (Array.isArray(v)) return !v.length;
  return typeof v === 'object' && !Object.keys(v).length;
}

function mergeValue(c, key) {
  return key === 'status' && mergeEmpty(c.status) ? 'new' : c[key];
}

// The keys both cards fill differently (lists are joined, so never one of them), sorted.
function mergeDiffers(keep, drop) {
  const keys = new Set([...Object.keys(keep), ...Object.keys(drop)]);
  const out = [];
  for (const key of keys) {
    if (MERGE_SELF.includes(key)) continue;
    const a = mergeValue(keep, key);
    const b = mergeValue(drop, key);
    if (mergeEmpty(a) || mergeEmpty(b) || Array.isArray(a) || Array.isArray(b)) continue;
    if (JSON.stringify(a) !== JSON.stringify(b)) out.push(key);
  }
  return out.sort();
}

// The rows of the side-by-side view: the labelled fields either card fills, in the journal's
// order, then any other differing key.
function mergeRowKeys(keep, drop, differs) {
  const filled = (k) => !mergeEmpty(keep[k]) || !mergeEmpty(drop[k]);
  const keys = FIELD_LABELS.map((r) => r[0]).filter(filled);
  for (const k of differs) if (!keys.includes(k)) keys.push(k);
  return keys;
}

// A value the agency typed is kept as it is in every language; a status, a stage or a yes/no
// is the page's own word and is translated.
function mergeCell(key, c, side, differs) {
  const v = mergeValue(c, key);
  const text = esc(conflictValueText(key, v, c));
  const own = key === 'status' || key === 'vstage' || typeof v === 'boolean';
  const data = own ? '' : ' translate="no"';
  if (!differs.includes(key)) return '<td class="mg-val"' + data + '>' + text + '</td>';
  return '<td class="mg-val"><label class="mg-pick"><input type="radio" name="mg-' + esc(key) +
    '" value="' + side + '"' + (side === 'keep' ? ' checked' : '') + '> <span' + data + '>' +
    text + '</span></label></td>';
}

function mergeRowHtml(k, keep, drop, differs) {
  return '<tr' + (differs.includes(k) ? ' class="mg-differs"' : '') + '><th scope="row">' +
    esc(conflictLabel(k, keep)) + '</th>' + mergeCell(k, keep, 'keep', differs) +
    mergeCell(k, drop, 'drop', differs) + '</tr>';
}

function mergeTableHtml(keep, drop, differs) {
  const rows = mergeRowKeys(keep, drop, differs).map((k) => mergeRowHtml(k, keep, drop, differs));
  const hint = differs.length
    ? esc('Отличаются поля, выделенные цветом: выберите, что оставить.')
    : esc('Различий нет: заметки, хештеги и файлы объединятся.');
  const name = (c) => '<td translate="no">' + esc(trimText(c.name)) + '</td>';
  const joined =
    esc('Заметки, хештеги, файлы и Telegram переходят в оставшуюся карточку; ничего не теряется.');
  return '<p class="mg-hint">' + hint + '</p><table class="mg-table"><thead><tr><th></th>' +
    '<th scope="col">' + esc('Остаётся') + '</th>' +
    '<th scope="col">' + esc('Удаляется') + '</th></tr>' +
    '<tr class="mg-names"><th></th>' + name(keep) + name(drop) + '</tr></thead><tbody>' +
    rows.join('') + '</tbody></table><p class="mg-hint">' + joined + '</p>';
}

function mergeRadios(root) {
  return [...root.querySelectorAll('input[type="radio"]')];
}

function mergeChoices(root, differs) {
  const choose = {};
  for (const k of differs) {
    const picked = mergeRadios(root).find((el) => el.name === 'mg-' + k && el.checked);
    choose[k] = picked ? picked.value : 'keep';
  }
  return choose;
}

// Two cards side by side; `done` runs after a merge.
function openMerge(keepId, dropId, done) {
  const state = { keep: ALL.find((c) => c.id === keepId), drop: ALL.find((c) => c.id === dropId) };
  if (!state.keep || !state.drop) return toast('Клиент не найден — возможно, его удалили');
  const body = document.createElement('div');
  body.className = 'mg';
  // Drawn again after a swap or a 409: the choices made so far stay (on the side they named).
  const draw = (extra = []) => {
    const before = state.differs ? mergeChoices(body, state.differs) : {};
    state.differs = [...new Set([...mergeDiffers(state.keep, state.drop), ...extra])].sort();
    body.innerHTML = mergeTableHtml(state.keep, state.drop, state.differs);
    for (const [k, side] of Object.entries(before)) {
      const input = mergeRadios(body).find((el) => el.name === 'mg-' + k && el.value === side);
      if (input) input.checked = true;
    }
  };
  draw();
  const d = openDialog({
    title: 'Объединить карточки',
    body,
    wide: true,
    buttons: [
      { text: 'Отмена' },
      { text: 'Поменять местами', onClick: () => {
        [state.keep, state.drop] = [state.drop, state.keep];
        state.differs = null;
        draw();
        return false;
      } },
      { text: 'Объединить', primary: true, onClick: async () => {
        await sendMerge(state, body, draw, d, done);
        return false;
      } },
    ],
  });
  d.el.classList.add('mg-dialog');
}

async function sendMerge(state, body, draw, d, done) {
  const choose = mergeChoices(body, state.differs);
  try {
    const ids = { keep: state.keep.id, drop: state.drop.id };
    const r = await api('POST', '/api/clients/merge', { ...ids, choose });
    ALL = ALL.filter((c) => c.id !== ids.drop).map((c) => (c.id === r.client.id ? r.client : c));
    d.close();
    toast('Карточки объединены');
    playSound('save');
    afterClientsChanged();
    if (done) done();
  } catch (e) {
    // A card changed since the list was loaded: the server names what still differs.
    const data = e.data || {};
    if (e.status === 409 && Array.isArray(data.conflicts) && data.keep && data.drop) {
      state.keep = data.keep;
      state.drop = data.drop;
      draw(data.conflicts);
      toast('Карточки изменились — проверьте выбор');
      return;
    }
    toast('Не объединено: ' + e.message);
  }
}

function dupCardHtml(c, first) {
  const who = [trimText(c.name), trimText(c.phone), trimText(c.tg) ? '@' + normNick(c.tg) : '']
    .filter(Boolean).join(' · ');
  const merge = first === c ? '' : '<button type="button" class="btn small" data-act="dpf-merge"' +
    ' data-keep="' + esc(first.id) + '" data-drop="' + esc(c.id) + '">' + esc('Объединить') +
    '</button>';
  return '<li class="dpf-card"><span class="dpf-who" translate="no">' + esc(who) + '</span> ' +
    '<span class="dpf-status">' + esc(statusLabel(c)) + '</span>' + merge + '</li>';
}

function dupGroupHtml(group, i) {
  const cards = group.ids.map((id) => ALL.find((c) => c.id === id)).filter(Boolean);
  if (cards.length < 2) return '';
  const reason = '<div class="dpf-reason"><span>' + esc('Совпадает') + '</span>: <b>' +
    esc(group.reason) + '</b></div>';
  return '<section class="dpf-group" data-i="' + i + '">' + reason + '<ul>' +
    cards.map((c) => dupCardHtml(c, cards[0])).join('') + '</ul></section>';
}

function drawDupFinder(body, groups) {
  const html = groups.map(dupGroupHtml).join('');
  body.innerHTML = html || '<p class="dpf-none">' + esc('Дубликатов не найдено') + '</p>';
}

async function loadDupFinder(body) {
  try {
    const r = await api('GET', '/api/duplicates');
    drawDupFinder(body, Array.isArray(r.groups) ? r.groups : []);
  } catch (e) {
    body.innerHTML = '<p class="dpf-none">' + esc('Не удалось найти дубликаты') + '</p>';
    toast(e.message);
  }
}

function openDupFinder() {
  const body = document.createElement('div');
  body.className = 'dpf';
  body.innerHTML = '<p class="dpf-none">' + esc('Ищу дубликаты…') + '</p>';
  body.addEventListener('click', (e) => {
    const b = e.target.closest('[data-act="dpf-merge"]');
    if (b) openMerge(b.dataset.keep, b.dataset.drop, () => loadDupFinder(body));
  });
  const d = openDialog({ title: 'Дубликаты', body, wide: true, buttons: [{ text: 'Закрыть' }] });
  d.el.classList.add('dpf-dialog');
  loadDupFinder(body);
}

// Tour operators ("Туроператоры"): a searchable grid of cards in each operator's colour with
// its logo or initials, opening the booking site; the head edits and saves the whole list.
'use strict';

const opsState = { list: [], q: '', main: null };

function opsLogoUrl(logo) {
  if (!logo) return '';
  return logo.startsWith('ops/') ? '/img/' + logo : mgFileUrl(logo);
}

function opsHost(url) {
  try {
    return new URL(url).host;
  } catch (e) {
    return '';
  }
}

function opsCardHtml(op) {
  const logo = opsLogoUrl(op.logo);
  const ini = esc(initialsOf(op.name));
  // The initials ride in a data attribute: text put into the handler's own code would run as code.
  const face = logo ? '<img src="' + esc(logo) + '" alt="" data-ini="' + ini +
    '" onerror="this.replaceWith(document.createTextNode(this.dataset.ini))">' : ini;
  const url = safeUrl(op.url);
  return '<a class="mg-op" style="background:' + safeColor(op.bg, '#02275C') + '"' +
    (url ? ' href="' + esc(url) + '" target="_blank" rel="noopener"' : '') +
    '><span class="mg-op-logo" translate="no">' + face + '</span><span class="mg-op-name">' + esc(op.name) +
    '</span><span class="mg-op-host">' + esc(opsHost(op.url)) + '</span>' +
    (op.desc ? '<span class="mg-op-desc">' + esc(op.desc) + '</span>' : '') + '</a>';
}

function opsDraw() {
  const root = opsState.main;
  if (!root || !root.isConnected) return;
  const words = searchWords(opsState.q);
  const list = opsState.list.filter((op) => words.every((w) =>
    [op.name, opsHost(op.url), op.desc].some((v) => String(v || '').toLowerCase().includes(w))));
  root.querySelector('.mg-ops-grid').innerHTML = list.map(opsCardHtml).join('') || mgEmpty('Ничего не найдено');
}

async function opsLoad() {
  try {
    const r = await api('GET', '/api/operators');
    opsState.list = r.operators || [];
  } catch (e) {
    toast(e.message);
  }
  opsDraw();
}

function opsRowHtml(op) {
  return '<div class="mg-op-edit" data-id="' + esc(op.id || '') + '" data-logo="' + esc(op.logo || '') + '">' +
    '<input name="name" placeholder="Название" value="' + esc(op.name || '') + '">' +
    '<input name="url" placeholder="Сайт" value="' + esc(op.url || '') + '">' +
    '<input name="desc" placeholder="Описание" value="' + esc(op.desc || '') + '">' +
    '<input name="bg" type="color" value="' + esc(/^#[0-9a-f]{6}$/i.test(op.bg || '') ? op.bg : '#02275c') + '">' +
    '<label class="btn tiny mg-file">' + esc('Логотип') + '<input type="file" name="logo" accept="image/png,image/jpeg,image/webp" hidden></label>' +
    '<button type="button" class="btn tiny" data-act="oprm" title="Убрать">✕</button></div>';
}

function opsEditor() {
  const d = openDialog({ title: 'Туроператоры', wide: true, body: '<div class="mg-ops-edit">' + opsState.list.map(opsRowHtml).join('') +
    '</div>' + mgButton('opadd', '+ Туроператор', 'small'), buttons: [{ text: 'Отмена' }, { text: 'Сохранить', primary: true, onClick: async () => {
    clearFieldErrors(d.el);
    const unnamed = Array.from(d.el.querySelectorAll('.mg-op-edit [name=name]')).find((f) => !f.value.trim());
    if (unnamed) {
      showFieldError(unnamed, 'Укажите название туроператора');
      return false;
    }
    const operators = Array.from(d.el.querySelectorAll('.mg-op-edit')).map((row) => ({
      id: row.dataset.id, logo: row.dataset.logo, name: row.querySelector('[name=name]').value.trim(),
      url: row.querySelector('[name=url]').value.trim(), desc: row.querySelector('[name=desc]').value.trim(),
      bg: row.querySelector('[name=bg]').value }));
    try {
      const r = await api('PUT', '/api/operators', { operators });
      opsState.list = r.operators || [];
      opsDraw();
      toast('Список сохранён');
      return true;
    } catch (e) {
      toast(e.message);
      return false;
    }
  } }] });
  d.el.addEventListener('click', (e) => {
    const b = e.target.closest('[data-act]');
    if (!b) return;
    if (b.dataset.act === 'oprm') b.closest('.mg-op-edit').remove();
    if (b.dataset.act === 'opadd') d.el.querySelector('.mg-ops-edit').insertAdjacentHTML('beforeend', opsRowHtml({}));
  });
  d.el.addEventListener('change', async (e) => {
    if (e.target.name !== 'logo' || !e.target.files[0]) return;
    try {
      const up = await mgUpload(e.target.files[0]);
      e.target.closest('.mg-op-edit').dataset.logo = up.id;
      toast('Логотип загружен');
    } catch (err) {
      toast(err.message);
    }
  });
}

function opsRender(main) {
  const root = mgRoot(main, 'mg-ops', { opedit: opsEditor });
  opsState.main = root;
  root.innerHTML = '<div class="mg-bar-top"><input type="search" name="opq" placeholder="Поиск туроператора" value="' + esc(opsState.q) +
    '">' + (isHead() ? mgButton('opedit', 'Изменить список', 'small') : '') + '</div><div class="mg-ops-grid"></div>';
  root.querySelector('[name=opq]').addEventListener('input', (e) => { opsState.q = e.target.value; opsDraw(); });
  opsDraw();
  opsLoad();
}

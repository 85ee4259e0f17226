// The mini-app's author tours: the list, one tour with its participants, one participant
// with payments and documents, and the participant form. Changes are saved with the whole tour.

const GROUP_STATUS = { sale: 'Идёт набор', full: 'Группа собрана', done: 'Завершён', cancel: 'Отменён' };

function groupById(id) {
  return App.groups.find((g) => g.id === id);
}

function paidOf(m) {
  return (m.payments || []).reduce((s, p) => s + (Number(p.amount) || 0), 0);
}

function groupFigures(g) {
  const going = (g.members || []).filter((m) => !m.cancel);
  const due = going.reduce((s, m) => s + (Number(m.price) || 0), 0);
  const paid = (g.members || []).reduce((s, m) => s + paidOf(m), 0);
  const left = going.reduce((s, m) => s + Math.max(0, (Number(m.price) || 0) - paidOf(m)), 0);
  return { going: going.length, due, paid, left };
}

function groupWhen(g, today) {
  if (g.status === 'cancel') return g.from ? 'Был на ' + dmy(g.from) : 'Тур не состоится';
  if (!g.from) return 'Дата не назначена';
  if (g.to && g.to < today) return 'Тур прошёл';
  if (g.from < today) return 'Группа в поездке';
  if (g.from === today) return 'Вылет сегодня';
  const n = daysBetween(today, g.from);
  return n === 1 ? 'Вылет завтра' : `Вылет через ${n} ${plural(n, DAY_FORMS)}`;
}

function toursScreen() {
  return {
    key: 'tours',
    title: 'Авторские туры',
    html() {
      const today = todayStr();
      const groups = App.groups.slice().sort((a, b) => (a.from || '9').localeCompare(b.from || '9'));
      if (!groups.length) {
        return '<div class="empty">Авторских туров пока нет — их создают в программе на компьютере</div>';
      }
      return groups.map((g) => {
        const f = groupFigures(g);
        const cur = g.currency || '$';
        return `<button class="card tour-card" data-act="open-group" data-id="${esc(g.id)}">` +
          `<div class="tour-cover cover-${esc(g.coverColor || 'sea')}"><b>${esc(g.title)}</b>` +
          `<span>${esc(GROUP_STATUS[g.status] || '')}</span></div>` +
          `<div class="tour-meta">${esc(g.dest || '')} · ${esc(dmy(g.from))}` +
          `${g.to ? ' — ' + esc(dmy(g.to)) : ''}</div>` +
          `<div class="muted small">${esc(groupWhen(g, today))}</div>` +
          `<div class="tour-figs"><span>👥 ${f.going}${g.seats ? '/' + esc(g.seats) : ''}</span>` +
          `<span>Оплачено ${esc(moneyText(f.paid, cur))}</span>` +
          `<span>Осталось ${esc(moneyText(f.left, cur))}</span></div></button>`;
      }).join('');
    },
  };
}

ACTIONS['open-group'] = (el) => pushScreen(groupScreen(el.dataset.id));

function groupScreen(id) {
  return {
    key: 'group',
    groupId: id,
    get title() {
      const g = groupById(id);
      return g ? g.title : 'Тур';
    },
    html() {
      const g = groupById(id);
      if (!g) return '<div class="empty">Этот тур уже удалён</div>';
      const cur = g.currency || '$';
      const f = groupFigures(g);
      const members = (g.members || []).map((m) => {
        const left = Math.max(0, (Number(m.price) || 0) - paidOf(m));
        return `<button class="row" data-act="open-member" data-mid="${esc(m.id)}">` +
          `<span class="ini" translate="no" style="background:${avatarColor(m.name)}">${esc(initialsOf(m.name))}` +
          `</span><span class="row-main"><span class="row-name" translate="no">${esc(m.name)}</span>` +
          `<span class="row-sub" translate="no">${esc(m.phone || '')}</span></span>` +
          (m.cancel ? '<span class="st st-lost">Отказался</span>'
            : `<span class="st ${left ? 'st-new' : 'st-bought'}">` +
              `${left ? esc(moneyText(left, cur)) : 'Оплачено'}</span>`) + '</button>';
      }).join('');
      return '<section class="card">' + infoLine('Статус', GROUP_STATUS[g.status] || '') +
        infoLine('Направление', g.dest) + infoLine('Вылет', dmy(g.from)) +
        infoLine('Возвращение', dmy(g.to)) + infoLine('Цена на человека', moneyText(g.price || 0, cur)) +
        infoLine('Мест', g.seats ? String(g.seats) : '') + infoLine('Гид', g.guide) +
        infoLine('К оплате', moneyText(f.due, cur)) + infoLine('Оплачено', moneyText(f.paid, cur)) +
        infoLine('Осталось', moneyText(f.left, cur)) + '</section>' +
        docsHtml(g.docs) +
        `<div class="card-title pad">Участники: ${f.going}</div>` +
        `<div class="rows card">${members || '<div class="empty">Участников пока нет</div>'}</div>` +
        '<button class="btn primary wide" data-act="new-member">＋ Участник</button>';
    },
  };
}

async function saveGroup(g) {
  const r = await api('PUT', '/api/groups/' + encodeURIComponent(g.id), g);
  const i = App.groups.findIndex((x) => x.id === r.group.id);
  if (i >= 0) App.groups[i] = r.group;
  return r.group;
}

function currentGroup() {
  for (let i = App.stack.length - 1; i >= 0; i--) {
    if (App.stack[i].groupId) return groupById(App.stack[i].groupId);
  }
  return null;
}

ACTIONS['open-member'] = (el) => {
  const g = currentGroup();
  if (g) pushScreen(memberScreen(g.id, el.dataset.mid));
};

ACTIONS['new-member'] = () => {
  const g = currentGroup();
  if (g) pushScreen(memberForm(g.id, null));
};

function memberScreen(gid, mid) {
  const find = () => {
    const g = groupById(gid);
    return g && (g.members || []).find((m) => m.id === mid);
  };
  return {
    key: 'member',
    groupId: gid,
    memberId: mid,
    get title() {
      const m = find();
      return m ? m.name : 'Участник';
    },
    html() {
      const g = groupById(gid);
      const m = find();
      if (!m) return '<div class="empty">Участник удалён</div>';
      const cur = g.currency || '$';
      const pays = (m.payments || []).map((p) => `<div class="kv"><span>${esc(dmy(p.date))}` +
        `${p.method ? ' · ' + esc(p.method) : ''}</span><b>${esc(moneyText(p.amount, cur))}</b></div>`)
        .join('');
      const left = Math.max(0, (Number(m.price) || 0) - paidOf(m));
      return '<section class="card">' + infoLine('Телефон', m.phone) +
        infoLine('Дата рождения', dmy(m.birth)) + infoLine('Паспорт', m.passport) +
        infoLine('Паспорт до', dmy(m.passExp)) + infoLine('Размещение', m.room) +
        infoLine('К оплате', moneyText(Number(m.price) || 0, cur)) +
        infoLine('Оплачено', moneyText(paidOf(m), cur)) + infoLine('Осталось', moneyText(left, cur)) +
        infoLine('Заметки', m.notes) + (m.cancel ? infoLine('Статус', 'Отказался') : '') +
        '</section>' +
        `<section class="card"><div class="card-title">Оплаты</div>${pays ||
          '<div class="muted small">Оплат пока нет</div>'}</section>` +
        docsHtml(m.docs) +
        '<div class="actions"><button class="btn primary" data-act="pay-sheet">＋ Оплата</button>' +
        '<label class="btn file-btn">＋ Документ<input type="file" id="member-doc" hidden></label>' +
        '<button class="btn" data-act="edit-member">Изменить</button></div>';
    },
    mount(el) {
      el.querySelector('#member-doc').addEventListener('change', async (e) => {
        const file = e.target.files[0];
        if (!file) return;
        try {
          const doc = await uploadFile(file, myName());
          await changeMember(gid, mid, (m) => { m.docs = (m.docs || []).concat([doc]); });
          toast('Документ добавлен');
          redrawInPlace();
        } catch (err) {
          toast('Не удалось загрузить: ' + err.message);
        }
      });
    },
  };
}

// Changes one participant in a copy of the tour and saves the whole tour.
async function changeMember(gid, mid, change) {
  const g = JSON.parse(JSON.stringify(groupById(gid)));
  const m = g.members.find((x) => x.id === mid);
  change(m);
  return saveGroup(g);
}

ACTIONS['edit-member'] = () => {
  const top = topScreen();
  pushScreen(memberForm(top.groupId, top.memberId));
};

ACTIONS['pay-sheet'] = () => {
  const body = '<form class="form" onsubmit="return false">' +
    '<label>Сумма<input id="pay-amount" inputmode="decimal"></label>' +
    `<label>Дата<input id="pay-date" type="date" value="${todayStr()}"></label>` +
    '<label>Способ<select id="pay-method"><option value="Наличные">Наличные</option>' +
    '<option value="Карта">Карта</option><option value="Перевод">Перевод</option></select></label><div class="msg" id="pay-msg"></div>' +
    '<button type="button" class="btn primary wide" data-act="pay-save">Сохранить оплату</button>' +
    '</form>';
  openSheet('Оплата', body);
};

ACTIONS['pay-save'] = async () => {
  const top = topScreen();
  const amount = moneyAmount(document.getElementById('pay-amount').value);
  if (!(amount > 0)) {
    document.getElementById('pay-msg').textContent = 'Укажите сумму оплаты';
    return;
  }
  const pay = { id: '', amount, date: document.getElementById('pay-date').value,
    method: document.getElementById('pay-method').value, by: myName() };
  try {
    await changeMember(top.groupId, top.memberId, (m) => {
      m.payments = (m.payments || []).concat([pay]);
    });
    closeSheet();
    toast('Оплата сохранена');
    haptic('success');
    redrawInPlace();
  } catch (e) {
    document.getElementById('pay-msg').textContent = 'Не сохранено: ' + e.message;
  }
};

function memberForm(gid, mid) {
  const g = groupById(gid);
  const found = mid && (g.members || []).find((m) => m.id === mid);
  const draft = found ? JSON.parse(JSON.stringify(found))
    : { id: '', name: '', price: g.price || 0, payments: [], docs: [] };
  return {
    key: 'member-form',
    form: true,
    groupId: gid,
    draft,
    clean: canonText(draft),
    title: found ? 'Изменить участника' : 'Новый участник',
    html() {
      const d = this.draft;
      return '<form class="card form" id="member-form" onsubmit="return false">' +
        field('Имя', 'name', d.name) + field('Телефон', 'phone', d.phone, 'type="tel"') +
        field('Дата рождения', 'birth', d.birth, 'type="date"') +
        field('Паспорт', 'passport', d.passport) +
        field('Паспорт до', 'passExp', d.passExp, 'type="date"') +
        field('Размещение', 'room', d.room) +
        field('К оплате', 'price', String(d.price || 0), 'inputmode="decimal"') +
        `<label>Заметки<textarea data-f="notes" rows="2">${esc(d.notes || '')}</textarea></label>` +
        `<label class="check"><input type="checkbox" data-f="cancel"${d.cancel ? ' checked' : ''}>` +
        ' Отказался от поездки</label><div class="msg" id="member-msg"></div>' +
        '<button type="button" class="btn primary wide" data-act="member-save">Сохранить</button>' +
        '<button type="button" class="btn wide" data-act="back">Отмена</button></form>';
    },
    mount(el) {
      el.querySelector('#member-form').addEventListener('input', (e) => {
        const key = e.target.dataset.f;
        if (key) this.draft[key] = e.target.type === 'checkbox' ? e.target.checked : e.target.value;
      });
    },
  };
}

ACTIONS['member-save'] = async () => {
  const top = topScreen();
  const d = Object.assign({}, top.draft, { name: String(top.draft.name || '').trim() });
  if (!d.name) {
    document.getElementById('member-msg').textContent = 'Укажите имя участника';
    return;
  }
  d.price = moneyAmount(d.price);
  const g = JSON.parse(JSON.stringify(groupById(top.groupId)));
  g.members = g.members || [];
  const i = d.id ? g.members.findIndex((m) => m.id === d.id) : -1;
  if (i >= 0) g.members[i] = d;
  else g.members.push(d);
  try {
    await saveGroup(g);
    toast('Сохранено');
    haptic('success');
    popScreen(true);
  } catch (e) {
    document.getElementById('member-msg').textContent = 'Не сохранено: ' + e.message;
  }
};

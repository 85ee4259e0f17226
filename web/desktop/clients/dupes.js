// The duplicate check of a new card: the dialog naming the matched keys, and its choices
// (a new trip of a returning client, update the existing card, open it, or another person).

let dupDialogOpen = false;

function dupInfoHtml(old, matches) {
  const today = todayNow();
  const rows = [];
  rows.push('<div class="dup-name" translate="no">' + esc(trimText(old.name)) +
    (trimText(old.phone) ? ' · ' + esc(old.phone) : '') + (trimText(old.tg) ? ' · @' + esc(old.tg) : '') + '</div>');
  rows.push('<div>' + esc('Совпадает') + ': ' + esc(matches.map((m) => MATCH_WORDS[m]).join(', ')) + '</div>');
  rows.push('<div>' + esc('Статус') + ': ' + esc(statusLabel(old)) + '</div>');
  if (trimText(old.called)) rows.push('<div>' + esc('Последнее обращение') + ': ' + esc(dmy(old.called)) + '</div>');
  const remind = remindBadge(old, today);
  if (remind) rows.push('<div>' + esc(remind) + '</div>');
  else rows.push('<div>' + esc('Ведёт') + ': <span translate="no">' + esc(responsibleOf(old)) + '</span></div>');
  if (sectionOf(old) === 'tour' && statusOf(old) === 'bought') {
    const dates = [old.from, old.to].filter((d) => trimText(d)).map(dmy).join(' – ');
    rows.push('<div>' + esc('Прошлая поездка') + ': <span translate="no">' + esc(trimText(old.tour) || '—') +
      '</span>' + (dates ? ' · ' + esc(dates) : '') + '</div>');
  }
  return '<div class="dup-info">' + rows.join('') + '</div>';
}

// Looks for a duplicate of the new card; shows the dialog and resolves true when it did.
function checkDuplicate(card, onSave) {
  if (!card.isNew || dupDialogOpen || card.handle.closed) return Promise.resolve(false);
  readForm(card);
  const found = findDuplicate(card.c, ALL, card.dismissed);
  if (!found) return Promise.resolve(false);
  showDupDialog(card, found, onSave);
  return Promise.resolve(true);
}

function showDupDialog(card, found, onSave) {
  const old = found.client;
  const boughtTour = sectionOf(old) === 'tour' && statusOf(old) === 'bought';
  const buttons = [];
  if (boughtTour) {
    buttons.push({ text: 'Новая поездка — повторный клиент', primary: true, onClick: () => newTrip(card, old) });
  } else {
    buttons.push({ text: 'Обновить карточку', primary: true, onClick: () => updateExisting(card, old) });
  }
  buttons.push({ text: 'Открыть карточку', onClick: () => { card.handle.close(); openCard(old); } });
  buttons.push({ text: 'Это другой клиент', onClick: () => {
    card.dismissed.add(old.id);
    if (onSave) setTimeout(() => saveCard(card), 0);
  } });
  dupDialogOpen = true;
  const d = openDialog({
    title: card.section === 'visa' ? 'Такая виза уже есть' : 'Такой клиент уже есть',
    body: dupInfoHtml(old, found.matches),
    buttons,
  });
  d.el.classList.add('dup-dialog');
  const close = d.close;
  d.close = () => { dupDialogOpen = false; close(); };
}

// A returning client: the new card stays, marked "#повторный", with the old contacts.
function newTrip(card, old) {
  card.dismissed.add(old.id);
  readForm(card);
  setValue(card, 'tags', normTags(card.c.tags + ' #повторный')); // i18n-skip
  if (!trimText(card.c.phone) && trimText(old.phone)) setValue(card, 'phone', old.phone);
  if (!trimText(card.c.tg) && trimText(old.tg)) setValue(card, 'tg', '@' + normNick(old.tg));
  const source = card.el.querySelector('[data-k="source"]');
  if (source && !source.value) source.value = 'Повторный клиент';
  readForm(card);
}

async function updateExisting(card, old) {
  await waitUploads(card);
  readForm(card);
  const merged = mergeIntoExisting(old, prepareSave(card.c, me, todayNow()), me, todayNow());
  try {
    const stored = await saveClient(merged);
    toast('🔄 Карточка «' + trimText(stored.name) + '» обновлена — сведения добавлены в историю'); // i18n-skip: a composed text
    playSound(statusOf(stored) === 'bought' && statusOf(old) !== 'bought' ? 'sale' : 'save');
    card.handle.close();
    afterClientsChanged();
  } catch (e) {
    toast('Не сохранено: ' + e.message);
    return false;
  }
  return true;
}

// The mini-app's home tab ("Сегодня"): the greeting by the hour in UTC+5 and the cards of
// the day — own calls, new leads, own sales of the month, feedback due, own interested.

function greeting() {
  const h = hourNow();
  if (h < 12) return 'Доброе утро';
  if (h < 18) return 'Добрый день';
  return 'Добрый вечер';
}

function homeCards(today) {
  const kind = App.biz === 'visa' ? 'visa' : 'tour';
  const month = today.slice(0, 7);
  const monthAgo = addDays(today, -30);
  const calls = App.all.filter((c) => needsCall(c, today) && isOwn(c))
    .sort((a, b) => a.remind.localeCompare(b.remind));
  const leads = App.all.filter((c) => c.leadNew === true)
    .sort((a, b) => (b.created || 0) - (a.created || 0));
  const sales = App.all.filter((c) => sectionOf(c) === kind && statusOf(c) === 'bought' &&
    saleDate(c).slice(0, 7) === month && ownSale(c));
  const feedback = kind === 'tour' ? App.all.filter((c) => needsFeedback(c, today) &&
    c.to >= monthAgo && ownSale(c)) : [];
  const interested = App.all.filter((c) => statusOf(c) === 'new' && c.leadNew !== true && isOwn(c));
  const cards = [
    { key: 'calls', icon: 'phone', title: 'Позвонить сегодня', list: calls, chip: 'remind' },
    { key: 'leads', icon: 'fire', title: 'Новые заявки', list: leads, chip: 'leads' },
  ];
  if (kind === 'tour') {
    cards.push({ key: 'feedback', icon: 'chat', title: 'Нужен отзыв', list: feedback });
  }
  cards.push({ key: 'interested', icon: 'star', title: 'Интересуются', list: interested, chip: 'new' });
  return { cards, sales, kind };
}

function salesCardHtml(sales, kind) {
  const sums = {};
  for (const c of sales) addSum(sums, currencyOf(c), moneyAmount(c.price));
  const title = kind === 'visa' ? 'Визы за месяц' : 'Продажи за месяц';
  return `<button class="card home-card sales-card" data-act="open-sales" data-home="sales">` +
    `<div class="hc-head"><span class="hc-ico">${icon('money')}</span><span class="hc-title">${esc(title)}` +
    `</span><span class="hc-count">${sales.length}</span></div>` +
    `<div class="hc-sub">${esc(sumsText(sums))}</div></button>`;
}

function homeCardHtml(card, today) {
  const rows = card.list.slice(0, 4).map((c) => clientRow(c, today)).join('');
  const more = card.list.length > 4 && card.chip
    ? `<button class="link" data-act="home-list" data-chip="${card.chip}">Показать все: ` +
      `${card.list.length}</button>` : '';
  const empty = card.list.length ? '' : '<div class="muted small">Пока пусто</div>';
  return `<section class="card home-card" data-home="${card.key}">` +
    `<div class="hc-head"><span class="hc-ico">${icon(card.icon)}</span>` +
    `<span class="hc-title">${esc(card.title)}</span>` +
    `<span class="hc-count">${card.list.length}</span></div>` +
    `<div class="rows">${rows}</div>${empty}${more}</section>`;
}

function homeScreen() {
  return {
    key: 'home',
    title: 'Сегодня',
    html() {
      const today = todayStr();
      const { cards, sales, kind } = homeCards(today);
      const hello = `<div class="hello">${avatarHtml(App.me, 'big')}<div>` +
        `<div class="hello-text">${esc(greeting())}, <span translate="no">${esc(App.me.name)}</span>!</div>` +
        `<div class="muted">${esc(isHead() ? 'Руководитель' : 'Агент')} · ${dmy(today)}</div>` +
        '</div></div>';
      const add = '<button class="btn primary wide" data-act="new-client">＋ Новый клиент</button>';
      return hello + add + cards.slice(0, 2).map((c) => homeCardHtml(c, today)).join('') +
        salesCardHtml(sales, kind) + cards.slice(2).map((c) => homeCardHtml(c, today)).join('');
    },
  };
}

ACTIONS['home-list'] = (el) => {
  pushScreen(listScreen(App.biz === 'visa' ? 'visa' : 'tour', el.dataset.chip));
};
ACTIONS['open-sales'] = () => pushScreen(salesScreen());

// New-lead announcements after each reload: toasts that stay 90 seconds (at most three,
// newest on top), the lead sound once, and a desktop notification when allowed.

const LEAD_TOAST_MS = 90 * 1000;
const LEAD_TOASTS_MAX = 3;
const LEADS_ANNOUNCED_MAX = 5;

let knownLeads = new Set();

function leadIds(list) {
  return new Set((list || []).filter((c) => c.leadNew === true && c.id).map((c) => c.id));
}

// On entering: the leads there are now are not news.
function rememberLeads() {
  knownLeads = leadIds(ALL);
  updateCounters();
  askNotifyOnce();
}

function askNotifyOnce() {
  if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
  const ask = () => {
    document.removeEventListener('click', ask, true);
    try {
      Notification.requestPermission().catch(() => {});
    } catch (e) {
      // older browsers: no notifications
    }
  };
  document.addEventListener('click', ask, true);
}

function leadBox() {
  let box = document.getElementById('cl-leadtoasts');
  if (!box) {
    box = document.createElement('div');
    box.id = 'cl-leadtoasts';
    box.className = 'cl-leadtoasts';
    document.body.appendChild(box);
  }
  return box;
}

function leadToast(c) {
  const el = document.createElement('div');
  el.className = 'cl-leadtoast';
  el.dataset.id = c.id;
  const wish = firstLineOf(c.wish);
  el.innerHTML = '<button type="button" class="cd-x" data-act="close" title="Закрыть">×</button>' +
    '<div class="lt-title">' + esc('Новая заявка из ' + (trimText(c.source) || 'рекламы')) + '</div>' +
    '<div class="lt-name" translate="no">' + esc(trimText(c.name) || '—') + '</div>' +
    (trimText(c.phone) ? '<div class="lt-phone" translate="no">' + esc(c.phone) + '</div>' : '') +
    (wish ? '<div class="lt-wish" translate="no">' + esc(wish) + '</div>' : '');
  el.addEventListener('click', (e) => {
    el.remove();
    if (e.target.closest('[data-act="close"]')) return;
    openCard(c.id);
  });
  const box = leadBox();
  box.insertBefore(el, box.firstChild);
  while (box.children.length > LEAD_TOASTS_MAX) box.lastChild.remove();
  setTimeout(() => el.remove(), LEAD_TOAST_MS);
}

function leadNotification(c) {
  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
  try {
    const n = new Notification('Новая заявка: ' + (trimText(c.name) || '—'), {
      body: [c.phone, firstLineOf(c.wish)].filter(Boolean).join('\n'),
    });
    n.onclick = () => { window.focus(); openCard(c.id); n.close(); };
  } catch (e) {
    // notifications are a nicety
  }
}

// After a reload: leads that were not known before are announced.
function announceLeads(before) {
  const was = leadIds(before);
  for (const id of knownLeads) was.add(id);
  const fresh = ALL.filter((c) => c.leadNew === true && c.id && !was.has(c.id));
  knownLeads = leadIds(ALL);
  updateCounters();
  if (!fresh.length) return;
  const shown = fresh.slice(-LEADS_ANNOUNCED_MAX);
  for (const c of shown) {
    leadToast(c);
    leadNotification(c);
  }
  playSound('lead');
}

// Documents and screenshots of a client card: upload through POST /api/files (name in
// X-Name), pasted and dropped images, the JPEG redraw of large or unusual images, links.

const DOC_ACCEPT = '.pdf,.jpg,.jpeg,.png,.webp,.gif,.heic,.heif,.doc,.docx,.xls,.xlsx,image/*,application/pdf';
const MAX_FILE = 25 * 1024 * 1024;
const SHOT_KEEP_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const SHOT_MAX_BYTES = 1.5 * 1024 * 1024;
const SHOT_MAX_SIDE = 2400;

function fileUrl(id, name, download) {
  let url = '/api/files/' + encodeURIComponent(id) + '?t=' + encodeURIComponent(storedToken());
  if (name) url += '&n=' + encodeURIComponent(name);
  if (download) url += '&dl=1';
  return url;
}

// POST /api/files with the raw bytes; resolves to {id, size}.
async function postFile(blob, name) {
  const headers = { 'X-Name': encodeURIComponent(name), 'X-Token': storedToken() };
  if (info.mode === 'web') headers['X-KR-Web'] = '1';
  let res;
  try {
    res = await fetch('/api/files', { method: 'POST', headers, body: blob });
  } catch (e) {
    throw new Error('Программа не отвечает. Перезапустите её.');
  }
  let data = {};
  try {
    data = await res.json();
  } catch (e) {
    data = {};
  }
  if (!res.ok) throw new Error(typeof data.error === 'string' && data.error ? data.error : 'Ошибка');
  return data;
}

function two(n) {
  return String(n).padStart(2, '0');
}

// "Скриншот 2024-06-10 14-05.png" for an image pasted without a name of its own.
function pastedName() {
  const now = new Date(Date.now() + 5 * 3600 * 1000);
  return 'Скриншот ' + todayNow() + ' ' + two(now.getUTCHours()) + '-' + two(now.getUTCMinutes()) + '.png'; // i18n-skip
}

function isUnnamedPaste(file) {
  return !file.name || /^image\.(png|jpe?g|gif|webp|bmp)$/i.test(file.name);
}

function trackUpload(card, kind, promise) {
  const entry = { kind, promise };
  card.uploads.push(entry);
  const done = () => { card.uploads = card.uploads.filter((u) => u !== entry); };
  promise.then(done, done);
  drawFiles(card);
  return promise;
}

function uploadDoc(card, file, name) {
  if (file.size > MAX_FILE) {
    toast('Не загрузил «' + name + '»: файл больше 25 МБ');
    return Promise.resolve();
  }
  const job = postFile(file, name).then((r) => {
    card.c.docs.push({ id: r.id, name, size: r.size, by: me.name, at: Date.now() });
  }, (e) => toast('Не загрузил «' + name + '»: ' + e.message)).finally(() => drawFiles(card));
  return trackUpload(card, 'doc', job);
}

function loadImage(file) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => resolve({ img, url });
    img.onerror = () => { URL.revokeObjectURL(url); reject(new Error('Это не картинка')); };
    img.src = url;
  });
}

// Images of 1.5 MB or more, or of another type than PNG/JPEG/WebP, become a JPEG (quality
// 0.9) whose longer side is at most 2400 pixels.
async function shotBlob(file) {
  if (file.size < SHOT_MAX_BYTES && SHOT_KEEP_TYPES.includes(file.type)) return file;
  const { img, url } = await loadImage(file);
  try {
    const scale = Math.min(1, SHOT_MAX_SIDE / Math.max(img.naturalWidth, img.naturalHeight));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(img.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(img.naturalHeight * scale));
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    return await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  } finally {
    URL.revokeObjectURL(url);
  }
}

function uploadShot(card, file) {
  const job = shotBlob(file)
    .then((blob) => postFile(blob, blob === file ? (file.name || 'screenshot.png') : 'screenshot.jpg'))
    .then((r) => { card.c.shots.push({ id: r.id, by: me.name, at: Date.now() }); },
      (e) => toast('Не загрузил скриншот: ' + e.message))
    .finally(() => drawFiles(card));
  return trackUpload(card, 'shot', job);
}

// Pasted or dropped files: screenshots of a bought tour when they are all images, else
// documents.
function takeFiles(card, files, dropped) {
  if (!files.length) return;
  readForm(card);
  const allImages = files.every((f) => /^image\//.test(f.type));
  const shotsOk = isTourCard(card) && isBoughtCard(card);
  if (allImages && shotsOk) {
    for (const f of files) uploadShot(card, f);
    return;
  }
  if (dropped && allImages && !shotsOk && isTourCard(card)) {
    toast('Скриншоты добавляются к купленному туру — отметьте «Купил тур»');
  }
  for (const f of files) uploadDoc(card, f, isUnnamedPaste(f) && /^image\//.test(f.type) ? pastedName() : f.name);
}

function onCardPaste(card, e) {
  if (topDialog() !== card.handle.el.parentNode) return;
  const files = Array.from((e.clipboardData && e.clipboardData.files) || []);
  if (!files.length) return;
  e.preventDefault();
  takeFiles(card, files, false);
}

function onCardDrop(card, e) {
  e.preventDefault();
  const files = Array.from((e.dataTransfer && e.dataTransfer.files) || []);
  takeFiles(card, files, true);
}

function sizeText(bytes) {
  if (!bytes) return '';
  if (bytes < 1024 * 1024) return Math.max(1, Math.round(bytes / 1024)) + ' КБ';
  return (bytes / 1024 / 1024).toFixed(1).replace('.', ',') + ' МБ';
}

function docsHtml(card) {
  const rows = card.c.docs.map((d) => '<div class="cd-doc"><a href="' + esc(fileUrl(d.id, d.name)) +
    '" target="_blank" rel="noopener" translate="no">📄 ' + esc(d.name || d.id) + '</a>' +
    '<span class="cd-doc-size">' + esc(sizeText(d.size)) + '</span>' +
    '<a class="btn small" href="' + esc(fileUrl(d.id, d.name, true)) + '">' + esc('Скачать') + '</a>' +
    '<button type="button" class="cd-x" data-act="doc-del" data-id="' + esc(d.id) + '" title="Убрать">×</button></div>');
  const busy = card.uploads.filter((u) => u.kind === 'doc').length;
  if (busy) rows.push('<div class="cd-busy">' + esc('Загрузка…') + '</div>');
  return rows.join('') || '<div class="cd-none">' + esc('Документов нет') + '</div>';
}

function shotsHtml(card) {
  const items = card.c.shots.map((s) => '<div class="cd-shot"><a href="' + esc(fileUrl(s.id)) +
    '" target="_blank" rel="noopener"><img src="' + esc(fileUrl(s.id)) + '" alt=""></a>' +
    '<button type="button" class="cd-x" data-act="shot-del" data-id="' + esc(s.id) + '" title="Убрать">×</button></div>');
  const busy = card.uploads.filter((u) => u.kind === 'shot').length;
  if (busy) items.push('<div class="cd-shot busy">' + esc('Загрузка…') + '</div>');
  return items.join('');
}

function drawFiles(card) {
  const docs = card.el.querySelector('.cd-docs');
  if (docs) docs.innerHTML = docsHtml(card);
  const shots = card.el.querySelector('.cd-shots');
  if (shots) shots.innerHTML = shotsHtml(card);
}

// A removed file is deleted from the server once the card is saved.
function removeFile(card, act, id) {
  const key = act === 'doc-del' ? 'docs' : 'shots';
  card.c[key] = card.c[key].filter((f) => f.id !== id);
  card.removed.push(id);
  drawFiles(card);
}

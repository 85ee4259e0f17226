// Building page markup from data safely, shared by the three pages: client data come from
// lead forms, the website and Telegram, so every value drawn into HTML goes through these.
'use strict';

function esc(text) {
  return String(text == null ? '' : text)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// A link drawn from data: only web and Telegram addresses; anything else ("javascript:",
// "data:", a bare word) gives '' so it never becomes an href.
function safeUrl(url) {
  const s = String(url == null ? '' : url).trim();
  return /^(https?:\/\/|tg:)/i.test(s) ? s : '';
}

// A colour drawn from data for a style attribute: "#rrggbb" or the fallback.
function safeColor(color, fallback) {
  return /^#[0-9a-f]{6}$/i.test(String(color || '')) ? color : fallback;
}

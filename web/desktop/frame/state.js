// Page state shared by every desktop script, the browser storage keys and small helpers.

const KEY_TOKEN = 'kr-token';
const KEY_LAST = 'kr-last';
const KEY_SOUND = 'kr-snd';
const KEY_TG = 'kr-tg';
const KEY_STEPS = 'kr-steps'; // the first-steps guide: { started, off }
const KEY_PLAN_SAVED = 'kr-plan-saved'; // '1' once the head saved the sales plan here

let ALL = [];          // every client
let SECTION = 'tour';  // current section: 'tour' or 'visa'
let BIZ = 'tour';      // business kind: 'tour' or 'visa'
let rev = 0;           // the store revision ALL was last synced to; 0 before the first load
let me = null;         // signed-in user (public view), null while nobody is signed in
let info = {};         // GET /api/local/info reply
let kpi = 10;          // monthly sales plan
let share = 30;        // agents' share of the margin over the price list, percent
let kpiPct = 1;        // KPI percent
let USERS = [];        // staff list (head only)
let GROUPS = [];       // author tours

function isHead() {
  return !!me && me.role === 'admin';
}

// The translation script may be missing or still loading.
function langSelectHtml() {
  return typeof krLangSelect === 'function' ? krLangSelect() : '';
}

function storedToken() {
  return localStorage.getItem(KEY_TOKEN) || '';
}

function storeToken(token) {
  if (token) localStorage.setItem(KEY_TOKEN, token);
  else localStorage.removeItem(KEY_TOKEN);
}

function readStored(key, fallback) {
  try {
    const v = JSON.parse(localStorage.getItem(key));
    return v == null ? fallback : v;
  } catch (e) {
    return fallback;
  }
}

function numberOr(value, fallback) {
  const n = Number(value);
  return value == null || value === '' || !isFinite(n) ? fallback : n;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function byId(id) {
  return document.getElementById(id);
}

// One-time sign-in link: "#sso=<hex>" becomes the stored token and leaves the address.
function takeSsoLink() {
  const m = /^#sso=([0-9a-f]{20,})$/.exec(location.hash);
  if (!m) return;
  storeToken(m[1]);
  history.replaceState(null, '', location.pathname + location.search);
}

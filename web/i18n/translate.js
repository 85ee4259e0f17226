// The translator: the language store ("kr-lang"), the translation of one string by the phrase
// and word dictionaries, the page watcher that keeps the visible text translated, the language
// selector and the browser's prompt/alert/confirm dialogs. Runs inside the closure of
// i18n.js, where PHRASES and WORDS are filled by the dictionary files.

var LANG_KEY = 'kr-lang';
var LANG_CODES = ['ru', 'uz', 'en'];
var LANG_OPTIONS = [['ru', 'RU · Русский'], ['uz', "UZ · O'zbekcha"], ['en', 'EN · English']];
var CACHE_LIMIT = 20000;
var LONG_PHRASE = 14;
var TRANSLATED_ATTRS = ['placeholder', 'title', 'aria-label', 'alt', 'data-tip'];
var SKIPPED_TAGS = { SCRIPT: 1, STYLE: 1, TEXTAREA: 1, INPUT: 1, NOSCRIPT: 1, CODE: 1 };
var CYRILLIC = /[\u0400-\u04FF]/;
var CYRILLIC_WORD = /[\u0400-\u04FF]+/g;
// Digits and line breaks cut a string into the pieces that are looked up one by one.
var PIECE_CUT = /([0-9\r\n]+)/;
// Signs a piece may carry around a phrase (punctuation, emoji, arrows): "Осталось:" and
// "📞 Позвонить" are found as "Осталось" and "Позвонить".
var EDGE_SIGNS = /^([^\p{L}\p{N}]*)([\s\S]*?)([^\p{L}\p{N}]*)$/u;

function readLang() {
  var v = null;
  try { v = window.localStorage.getItem(LANG_KEY); } catch (e) { v = null; }
  return LANG_CODES.indexOf(v) > 0 ? v : 'ru';
}

var LANG = readLang();
var LANG_INDEX = LANG === 'uz' ? 0 : 1;
var cache = new Map();
var longPhrases = null;

// The translation of one dictionary phrase, or undefined when it has none for this language.
function phrase(text) {
  var entry = PHRASES[text];
  if (!entry) return undefined;
  var t = entry[LANG_INDEX];
  return typeof t === 'string' ? t : undefined;
}

// Replaces the whole trimmed text when it is a phrase, keeping the white space around it;
// with `loose`, signs around the phrase are kept too.
function replaceWhole(text, loose) {
  var m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
  var t = phrase(m[2]);
  if (t !== undefined) return m[1] + t + m[3];
  if (!loose) return undefined;
  var p = EDGE_SIGNS.exec(text);
  if (!p[2] || p[2] === m[2]) return undefined;
  t = phrase(p[2]);
  return t === undefined ? undefined : p[1] + t + p[3];
}

function replacePieces(text) {
  var parts = text.split(PIECE_CUT);
  for (var i = 0; i < parts.length; i += 2) {
    if (!CYRILLIC.test(parts[i])) continue;
    var t = replaceWhole(parts[i], true);
    if (t !== undefined) parts[i] = t;
  }
  return parts.join('');
}

// Phrases of 14 or more characters that have a translation, longest first (built once, after
// every dictionary file has been read).
function longPhraseList() {
  if (longPhrases) return longPhrases;
  longPhrases = [];
  for (var k in PHRASES) {
    var t = phrase(k);
    if (k.length >= LONG_PHRASE && t) longPhrases.push([k, t]);
  }
  longPhrases.sort(function (a, b) { return b[0].length - a[0].length; });
  return longPhrases;
}

function replaceLongPhrases(text) {
  var list = longPhraseList();
  for (var i = 0; i < list.length && CYRILLIC.test(text); i++) {
    if (text.indexOf(list[i][0]) >= 0) text = text.split(list[i][0]).join(list[i][1]);
  }
  return text;
}

function replaceWords(text) {
  return text.replace(CYRILLIC_WORD, function (word) {
    var entry = WORDS[word.toLowerCase()];
    var t = entry && entry[LANG_INDEX];
    if (typeof t !== 'string') return word;
    var first = word.charAt(0);
    var capital = first !== first.toLowerCase();
    return capital ? t.charAt(0).toUpperCase() + t.slice(1) : t;
  });
}

// ---- composed texts ----
//
// A template's parts are written {name} for data (a name, a sum, a date, a note: kept as it
// stands) and {@name} for a label (a status, a field, a payment method: translated when the
// dictionary has it as a whole phrase, kept otherwise). No part spans a list separator, so a
// list of changes is split first and each of its items matched alone.
var SLOT = /\{(@?)(\w+)\}/g;
var LIST_CUT = /(; | · )/;
var SLOT_TEXT = '((?:(?!; | · )[\\s\\S])+?)';
// A part in «…» is quoted text and may hold anything.
var QUOTED_TEXT = '([\\s\\S]+?)';
var compiled = null;

function compileTemplates() {
  if (compiled) return compiled;
  compiled = TEMPLATES.map(function (t) {
    var names = [];
    var labels = {};
    var literal = 0;
    var source = t[0].split(SLOT).reduce(function (re, part, i) {
      var kind = i % 3;
      if (kind === 0) {
        literal += part.length;
        return re + part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      }
      if (kind === 1) { if (part) labels[names.length] = true; return re; }
      names.push(part);
      return re + (/«$/.test(re) ? QUOTED_TEXT : SLOT_TEXT);
    }, '');
    // A template of signs only (": ", " → ") says nothing by itself: it holds only when its
    // first part is a label the dictionary knows.
    var wordless = !CYRILLIC.test(t[0].replace(SLOT, ''));
    return { re: new RegExp('^' + source + '$'), names: names, labels: labels, out: t[1], literal: literal,
      wordless: wordless };
  });
  // The template with the most fixed text first: "Оплата … · оплачено …" before "{a}: {b}".
  compiled.sort(function (a, b) { return b.literal - a.literal; });
  return compiled;
}

// A part of a composed text or an item of a list: whole, by template, else by pieces.
function translatePart(text) {
  var t = translateItem(text);
  return t !== undefined ? t : replacePieces(text);
}

function fillTemplate(text) {
  var list = compileTemplates();
  for (var i = 0; i < list.length; i++) {
    var t = list[i];
    var m = t.re.exec(text);
    if (!m) continue;
    var out = t.out[LANG_INDEX];
    if (typeof out !== 'string') return undefined;
    var parts = {};
    t.names.forEach(function (name, k) { parts[name] = t.labels[k] ? translatePart(m[k + 1]) : m[k + 1]; });
    if (t.wordless && (!t.labels[0] || CYRILLIC.test(parts[t.names[0]]))) continue;
    return out.replace(SLOT, function (all, at, name) { return name in parts ? parts[name] : all; });
  }
  return undefined;
}

// A list ("…; …" or "… · …") item by item, when at least one item is known.
function translateList(text) {
  if (!LIST_CUT.test(text)) return undefined;
  var parts = text.split(LIST_CUT);
  var changed = false;
  for (var i = 0; i < parts.length; i += 2) {
    var t = translatePart(parts[i]);
    if (t !== parts[i]) { parts[i] = t; changed = true; }
  }
  return changed ? parts.join('') : undefined;
}

function translateItem(text) {
  var m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
  if (!m[2]) return undefined;
  var t = replaceWhole(m[2], true);
  if (t === undefined) t = fillTemplate(m[2]);
  return t === undefined ? undefined : m[1] + t + m[3];
}

function translateUncached(text) {
  var whole = replaceWhole(text, false);
  if (whole !== undefined) return whole;
  var composed = translateItem(text);
  if (composed === undefined) composed = translateList(text);
  if (composed !== undefined) return composed;
  var out = replacePieces(text);
  if (CYRILLIC.test(out)) out = replaceLongPhrases(out);
  if (CYRILLIC.test(out)) out = replaceWords(out);
  return out;
}

// Translates one string into the chosen language; Russian and text without Cyrillic letters
// come back unchanged.
function krT(text) {
  if (LANG === 'ru' || typeof text !== 'string' || !CYRILLIC.test(text)) return text;
  var hit = cache.get(text);
  if (hit !== undefined) return hit;
  var out = translateUncached(text);
  if (cache.size >= CACHE_LIMIT) cache.clear();
  cache.set(text, out);
  return out;
}

function krSetLang(code) {
  var v = LANG_CODES.indexOf(code) >= 0 ? code : 'ru';
  try { window.localStorage.setItem(LANG_KEY, v); } catch (e) { /* private mode: reload only */ }
  window.location.reload();
}

// HTML of a language selector; a change of any such selector sets the language.
function krLangSelect() {
  var options = LANG_OPTIONS.map(function (o) {
    return '<option value="' + o[0] + '"' + (o[0] === LANG ? ' selected' : '') + '>' + o[1] + '</option>';
  });
  return '<select data-kr-lang translate="no" class="kr-lang" aria-label="Язык · Til · Language">' + options.join('') + '</select>';
}

function onLangChange(e) {
  var el = e.target;
  if (el && el.matches && el.matches('select[data-kr-lang]')) krSetLang(el.value);
}

// ---- the page watcher ----

// The last value this script wrote into each text node or attribute, so that its own writes
// are not translated again.
var written = new WeakMap();

function skippedElement(el) {
  for (var e = el; e && e.nodeType === 1; e = e.parentNode) {
    if (SKIPPED_TAGS[e.tagName] || e.isContentEditable) return true;
    if (e.hasAttribute('data-noi18n') || e.getAttribute('translate') === 'no') return true;
  }
  return false;
}

function markedNoTranslate(el) {
  return !!(el.closest && el.closest('[data-noi18n],[translate="no"]'));
}

// `placed` says the caller already knows no ancestor is skipped (the tree walk).
function translateTextNode(node, placed) {
  var v = node.nodeValue;
  if (!v || !CYRILLIC.test(v) || written.get(node) === v) return;
  if (!placed && skippedElement(node.parentNode)) return;
  var t = krT(v);
  if (t !== v) { written.set(node, t); node.nodeValue = t; }
}

function translateAttr(el, name) {
  var v = el.getAttribute(name);
  if (!v || !CYRILLIC.test(v)) return;
  var key = 'attr:' + name;
  var mine = written.get(el);
  if (mine && mine[key] === v) return;
  var t = krT(v);
  if (t === v) return;
  if (!mine) { mine = {}; written.set(el, mine); }
  mine[key] = t;
  el.setAttribute(name, t);
}

function translateAttrs(el) {
  for (var i = 0; i < TRANSLATED_ATTRS.length; i++) translateAttr(el, TRANSLATED_ATTRS[i]);
}

function skipFilter(node) {
  if (node.nodeType !== 1) return NodeFilter.FILTER_ACCEPT;
  if (SKIPPED_TAGS[node.tagName] || node.isContentEditable) return NodeFilter.FILTER_REJECT;
  if (node.hasAttribute('data-noi18n') || node.getAttribute('translate') === 'no') {
    return NodeFilter.FILTER_REJECT;
  }
  return NodeFilter.FILTER_ACCEPT;
}

// Translates a node and everything under it, leaving skipped elements alone (an INPUT's own
// placeholder is still translated; its value never is).
function translateTree(root) {
  if (root.nodeType === 3) { translateTextNode(root); return; }
  if (root.nodeType !== 1 || markedNoTranslate(root)) return;
  translateAttrs(root);
  if (skippedElement(root)) return;
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT,
    { acceptNode: skipFilter });
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.nodeType === 3) translateTextNode(n, true);
    else translateAttrs(n);
  }
  var inputs = root.querySelectorAll('input[placeholder],input[title],textarea[placeholder],textarea[title]');
  for (var i = 0; i < inputs.length; i++) {
    if (!markedNoTranslate(inputs[i])) translateAttrs(inputs[i]);
  }
}

function onMutations(records) {
  for (var i = 0; i < records.length; i++) {
    var r = records[i];
    if (r.type === 'childList') {
      for (var j = 0; j < r.addedNodes.length; j++) translateTree(r.addedNodes[j]);
    } else if (r.type === 'characterData') {
      translateTextNode(r.target);
    } else if (r.type === 'attributes' && !markedNoTranslate(r.target)) {
      translateAttr(r.target, r.attributeName);
    }
  }
}

function translatePage() {
  if (document.body) translateTree(document.body);
  var title = document.title;
  if (CYRILLIC.test(title)) document.title = krT(title);
}

function watchPage() {
  new MutationObserver(onMutations).observe(document.documentElement, {
    childList: true, subtree: true, characterData: true,
    attributes: true, attributeFilter: TRANSLATED_ATTRS,
  });
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', translatePage);
  } else {
    translatePage();
  }
}

// The browser's own dialogs show their message translated.
function wrapDialogs() {
  ['alert', 'confirm', 'prompt'].forEach(function (name) {
    var original = window[name];
    if (typeof original !== 'function') return;
    window[name] = function (message) {
      var args = Array.prototype.slice.call(arguments);
      if (typeof message === 'string') args[0] = krT(message);
      return original.apply(window, args);
    };
  });
}

document.documentElement.lang = LANG;
document.addEventListener('change', onLangChange, true);
window.krLang = LANG;
window.krT = krT;
window.krSetLang = krSetLang;
window.krLangSelect = krLangSelect;
window.I18N = { phrases: PHRASES, words: WORDS };
if (LANG !== 'ru') {
  wrapDialogs();
  if (typeof MutationObserver === 'function') watchPage();
}

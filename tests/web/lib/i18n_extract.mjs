// Finds the Russian texts a page source can show: string and template literals of scripts
// (comments and regular-expression literals skipped), and the text and translated attributes
// of HTML, including HTML built inside script literals. A line that carries the comment
// "// i18n-skip" gives no texts (data such as a transliteration table, not interface text).
// Each text is { line, text }.

const CYRILLIC = /[\u0400-\u04FF]/;
const SKIP_MARK = /\/\/\s*i18n-skip\b/;
const TRANSLATED_ATTRS = new Set(['placeholder', 'title', 'aria-label', 'alt', 'data-tip']);
// After these words a "/" starts a regular expression, not a division.
const REGEX_AFTER_WORD = new Set(['return', 'typeof', 'case', 'do', 'else', 'in', 'of', 'new',
  'delete', 'void', 'throw', 'instanceof', 'yield', 'await']);
const ENTITIES = {
  nbsp: '\u00A0', laquo: '«', raquo: '»', mdash: '—', ndash: '–', amp: '&', quot: '"', apos: "'",
  lt: '<', gt: '>', hellip: '…', times: '×', middot: '·', bull: '•', rarr: '→', larr: '←',
  deg: '°', copy: '©', thinsp: '\u2009',
};

export function decodeEntities(s) {
  return s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+\d?);/gi, (all, name) => {
    if (name[0] === '#') {
      const hex = name[1] === 'x' || name[1] === 'X';
      return String.fromCodePoint(parseInt(name.slice(hex ? 2 : 1), hex ? 16 : 10));
    }
    return ENTITIES[name.toLowerCase()] ?? all;
  });
}

function decodeEscapes(s) {
  return s.replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|\r\n|[\s\S])/g, (all, e) => {
    if (e[0] === 'u' && e.length > 1) return String.fromCodePoint(parseInt(e.replace(/[u{}]/g, ''), 16));
    if (e[0] === 'x' && e.length === 3) return String.fromCharCode(parseInt(e.slice(1), 16));
    const simple = { n: '\n', r: '\r', t: '\t', b: '\b', f: '\f', v: '\v', 0: '\0', '\n': '', '\r\n': '' };
    return e in simple ? simple[e] : e;
  });
}

function lineAt(src, index, firstLine) {
  let line = firstLine;
  for (let i = src.indexOf('\n'); i >= 0 && i < index; i = src.indexOf('\n', i + 1)) line++;
  return line;
}

// ---- scripts ----

// Lexes a script and calls `found(text, line)` for every literal (template chunks one by one).
function lexScript(src, firstLine, found) {
  let i = 0;
  let prev = null; // the last significant token: { kind: 'word'|'num'|'str'|'punct', value }

  function regexAllowed() {
    if (!prev) return true;
    if (prev.kind === 'word') return REGEX_AFTER_WORD.has(prev.value);
    if (prev.kind === 'punct') return ![')', ']', '}'].includes(prev.value);
    return false;
  }

  function readQuoted(quote) {
    const start = i++;
    let raw = '';
    while (i < src.length && src[i] !== quote && src[i] !== '\n') {
      if (src[i] === '\\') { raw += src.slice(i, i + 2); i += 2; } else raw += src[i++];
    }
    i++;
    found(decodeEscapes(raw), lineAt(src, start, firstLine));
  }

  function readTemplate() {
    i++;
    let chunkStart = i;
    let raw = '';
    while (i < src.length && src[i] !== '`') {
      if (src[i] === '\\') { raw += src.slice(i, i + 2); i += 2; continue; }
      if (src[i] === '$' && src[i + 1] === '{') {
        found(decodeEscapes(raw), lineAt(src, chunkStart, firstLine));
        i = lexFrom(i + 2, true);
        raw = '';
        chunkStart = i;
        continue;
      }
      raw += src[i++];
    }
    i++;
    found(decodeEscapes(raw), lineAt(src, chunkStart, firstLine));
  }

  function skipRegex() {
    i++;
    let inClass = false;
    while (i < src.length && src[i] !== '\n') {
      const c = src[i];
      if (c === '\\') { i += 2; continue; }
      if (c === '[') inClass = true;
      else if (c === ']') inClass = false;
      else if (c === '/' && !inClass) break;
      i++;
    }
    i++;
    while (/[a-z]/i.test(src[i] || '')) i++;
  }

  // Lexes from `at`; inside a template's ${…} it stops after the closing brace.
  function lexFrom(at, untilBrace) {
    i = at;
    let depth = 0;
    while (i < src.length) {
      const c = src[i];
      if (/\s/.test(c)) { i++; continue; }
      if (c === '/' && src[i + 1] === '/') { const e = src.indexOf('\n', i); i = e < 0 ? src.length : e; continue; }
      if (c === '/' && src[i + 1] === '*') { const e = src.indexOf('*/', i + 2); i = e < 0 ? src.length : e + 2; continue; }
      if (c === '"' || c === "'") { readQuoted(c); prev = { kind: 'str' }; continue; }
      if (c === '`') { readTemplate(); prev = { kind: 'str' }; continue; }
      if (c === '/' && regexAllowed()) { skipRegex(); prev = { kind: 'str' }; continue; }
      const word = /^[A-Za-z_$\u0080-\uFFFF][\w$\u0080-\uFFFF]*/.exec(src.slice(i, i + 80));
      if (word) { i += word[0].length; prev = { kind: 'word', value: word[0] }; continue; }
      const num = /^\.?[0-9][\w.]*/.exec(src.slice(i, i + 40));
      if (num) { i += num[0].length; prev = { kind: 'num' }; continue; }
      if (c === '{') depth++;
      if (c === '}') {
        if (untilBrace && depth === 0) { i++; return i; }
        depth--;
      }
      prev = { kind: 'punct', value: c };
      i++;
    }
    return i;
  }

  lexFrom(0, false);
}

// A literal holding only attributes: ' title="Удалить"'.
const ATTRS_ONLY = /^\s*(?:[\w:-]+\s*=\s*(?:"[^"]*"|'[^']*')\s*)+$/;

// HTML built in a literal: tags, or the end of a tag begun in the literal before ('">Текст').
function looksLikeHtml(s) {
  return /<\/?[a-zA-Z!]/.test(s) || /^[^<>]*["']\s*\/?>/.test(s);
}

export function scriptTexts(src, firstLine = 1) {
  const lines = src.split('\n');
  const out = [];
  lexScript(src, firstLine, (text, line) => {
    if (!CYRILLIC.test(text) || SKIP_MARK.test(lines[line - firstLine] || '')) return;
    if (ATTRS_ONLY.test(text)) {
      attrTexts(text, line, out);
    } else if (looksLikeHtml(text)) {
      for (const t of htmlTexts(text, line, { fragment: true })) out.push(t);
    } else {
      out.push({ line, text });
    }
  });
  return out;
}

// ---- HTML ----

function attrTexts(attrs, line, out) {
  const re = /([\w:-]+)\s*=\s*(?:"([^"]*)(?:"|$)|'([^']*)(?:'|$))/g;
  for (let m = re.exec(attrs); m; m = re.exec(attrs)) {
    const name = m[1].toLowerCase();
    const value = decodeEntities(m[2] ?? m[3] ?? '');
    if (/^on/.test(name)) out.push(...scriptTexts(value, line));
    else if (TRANSLATED_ATTRS.has(name) && CYRILLIC.test(value)) out.push({ line, text: value });
  }
}

function skipsTranslation(attrs) {
  return /(^|\s)data-noi18n\b/.test(attrs) || /\btranslate\s*=\s*["']?no\b/.test(attrs);
}

// Text nodes and translated attributes of an HTML document or fragment; script elements are
// lexed as scripts, style elements and comments skipped, elements marked data-noi18n or
// translate="no" skipped with their content.
export function htmlTexts(src, firstLine = 1, { fragment = false } = {}) {
  const out = [];
  let rest = 0;
  const lineOf = (index) => (fragment ? firstLine : lineAt(src, index, firstLine));
  if (fragment) {
    // A literal may begin inside a tag: '">Текст</b>'.
    const gt = src.indexOf('>');
    const lt = src.indexOf('<');
    if (gt >= 0 && (lt < 0 || gt < lt)) { attrTexts(src.slice(0, gt), firstLine, out); rest = gt + 1; }
  }
  const tag = /<!--[\s\S]*?(?:-->|$)|<(\/?)([a-zA-Z][\w-]*)((?:"[^"]*(?:"|$)|'[^']*(?:'|$)|[^>"'])*)(>|$)/g;
  tag.lastIndex = rest;
  let textStart = rest;
  let skipDepth = 0;
  let skipName = '';
  const addText = (from, to) => {
    if (skipDepth) return;
    const text = decodeEntities(src.slice(from, to));
    if (CYRILLIC.test(text)) out.push({ line: lineOf(from + text.search(/\S/)), text: text.trim() });
  };
  for (let m = tag.exec(src); m; m = tag.exec(src)) {
    addText(textStart, m.index);
    textStart = tag.lastIndex;
    if (!m[2]) continue; // a comment
    const closing = m[1] === '/';
    const name = m[2].toLowerCase();
    if (skipDepth) {
      if (name === skipName) skipDepth += closing ? -1 : 1;
      continue;
    }
    if (closing) continue;
    if (skipsTranslation(m[3])) { skipDepth = 1; skipName = name; continue; }
    attrTexts(m[3], lineOf(m.index), out);
    if (name === 'script' || name === 'style') {
      const end = src.toLowerCase().indexOf(`</${name}`, tag.lastIndex);
      const body = src.slice(tag.lastIndex, end < 0 ? src.length : end);
      if (name === 'script') out.push(...scriptTexts(body, lineOf(tag.lastIndex)));
      tag.lastIndex = end < 0 ? src.length : end;
      textStart = tag.lastIndex;
    }
  }
  addText(textStart, src.length);
  return out;
}

// Loads the translation script outside a browser: web/i18n/i18n.js with its includes expanded
// the way the page build expands them, evaluated in node:vm with the few browser objects the
// script touches (local storage for "kr-lang", the document element, event and dialog stubs).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { repoDir } from './harness.mjs';

export const webDir = join(repoDir, 'web');
const includeMark = /^\s*(?:\/\*|<!--)\s*@include\s+(\S+?)\s*(?:\*\/|-->)\s*$/;

// Expands include marks of a template; `replace(path)` may return the text to put instead
// of a file (undefined reads the file).
export function assemble(template, replace = () => undefined) {
  const text = readFileSync(join(webDir, template), 'utf8');
  return text.split('\n').map((line) => {
    const m = includeMark.exec(line);
    if (!m) return line;
    const given = replace(m[1]);
    return given !== undefined ? given : assemble(m[1], replace);
  }).join('\n');
}

// Runs the script for one stored language and returns its window (krT, krLang, …).
export function runTranslator(source, storedLang) {
  const store = new Map(storedLang === undefined ? [] : [['kr-lang', storedLang]]);
  const document = {
    documentElement: { lang: '' },
    readyState: 'complete',
    body: null,
    title: '',
    addEventListener() {},
  };
  const win = {
    document,
    localStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) },
    location: { reload() { win.reloaded = (win.reloaded || 0) + 1; } },
    alert() {}, confirm() {}, prompt() {},
  };
  win.window = win;
  vm.createContext(win);
  vm.runInContext(source, win);
  return win;
}

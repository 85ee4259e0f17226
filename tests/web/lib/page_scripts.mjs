// Loads page sources that do not touch the page (shared rules, page arithmetic) into one
// Node vm context, in the order given, as they share one script scope in the page.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const webDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'web');

export function loadPageScripts(files) {
  const ctx = vm.createContext({});
  const source = files.map((f) => readFileSync(join(webDir, f), 'utf8')).join('\n;\n');
  vm.runInContext(source, ctx, { filename: files.join('+') });
  return ctx;
}

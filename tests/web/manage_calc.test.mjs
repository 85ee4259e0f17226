// The pocket calculator's arithmetic, loaded from the page source without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScripts } from './lib/page_scripts.mjs';

const calc = loadPageScripts(['desktop/manage/calc.js']);

function run(keys) {
  return calc.calcRun(keys.split(' '));
}

test('results of typed calculations', () => {
  const table = [
    ['2 0 0 × 1 0 % =', '20'],
    ['2 0 0 + 1 0 % =', '220'],
    ['1 2 0 0 + 1 0 % =', '1 320'],
    ['1 2 0 0 − 1 0 % =', '1 080'],
    ['2 + 3 × 4 =', '14'],
    ['1 0 − 6 ÷ 3 =', '8'],
    ['1 0 0 + 5 0 × 2 + 1 0 % =', '220'],
    ['1 0 0 + 2 × 1 0 % =', '100,2'],
    ['1 ÷ 3 =', '0,33333333'],
    ['0 . 1 + 0 . 2 =', '0,3'],
    ['1 2 3 4 5 6 7 × 1 0 =', '12 345 670'],
    ['5 − 8 =', '-3'],
    ['7 ÷ 0 =', 'Ошибка'],
    ['2 + × 3 =', '6'],
    ['9 + =', '9'],
  ];
  for (const [keys, shown] of table) {
    assert.equal(calc.calcDisplay(run(keys).state), shown, keys);
  }
});

test('a number keeps at most 15 digits and the result continues the next calculation', () => {
  const st = run('1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 00').state;
  assert.equal(calc.calcDisplay(st), '123 456 789 012 345');
  const after = calc.calcRun('× 2 ='.split(' '), run('2 0 + 1 =').state);
  assert.equal(calc.calcDisplay(after.state), '42');
  assert.equal(calc.calcDisplay(calc.calcRun(['5'], run('2 + 2 =').state).state), '5');
  assert.equal(calc.calcDisplay(calc.calcRun(['⌫', '⌫'], run('1 2 + 3 4').state).state), '12 +');
});

test('history keeps the last 20 calculations that used an operator, newest first', () => {
  assert.equal(run('1 2 0 0 + 1 0 % =').entry, '1 200 + 10% = 1 320');
  assert.equal(run('4 2 =').entry, null);
  let list = [];
  for (let i = 1; i <= 22; i++) list = calc.calcAddHistory(list, run(`${String(i).split('').join(' ')} + 1 =`).entry);
  list = calc.calcAddHistory(list, run('7 =').entry);
  assert.equal(list.length, 20);
  assert.equal(list[0], '22 + 1 = 23');
  assert.equal(list[19], '3 + 1 = 4');
});

// The pages' side of working together (web/shared/sync.js) in a vm: applying change lists to a
// held list, and carrying a card's edits onto a colleague's newer record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScripts } from './lib/page_scripts.mjs';

const s = loadPageScripts(['shared/rules.js', 'shared/html.js', 'shared/sync.js']);
const plain = (v) => JSON.parse(JSON.stringify(v));
const same = (actual, expected, msg) => assert.deepEqual(plain(actual), expected, msg);

test('a change list updates the held list in place; any other reply is the list', () => {
  const held = [{ id: 'a', v: 1 }, { id: 'b', v: 1 }, { id: 'c', v: 1 }];
  const cases = [
    ['change, delete, add', { full: false, clients: [{ id: 'e', v: 1 }, { id: 'b', v: 2 }], deleted: ['a', 'zz'] },
      [{ id: 'b', v: 2 }, { id: 'c', v: 1 }, { id: 'e', v: 1 }]],
    ['nothing changed', { full: false, clients: [], deleted: [] }, held],
    ['whole list', { full: true, clients: [{ id: 'x' }] }, [{ id: 'x' }]],
    ['older server (no full)', { clients: [{ id: 'y' }] }, [{ id: 'y' }]],
    ['broken reply', { full: true }, []],
  ];
  for (const [name, reply, want] of cases) same(s.applyClientsReply(held, reply), want, name);
  assert.equal(s.clientsPath(0, false), '/api/clients');
  assert.equal(s.clientsPath(1765000000123, true), '/api/clients?since=1765000000123');
});

test('a draft is carried onto a newer record: own changes stay, both-changed fields are conflicts', () => {
  const seen = { id: 'a', ver: 5, name: 'Азиз', status: 'new', notes: 'хочет в Дубай', remind: '', extras: [] };
  const fresh = { id: 'a', ver: 7, name: 'Азиз', status: 'bought', notes: 'предоплата 300', price: '1200',
    updatedBy: 'Сардор Алиев' };
  // The head only moved the reminder; an untouched empty field is no change.
  const draft = { ...seen, remind: '2026-12-20', tour: '' };
  same(s.draftConflicts(draft, seen, fresh), []);
  same(s.rebaseDraft(draft, seen, fresh, {}), { ...fresh, remind: '2026-12-20' });

  // Both changed the notes; the user keeps theirs for one field, takes the colleague's for another.
  const both = { ...seen, notes: 'перезвонить', status: 'lost' };
  const keys = s.draftConflicts(both, seen, fresh);
  same(keys, ['notes', 'status']);
  same(s.rebaseDraft(both, seen, fresh, { notes: 'перезвонить', status: 'bought' }),
    { ...fresh, notes: 'перезвонить' });
  // A missing status is "new": setting it to "new" explicitly is no change.
  same(s.draftConflicts({ ...seen, status: undefined }, seen, { ...fresh, status: '' }), []);
});

test('the choice form names the colleague, shows both values and reads the choice', () => {
  const fresh = { id: 'a', status: 'bought', notes: '<b>x</b>', updatedBy: 'Сардор <Алиев>' };
  const mine = { id: 'a', status: 'lost', notes: 'мои' };
  const html = s.conflictChoiceHtml(['status', 'notes'], mine, fresh);
  assert.match(html, /Сардор &lt;Алиев&gt;/);
  assert.match(html, /&lt;b&gt;x&lt;\/b&gt;/);
  assert.doesNotMatch(html, /<b>x<\/b>/);
  assert.match(html, /Купил тур/);
  assert.match(html, /Отказался/);
  // A stand-in for the page: the radios as the browser would hold them after a pick.
  const radios = [...html.matchAll(/name="(cf-[^"]+)" value="(\w+)"/g)]
    .map(([, name, value]) => ({ name, value, checked: name === 'cf-notes' ? value === 'theirs' : value === 'mine' }));
  const root = { querySelectorAll: () => radios };
  same(s.readConflictChoices(root, ['status', 'notes'], mine, fresh), { status: 'lost', notes: '<b>x</b>' });
});

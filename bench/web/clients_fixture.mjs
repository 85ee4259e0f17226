// Realistic clients for the page benchmarks (names, phones, statuses, sources and sales spread
// over the last 400 days), and a cloud server holding them with a head signed in.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { startServe, api, tempDir, binDir } from '../../tests/web/lib/harness.mjs';

const names = ['Мария', 'Иван', 'Ольга', 'Сергей', 'Анна', 'Бахтиёр', 'Дильноза', 'Тимур'];
const families = ['Соколова', 'Петров', 'Ким', 'Алиев', 'Юсупова', 'Каримов'];
const statuses = ['new', 'interested', 'remind', 'bought', 'lost'];
const sources = ['Instagram', 'Telegram', 'Звонок', 'Сайт', 'Офис'];
const day = 86400000;
const now = Date.now();

export function client(i) {
  const created = now - (i % 400) * day;
  const c = {
    id: 'b' + String(i).padStart(11, '0'),
    name: `${names[i % names.length]} ${families[i % families.length]} ${i}`,
    phone: '+998 90 ' + String(1000000 + i).slice(-7),
    status: statuses[i % statuses.length],
    source: sources[i % sources.length],
    wish: i % 3 ? 'Турция, июль #море' : 'Дубай #горящие',
    kind: i % 4 === 0 ? 'visa' : 'tour',
    created, createdBy: 'Директор', updated: created,
  };
  if (c.status === 'bought') Object.assign(c, { price: '1 200 $', basePrice: '1000', buyDate: new Date(created).toISOString().slice(0, 10), agent: 'Директор' });
  if (c.status === 'remind') c.remind = new Date(now + ((i % 7) - 3) * day).toISOString().slice(0, 10);
  return c;
}


// A `serve` process over a data folder of `count` clients; its head "Директор" is signed in.
export async function agencyWith(count) {
  const dir = tempDir('kr-bench-');
  writeFileSync(join(dir, 'Лавента - данные.json'), JSON.stringify(Array.from({ length: count }, (_, i) => client(i))));
  const admin = spawnSync(join(binDir, 'kalmorin-crm'), ['admin', 'Директор', 'secret1'], { env: { ...process.env, KR_DATA: dir, KR_ADMIN_PASS: '' } });
  if (admin.status !== 0) throw new Error('admin: ' + admin.stderr);
  const srv = await startServe({ KR_DATA: dir });
  const { data } = await api(srv.url, 'POST', '/api/login', { body: { name: 'Директор', password: 'secret1' } });
  return { srv, token: data.token };
}

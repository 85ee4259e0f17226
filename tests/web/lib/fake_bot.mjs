// A loopback stand-in for the Telegram Bot API (reached through KR_TG_API): getMe names the
// bot, getUpdates hands out queued updates, every other method succeeds and is recorded.
import { createServer } from 'node:http';

export async function startFakeBot(username = 'kr_test_bot') {
  const calls = [];
  const queue = [];
  let nextId = 1;
  let messageId = 1;
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      const method = req.url.split('/').pop().split('?')[0];
      let params = {};
      try { params = body ? JSON.parse(body) : {}; } catch { params = { raw: body }; }
      const reply = (result) => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ ok: true, result }));
      };
      if (method === 'getMe') return reply({ id: 1, is_bot: true, first_name: 'Bot', username });
      if (method === 'getUpdates') {
        const offset = Number(params.offset) || 0;
        const answer = () => reply(queue.filter((u) => u.update_id >= offset));
        return queue.some((u) => u.update_id >= offset) ? answer() : setTimeout(answer, 500);
      }
      calls.push({ method, params });
      if (method === 'sendMessage' || method === 'sendPhoto') {
        return reply({ message_id: messageId++, chat: { id: Number(params.chat_id) }, date: 0 });
      }
      return reply(true);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    calls,
    // A private message from a Telegram user, as getUpdates delivers it.
    message(from, text) {
      queue.push({ update_id: nextId++, message: { message_id: messageId++, chat: { id: from.id, type: 'private' }, from, text } });
    },
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

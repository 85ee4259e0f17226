// Telegram Mini App stand-ins for page tests: init data signed with a bot token the way
// Telegram signs it, a page script that plays Telegram's web-app object, and linking a staff
// account to a Telegram id by editing the staff file of a stopped server.
import { createHmac } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const botToken = '123456:ABCdefGhIJKlmNoPQRsTUVwxyZ0123456789';

export function signInitData(userId, token = botToken, authDate = Math.floor(Date.now() / 1000)) {
  const fields = {
    auth_date: String(authDate),
    query_id: 'AAHdF6IQAAAAAN0XohDhrOrc',
    user: JSON.stringify({ id: userId, first_name: 'Тест', language_code: 'ru' }),
  };
  const check = Object.keys(fields).sort().map((k) => `${k}=${fields[k]}`).join('\n');
  const secret = createHmac('sha256', 'WebAppData').update(token).digest();
  const hash = createHmac('sha256', secret).update(check).digest('hex');
  return new URLSearchParams({ ...fields, hash }).toString();
}

// A script for context.addInitScript: window.Telegram.WebApp with the given init data; calls
// of close() are counted in window.__tgClosed.
export function webAppScript(initData) {
  return `(() => {
    const noop = () => {};
    window.__tgClosed = 0;
    window.Telegram = { WebApp: {
      initData: ${JSON.stringify(initData)}, version: '8.0', platform: 'android',
      ready: noop, expand: noop, setHeaderColor: noop, setBackgroundColor: noop,
      setBottomBarColor: noop, disableVerticalSwipes: noop,
      close() { window.__tgClosed++; },
      BackButton: { show: noop, hide: noop, onClick: noop },
      HapticFeedback: { impactOccurred: noop, notificationOccurred: noop },
    } };
  })();`;
}

// Sets tgId of the named account in the staff file of a data folder whose server is stopped.
export function linkTelegram(dataDir, name, tgId) {
  const file = join(dataDir, 'Лавента - сотрудники.json');
  const staff = JSON.parse(readFileSync(file, 'utf8'));
  const user = staff.users.find((u) => u.name === name);
  if (!user) throw new Error(`no account ${name}`);
  user.tgId = tgId;
  user.tgName = name;
  writeFileSync(file, JSON.stringify(staff, null, 1));
}

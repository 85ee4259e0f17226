// Cloud sign-up of a new agency (the "client" edition): the form, the address slug made from
// the agency name, and signing in once the new CRM answers.

const SLUG_LETTERS = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'yo', ж: 'zh', з: 'z', и: 'i', й: 'y',
  к: 'k', л: 'l', м: 'm', н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f',
  х: 'h', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'sch', ъ: '', ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya',
  ў: 'o', қ: 'q', ғ: 'g', ҳ: 'h',
};

// Agency name → address slug: Cyrillic letters transliterated, every other run of characters
// that is not a–z or 0–9 becomes one "-".
function slugFromName(name) {
  let out = '';
  for (const ch of String(name).toLowerCase()) {
    if (/[a-z0-9]/.test(ch)) out += ch;
    else if (ch in SLUG_LETTERS) out += SLUG_LETTERS[ch];
    else if (!out.endsWith('-')) out += '-';
  }
  return out.replace(/^-+/, '').slice(0, 30).replace(/-+$/, '');
}

function cleanSlug(text) {
  return String(text).toLowerCase().replace(/[^a-z0-9-]/g, '').slice(0, 30);
}

// Required fields in form order, with the message when one is missing.
const SIGNUP_REQUIRED = [
  ['company', 'Заполните поле «Название агентства»'], ['slug', 'Заполните поле «Адрес CRM»'],
  ['director', 'Заполните поле «ФИО директора»'], ['city', 'Заполните поле «Город»'],
  ['phone', 'Заполните поле «Телефон»'], ['login', 'Заполните поле «Имя для входа»'],
  ['password', 'Заполните поле «Пароль»'],
];

function showSignUp() {
  const box = showPre(preHead('Регистрация агентства', 'Создадим вашу CRM в облаке за минуту.') +
    '<form class="pre-form" data-form>' +
    '<div class="seg"><label><input type="radio" name="biz" value="tour" checked> ' +
    esc('Турагентство') + '</label><label><input type="radio" name="biz" value="visa"> ' +
    esc('Визовый центр') + '</label></div>' +
    preField('Название агентства', 'company', 'maxlength="80"') +
    preField('Адрес CRM', 'slug', 'maxlength="30" autocomplete="off"') +
    preField('ФИО директора', 'director', 'maxlength="80"') +
    preField('Город', 'city', 'maxlength="60"') +
    preField('Телефон', 'phone', 'value="+998 " inputmode="tel"') +
    preField('Telegram', 'telegram', 'placeholder="@agency"') +
    preField('E-mail', 'email', 'type="email"') +
    preField('Имя для входа', 'login', 'maxlength="40" autocomplete="off"') +
    preField('Пароль', 'password', 'type="password" autocomplete="new-password"') +
    '<label class="agree"><input type="checkbox" name="agree"> <span>' +
    esc('Я согласен с условиями использования сервиса') + '</span></label>' +
    '<button type="submit" class="btn primary">' + esc('Зарегистрироваться') + '</button></form>' +
    preErrorLine() + '<button type="button" class="link" data-act="back">' + esc('Назад') +
    '</button>');
  wireSignUp(box);
}

function wireSignUp(box) {
  const form = box.querySelector('[data-form]');
  const slug = form.querySelector('[name=slug]');
  let slugEdited = false;
  form.querySelector('[name=company]').addEventListener('input', (e) => {
    if (!slugEdited) slug.value = slugFromName(e.target.value);
  });
  slug.addEventListener('input', () => {
    slugEdited = true;
    const clean = cleanSlug(slug.value);
    if (clean !== slug.value) slug.value = clean;
  });
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    preBusy(box, form.querySelector('button[type=submit]'), () => register(box, form));
  });
  box.querySelector('[data-act=back]').addEventListener('click', () => showCloudConnect());
}

function signUpForm(form) {
  const v = (name) => preFieldValue(form, name).trim();
  return {
    biz: form.querySelector('[name=biz]:checked').value,
    company: v('company'), slug: v('slug'), director: v('director'), city: v('city'),
    phone: v('phone'), telegram: v('telegram'), email: v('email'), login: v('login'),
    password: preFieldValue(form, 'password'), agree: form.querySelector('[name=agree]').checked,
  };
}

// The first problem of the form, or '' when it may be sent.
function signUpProblem(data) {
  for (const [name, message] of SIGNUP_REQUIRED) {
    const missing = name === 'phone' ? data.phone.replace(/\D/g, '').length < 9 : !data[name];
    if (missing) return message;
  }
  if (data.password.length < 6) return 'Пароль — не короче 6 символов';
  if (!data.agree) return 'Отметьте согласие с условиями';
  return '';
}

async function register(box, form) {
  const data = signUpForm(form);
  const problem = signUpProblem(data);
  if (problem) throw new Error(problem);
  const r = await localPost('/api/local/register', data);
  const login = r.login || data.login;
  showRegistered(r.host || r.url || '', login);
  await signInAfterSignUp(login, data.password);
}

function showRegistered(address, login) {
  showPre(preHead('Ваша CRM готова') +
    '<p class="pre-text"><span>' + esc('Адрес:') + '</span> <b>' + esc(address) + '</b></p>' +
    '<p class="pre-text"><span>' + esc('Имя для входа:') + '</span> <b>' + esc(login) + '</b></p>' +
    '<p class="pre-text" data-wait>' + esc('Запускаем вашу CRM…') + '</p>');
}

// The new CRM may need a little while to start: up to 20 sign-in attempts.
async function signInAfterSignUp(name, password) {
  for (let i = 0; i < 20; i++) {
    await sleep(i === 0 ? 2000 : 3000);
    try {
      const r = await api('POST', '/api/login', { name, password });
      info = await localGet('/api/local/info');
      await signedIn(r, name);
      return;
    } catch (e) {
      // not up yet
    }
  }
  const wait = byId('pre-body').querySelector('[data-wait]');
  if (!wait) return;
  wait.outerHTML = '<button type="button" class="btn primary" data-act="login">' + esc('Войти') +
    '</button>';
  byId('pre-body').querySelector('[data-act=login]').addEventListener('click', () => startSequence());
}

// Phrases of the desktop page's frame (start-up, set-up, sign-in, menu, dialogs):
// Russian → [Uzbek (Latin script), English].
krPhrases({
  // Side menu and section titles
  'Все клиенты': ['Barcha mijozlar', 'All clients'],
  'Новые заявки': ['Yangi arizalar', 'New leads'],
  'Интересуются': ['Qiziqmoqda', 'Interested'],
  'Нужно перезвонить': ["Qayta qo'ng'iroq qilish kerak", 'To call back'],
  'Купили тур': ['Tur sotib olishdi', 'Bought a tour'],
  'Отказались': ['Rad etishdi', 'Declined'],
  'Визы: заявки': ['Vizalar: arizalar', 'Visas: leads'],
  'Визы: интересуются': ['Vizalar: qiziqmoqda', 'Visas: interested'],
  'Визы: перезвонить': ["Vizalar: qayta qo'ng'iroq", 'Visas: call back'],
  'Визы: согласованы': ['Vizalar: tasdiqlangan', 'Visas: approved'],
  'Визы: отказались': ['Vizalar: rad etishdi', 'Visas: declined'],
  'Мои продажи': ['Mening sotuvlarim', 'My sales'],
  'Отчёт за месяц': ['Oylik hisobot', 'Monthly report'],
  'Авторские туры': ['Mualliflik turlari', 'Author tours'],
  'Туроператоры': ['Turoperatorlar', 'Tour operators'],
  'Табель: приход и уход': ['Tabel: kelish va ketish', 'Timesheet: arrivals and departures'],
  'Зарплаты и доход': ['Maoshlar va daromad', 'Salaries and income'],
  'Журнал действий': ['Harakatlar jurnali', 'Activity log'],
  'Работа': ['Ish', 'Work'],
  'Меню': ['Menyu', 'Menu'],
  'Раздел скоро появится': ["Bo'lim tez orada paydo bo'ladi", 'This section is coming soon'],
  'Калькулятор': ['Kalkulyator', 'Calculator'],
  'Версия': ['Versiya', 'Version'],
  'Связь с сервером': ['Server bilan aloqa', 'Connection to the server'],

  // Connection strip and request messages
  'Нет связи с сервером. Изменения не сохраняются — проверьте сеть.':
    ["Server bilan aloqa yo'q. O'zgarishlar saqlanmayapti — tarmoqni tekshiring.",
      'No connection to the server. Changes are not saved — check the network.'],
  'Офлайн-режим: клиентов можно добавлять и менять, они уйдут на сервер, когда появится связь.':
    ["Oflayn rejim: mijozlarni qo'shish va o'zgartirish mumkin, aloqa tiklanganda ular serverga yuboriladi.",
      'Offline mode: you can add and change clients; they go to the server once the connection is back.'],
  'Изменения, сделанные без связи, отправлены на сервер':
    ["Aloqasiz qilingan o'zgarishlar serverga yuborildi", 'Changes made offline have been sent to the server'],
  'Не загрузил список клиентов:': ["Mijozlar ro'yxati yuklanmadi:", 'Could not load the client list:'],

  // First run
  'Первый запуск': ['Birinchi ishga tushirish', 'First start'],
  'Как будет работать этот компьютер?': ['Bu kompyuter qanday ishlaydi?', 'How will this computer work?'],
  'Главный компьютер': ['Asosiy kompyuter', 'Main computer'],
  'Главный компьютер:': ['Asosiy kompyuter:', 'Main computer:'],
  'Хранит все данные. Остальные компьютеры офиса подключаются к нему.':
    ["Barcha ma'lumotlarni saqlaydi. Ofisning boshqa kompyuterlari unga ulanadi.",
      'Keeps all the data. The other office computers connect to it.'],
  'Компьютер агента': ['Agent kompyuteri', 'Agent computer'],
  'Подключается к главному компьютеру офиса.': ['Ofisning asosiy kompyuteriga ulanadi.',
    "Connects to the office's main computer."],
  'Найдено клиентов из прошлой версии:': ['Oldingi versiyadan topilgan mijozlar:',
    'Clients found from the previous version:'],
  'Выберите «Главный компьютер», чтобы продолжить работу с ними.':
    ["Ular bilan ishlashni davom ettirish uchun «Asosiy kompyuter»ni tanlang.",
      'Choose «Main computer» to keep working with them.'],
  'Если Windows спросит разрешение для сети — нажмите «Разрешить»':
    ["Windows tarmoq uchun ruxsat so'rasa — «Ruxsat berish»ni bosing",
      'If Windows asks for network permission, press «Allow»'],

  // Connecting to a server
  'Подключение к главному компьютеру': ['Asosiy kompyuterga ulanish', 'Connecting to the main computer'],
  'Ищу главный компьютер в сети…': ['Tarmoqda asosiy kompyuterni qidiryapman…',
    'Looking for the main computer on the network…'],
  'Главный компьютер не найден. Введите его адрес ниже.':
    ['Asosiy kompyuter topilmadi. Uning manzilini quyida kiriting.',
      'No main computer found. Enter its address below.'],
  'Искать снова': ['Qayta qidirish', 'Search again'],
  'Адрес главного компьютера': ['Asosiy kompyuter manzili', 'Main computer address'],
  'Подключиться': ['Ulanish', 'Connect'],
  'Укажите адрес сервера': ['Server manzilini kiriting', 'Enter the server address'],
  'Не удалось подключиться к': ["Ulanib bo'lmadi:", 'Could not connect to'],
  'Проверьте:': ['Tekshiring:', 'Check:'],
  'Программа запущена на главном компьютере.': ['Dastur asosiy kompyuterda ishga tushirilgan.',
    'The program is running on the main computer.'],
  'В настройках главного компьютера нет красного предупреждения о брандмауэре.':
    ["Asosiy kompyuter sozlamalarida brandmauer haqida qizil ogohlantirish yo'q.",
      'The main computer\'s settings show no red firewall warning.'],
  'Адрес совпадает с тем, что показан в настройках главного компьютера.':
    ["Manzil asosiy kompyuter sozlamalarida ko'rsatilgan manzil bilan bir xil.",
      "The address matches the one shown in the main computer's settings."],
  'Вход в вашу CRM': ['CRM tizimingizga kirish', 'Sign in to your CRM'],
  'Введите адрес, который вы получили при регистрации.':
    ["Ro'yxatdan o'tishda olgan manzilingizni kiriting.", 'Enter the address you received when signing up.'],
  'Адрес CRM': ['CRM manzili', 'CRM address'],
  'Проверьте адрес и подключение к интернету.': ['Manzil va internet aloqasini tekshiring.',
    'Check the address and the internet connection.'],
  'Ещё нет своей CRM?': ["Hali o'z CRM tizimingiz yo'qmi?", "Don't have your own CRM yet?"],
  'Зарегистрировать агентство': ["Agentlikni ro'yxatdan o'tkazish", 'Sign up an agency'],
  'Сменить сервер': ['Serverni almashtirish', 'Change server'],
  'Проверьте, что он включён и программа на нём запущена.':
    ['U yoqilganini va unda dastur ishlayotganini tekshiring.',
      'Check that it is switched on and the program is running on it.'],

  // Cloud sign-up
  'Регистрация агентства': ["Agentlikni ro'yxatdan o'tkazish", 'Agency sign-up'],
  'Создадим вашу CRM в облаке за минуту.': ['CRM tizimingizni bulutda bir daqiqada yaratamiz.',
    'We will create your CRM in the cloud in a minute.'],
  'Турагентство': ['Turagentlik', 'Travel agency'],
  'Визовый центр': ['Viza markazi', 'Visa centre'],
  'Название агентства': ['Agentlik nomi', 'Agency name'],
  'ФИО директора': ['Direktorning F.I.Sh.', "Director's full name"],
  'Имя для входа': ['Kirish uchun ism', 'Sign-in name'],
  'Имя для входа:': ['Kirish uchun ism:', 'Sign-in name:'],
  'Я согласен с условиями использования сервиса': ['Xizmatdan foydalanish shartlariga roziman',
    'I agree to the terms of service'],
  'Зарегистрироваться': ["Ro'yxatdan o'tish", 'Sign up'],
  'Заполните поле «Название агентства»': ["«Agentlik nomi» maydonini to'ldiring", 'Fill in «Agency name»'],
  'Заполните поле «Адрес CRM»': ["«CRM manzili» maydonini to'ldiring", 'Fill in «CRM address»'],
  'Заполните поле «ФИО директора»': ["«Direktorning F.I.Sh.» maydonini to'ldiring",
    "Fill in «Director's full name»"],
  'Заполните поле «Город»': ["«Shahar» maydonini to'ldiring", 'Fill in «City»'],
  'Заполните поле «Телефон»': ["«Telefon» maydonini to'ldiring", 'Fill in «Phone»'],
  'Заполните поле «Имя для входа»': ["«Kirish uchun ism» maydonini to'ldiring", 'Fill in «Sign-in name»'],
  'Заполните поле «Пароль»': ["«Parol» maydonini to'ldiring", 'Fill in «Password»'],
  'Заполните поле «Имя»': ["«Ism» maydonini to'ldiring", 'Fill in «Name»'],
  'Пароль — не короче 6 символов': ["Parol — kamida 6 ta belgi", 'Password: at least 6 characters'],
  'Отметьте согласие с условиями': ['Shartlarga roziligingizni belgilang', 'Tick your agreement to the terms'],
  'Ваша CRM готова': ['CRM tizimingiz tayyor', 'Your CRM is ready'],
  'Адрес:': ['Manzil:', 'Address:'],
  'Запускаем вашу CRM…': ['CRM tizimingizni ishga tushiryapmiz…', 'Starting your CRM…'],

  // Creating the head, signing in, start problems
  'Создание руководителя': ['Rahbarni yaratish', 'Creating the head'],
  'Руководитель видит всё и добавляет сотрудников. Придумайте имя и пароль.':
    ["Rahbar hamma narsani ko'radi va xodimlarni qo'shadi. Ism va parol o'ylab toping.",
      'The head sees everything and adds staff. Choose a name and a password.'],
  'Повторите пароль': ['Parolni takrorlang', 'Repeat the password'],
  'Пароль должен быть не короче 4 символов': ["Parol kamida 4 ta belgidan iborat bo'lishi kerak",
    'The password must be at least 4 characters long'],
  'Пароли не совпадают': ['Parollar mos kelmadi', 'The passwords do not match'],
  'Ошибка запуска': ['Ishga tushirishda xato', 'Start-up error'],
  'Сервер ещё не готов': ['Server hali tayyor emas', 'The server is not ready yet'],
  'Руководитель ещё не создан на сервере. Обновите страницу чуть позже.':
    ["Serverda rahbar hali yaratilmagan. Sahifani birozdan so'ng yangilang.",
      'No head has been created on the server yet. Refresh the page a little later.'],
  'CRM только для сотрудников': ['CRM faqat xodimlar uchun', 'The CRM is for staff only'],
  'Эта программа — рабочее место сотрудников агентства.':
    ['Bu dastur — agentlik xodimlarining ish joyi.', "This program is the agency staff's workplace."],
  'Я сотрудник — войти паролем': ['Men xodimman — parol bilan kirish', "I'm staff — sign in with a password"],
  'Войдите именем и паролем, которые вам выдал руководитель.':
    ['Rahbar bergan ism va parol bilan kiring.', 'Sign in with the name and password your head gave you.'],

  // Dialogs after entering
  'Подтвердите': ['Tasdiqlang', 'Please confirm'],
  'Кто вы?': ['Siz kimsiz?', 'Who are you?'],
  'От этого зависят разделы программы.': ["Dastur bo'limlari shunga bog'liq.",
    "The program's sections depend on it."],
  'Агенты не могут подключиться': ['Agentlar ulana olmaydi', 'Agents cannot connect'],
  'Брандмауэр Windows закрывает доступ к этому компьютеру.':
    ['Windows brandmaueri bu kompyuterga kirishni yopmoqda.', 'Windows Firewall blocks access to this computer.'],
  'Нажмите «Исправить» и разрешите изменение в окне Windows.':
    ["«Tuzatish»ni bosing va Windows oynasida o'zgarishga ruxsat bering.",
      'Press «Fix» and allow the change in the Windows window.'],
  'Исправить': ['Tuzatish', 'Fix'],
  'Позже': ['Keyinroq', 'Later'],
  'Доступ для агентов открыт': ['Agentlar uchun kirish ochildi', 'Access for agents is open'],
  'Не удалось открыть доступ': ["Kirishni ochib bo'lmadi", 'Could not open access'],
  'Не удалось открыть доступ:': ["Kirishni ochib bo'lmadi:", 'Could not open access:'],

  // The first steps of a new agency
  'Первые шаги': ['Birinchi qadamlar', 'First steps'],
  'Четыре шага, и CRM готова к работе всего агентства.': ["To'rt qadam — va CRM butun agentlik ishiga tayyor.", 'Four steps, and the CRM is ready for the whole agency.'],
  'Добавьте сотрудников': ["Xodimlarni qo'shing", 'Add your staff'],
  'Агенты входят в CRM под своими именами и паролями.': ["Agentlar CRMga o'z ismi va paroli bilan kiradi.", 'Agents sign in to the CRM with their own names and passwords.'],
  'Открыть «Сотрудники»': ['«Xodimlar»ni ochish', 'Open «Staff»'],
  'Задайте план продаж': ['Sotuv rejasini belgilang', 'Set the sales plan'],
  'Сколько туров в месяц ждёте от агента и какой бонус он получит.': ["Agentdan oyiga nechta tur kutasiz va u qanday bonus oladi.", 'How many tours a month you expect from an agent and what bonus they get.'],
  'Открыть план': ['Rejani ochish', 'Open the plan'],
  'Подключите Telegram-бота': ['Telegram-botni ulang', 'Connect the Telegram bot'],
  'Через него приходят уведомления о продажах и уходят рассылки клиентам.': ["U orqali sotuvlar haqida xabarlar keladi va mijozlarga xabarnomalar ketadi.", 'Sales notices come and mailings to clients go out through it.'],
  'Подключить бота': ['Botni ulash', 'Connect the bot'],
  'Добавьте или загрузите клиентов': ["Mijozlarni qo'shing yoki yuklang", 'Add or load your clients'],
  'По одному или всех сразу из копии базы.': ["Bittadan yoki baza nusxasidan hammasini birdaniga.", 'One by one, or all at once from a copy of the base.'],
  'Загрузить из копии': ['Nusxadan yuklash', 'Load from a copy'],
  'В «Настройках» главного компьютера': ["Asosiy kompyuterning «Sozlamalar»ida", "In the main computer's «Settings»"],
  'готово': ['tayyor', 'done'],
});

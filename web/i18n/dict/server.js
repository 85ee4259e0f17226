// The error texts the server answers with, shown by the pages as they come.
krPhrases({
  'Telegram-бот не подключён к серверу': ['Telegram-bot serverga ulanmagan', 'The Telegram bot is not connected to the server'],
  'Telegram-бот не подключён — проверьте токен в «Настройках»':
    ['Telegram-bot ulanmagan — «Sozlamalar»da tokenni tekshiring', 'The Telegram bot is not connected — check the token in «Settings»'],
  'Бот настраивается на сервере': ['Bot serverda sozlanadi', 'The bot is set up on the server'],
  // Spreadsheets sent for import (core/spreadsheet.h).
  'Файл .xls не поддерживается — сохраните его в Excel как .xlsx или .csv':
    ["'.xls' fayli qo'llab-quvvatlanmaydi — uni Excelda .xlsx yoki .csv sifatida saqlang", 'The .xls file is not supported — save it in Excel as .xlsx or .csv'],
  'Файл повреждён или это не таблица Excel': ["Fayl buzilgan yoki bu Excel jadvali emas", 'The file is damaged or is not an Excel table'],
  'Файл пуст': ["Fayl bo'sh", 'The file is empty'],
  'Файл защищён паролем — снимите пароль в Excel и загрузите снова':
    ["Fayl parol bilan himoyalangan — Excelda parolni olib tashlang va qayta yuklang", 'The file is password-protected — remove the password in Excel and upload it again'],
  'Файл защищён паролем — снимите пароль в Excel':
    ["Fayl parol bilan himoyalangan — Excelda parolni olib tashlang", 'The file is password-protected — remove the password in Excel'],
  'Файл повреждён: ошибка в разметке таблицы': ["Fayl buzilgan: jadval belgilashida xato", 'The file is damaged: an error in the table markup'],
  'Файл повреждён: в разметке таблицы есть DTD': ["Fayl buzilgan: jadval belgilashida DTD bor", 'The file is damaged: the table markup has a DTD'],
  'Файл не похож на таблицу — сохраните его в Excel как .xlsx или .csv':
    ["Fayl jadvalga o'xshamaydi — uni Excelda .xlsx yoki .csv sifatida saqlang", 'The file does not look like a table — save it in Excel as .xlsx or .csv'],
  'Файл распаковывается в слишком большой объём — это не таблица':
    ["Fayl juda katta hajmga ochiladi — bu jadval emas", 'The file unpacks to too large a size — it is not a table'],
  'В файле Excel нет листа с таблицей': ["Excel faylida jadvalli varaq yo'q", 'The Excel file has no sheet with a table'],
  'Файл слишком большой: больше 20 МБ': ["Fayl juda katta: 20 MB dan ortiq", 'The file is too large: over 20 MB'],
  'В таблице больше 100000 строк': ["Jadvalda 100000 dan ortiq qator bor", 'The table has more than 100000 rows'],
  'В таблице больше 200 столбцов': ["Jadvalda 200 dan ortiq ustun bor", 'The table has more than 200 columns'],
  'В таблице больше 5000000 ячеек': ["Jadvalda 5000000 dan ortiq katak bor", 'The table has more than 5000000 cells'],
  'В CRM нет руководителя': ["CRMda rahbar yo'q", 'The CRM has no head'],
  'В выгрузке больше 100000 строк': ["Eksportda 100000 dan ortiq qator bor", 'The export has more than 100000 rows'],
  'В выгрузке больше 200 столбцов': ["Eksportda 200 dan ortiq ustun bor", 'The export has more than 200 columns'],
  'В выгрузке больше 50 листов': ["Eksportda 50 dan ortiq varaq bor", 'The export has more than 50 sheets'],
  'В листе выгрузки нет столбцов или строк': ["Eksport varag'ida ustun yoki qatorlar yo'q", 'An export sheet has no columns or rows'],
  'Лист выгрузки должен быть объектом': ["Eksport varag'i obyekt bo'lishi kerak", 'An export sheet must be an object'],
  'Нет листов для выгрузки': ["Eksport uchun varaqlar yo'q", 'No sheets to export'],
  'Не удалось прочитать таблицу для выгрузки': ["Eksport jadvalini o'qib bo'lmadi", 'Could not read the table to export'],
  'Столбец выгрузки должен быть объектом': ["Eksport ustuni obyekt bo'lishi kerak", 'An export column must be an object'],
  'Строка выгрузки должна быть списком': ["Eksport qatori ro'yxat bo'lishi kerak", 'An export row must be a list'],
  'В этой версии программа подключается к вашей CRM в облаке':
    ["Bu versiyada dastur bulutdagi CRMingizga ulanadi", 'In this version the program connects to your CRM in the cloud'],
  'Выберите: турагентство или визовый центр': ['Tanlang: turagentlik yoki viza markazi', 'Choose: travel agency or visa centre'],
  'Доступно только на главном компьютере': ['Faqat asosiy kompyuterda mavjud', 'Available on the main computer only'],
  'Доступно только руководителю': ['Faqat rahbar uchun', 'For the head only'],
  'Журнал действий доступен только руководителю': ['Harakatlar jurnali faqat rahbar uchun', 'The activity log is for the head only'],
  'Заполните все три поля': ["Uchala maydonni to'ldiring", 'Fill in all three fields'],
  'Клиент не найден': ['Mijoz topilmadi', 'Client not found'],
  'Клиент не найден — возможно, его удалили': ["Mijoz topilmadi — ehtimol, u o'chirilgan", 'Client not found — it may have been deleted'],
  'Неверный запрос объединения карточек': ["Kartalarni birlashtirish so'rovi noto'g'ri", 'Invalid request to merge cards'],
  'Выберите две разные карточки': ['Ikkita turli kartani tanlang', 'Choose two different cards'],
  'Карточку визы нельзя объединить с карточкой тура': ["Viza kartasini tur kartasi bilan birlashtirib bo'lmaydi", 'A visa card cannot be merged with a tour card'],
  'Карточки различаются — выберите, что оставить': ['Kartalar farq qiladi — nimani qoldirishni tanlang', 'The cards differ — choose what to keep'],
  'Не удалось отправить. Попробуйте позже': ["Yuborib bo'lmadi. Keyinroq urinib ko'ring", 'Could not send. Try again later'],
  'Не удалось проверить вход через Telegram': ["Telegram orqali kirishni tekshirib bo'lmadi", 'Could not check the Telegram sign-in'],
  'Не удалось сохранить': ["Saqlab bo'lmadi", 'Could not save'],
  'Неверная аватарка': ["Avatar noto'g'ri", 'Wrong avatar'],
  'Неверная сумма': ["Summa noto'g'ri", 'Wrong amount'],
  'Неверное имя или пароль': ["Ism yoki parol noto'g'ri", 'Wrong name or password'],
  'Неверные данные': ["Ma'lumotlar noto'g'ri", 'Wrong data'],
  'Неверный номер версии списка': ["Ro'yxat versiyasi raqami noto'g'ri", 'Wrong list version number'],
  'Недоступно': ['Mavjud emas', 'Not available'],
  'Нельзя удалить самого себя': ["O'zingizni o'chirib bo'lmaydi", 'You cannot delete yourself'],
  'Нет доступа': ["Ruxsat yo'q", 'No access'],
  'Нет подписанных клиентов с такими хештегами': ["Bunday xeshteglar bilan obuna bo'lgan mijozlar yo'q", 'No subscribed clients with these hashtags'],
  'Предыдущая рассылка ещё отправляется — подождите': ['Oldingi xabarnoma hali yuborilmoqda — kuting', 'The previous broadcast is still being sent — please wait'],
  'Проверьте номер телефона': ['Telefon raqamini tekshiring', 'Check the phone number'],
  'Проверьте суммы штрафов': ['Jarima summalarini tekshiring', 'Check the fine amounts'],
  'Пустой текст': ["Matn bo'sh", 'The text is empty'],
  'Рассылка не найдена': ['Xabarnoma topilmadi', 'Broadcast not found'],
  'Руководитель уже создан': ['Rahbar allaqachon yaratilgan', 'The head is already created'],
  'Слишком много попыток. Подождите 15 минут': ["Urinishlar juda ko'p. 15 daqiqa kuting", 'Too many attempts. Wait 15 minutes'],
  'Слишком много попыток. Подождите 5 минут': ["Urinishlar juda ko'p. 5 daqiqa kuting", 'Too many attempts. Wait 5 minutes'],
  'Сначала отметьте приход': ['Avval kelishni belgilang', 'Mark your arrival first'],
  'Создать руководителя можно только на главном компьютере':
    ['Rahbarni faqat asosiy kompyuterda yaratish mumkin', 'The head can be created on the main computer only'],
  'Сотрудник не найден': ['Xodim topilmadi', 'Employee not found'],
  'Старый пароль неверный': ["Eski parol noto'g'ri", 'The old password is wrong'],
  'Страница не найдена — подключите заново': ['Sahifa topilmadi — qaytadan ulang', 'Page not found — connect again'],
  'Руководитель создаётся командой на сервере: kalmorin-crm admin ИМЯ ПАРОЛЬ':
    ['Rahbar serverda buyruq bilan yaratiladi: kalmorin-crm admin ISM PAROL', 'The head is created by a command on the server: kalmorin-crm admin NAME PASSWORD'],
  'Удалить тур может только руководитель или тот, кто его создал':
    ["Turni faqat rahbar yoki uni yaratgan xodim o'chira oladi", 'Only the head or whoever created the tour can delete it'],
  'Telegram-бот не подключён. Руководитель подключает его в «Настройках»':
    ['Telegram-bot ulanmagan. Rahbar uni «Sozlamalar»da ulaydi', 'The Telegram bot is not connected. The head connects it in «Settings»'],
  'Нет связи с сервером регистрации. Проверьте интернет и попробуйте ещё раз':
    ["Ro'yxatdan o'tish serveri bilan aloqa yo'q. Internetni tekshirib, qayta urinib ko'ring", 'No connection to the registration server. Check the internet and try again'],
  'Этот компьютер работает как главный — регистрация доступна в версии для агентств':
    ["Bu kompyuter asosiy sifatida ishlaydi — ro'yxatdan o'tish agentliklar versiyasida mavjud", 'This computer works as the main one — registration is in the version for agencies'],
  'Тур не найден — возможно, его удалили': ["Tur topilmadi — ehtimol, u o'chirilgan", 'Tour not found — it may have been deleted'],
  // The import of clients from a spreadsheet.
  'Неизвестное действие для найденных клиентов': ["Topilgan mijozlar uchun noma'lum amal", 'Unknown action for clients already there'],
  'В таблице нет ни одной строки': ["Jadvalda birorta ham qator yo'q", 'The table has no rows'],
});

krTemplates({
  'Meta не приняла данные: {why}': ["Meta ma'lumotlarni qabul qilmadi: {why}", 'Meta did not accept the data: {why}'],
  'Telegram-аккаунт {name} не найден. Отвяжите и привяжите Telegram заново.':
    ['{name} Telegram hisobi topilmadi. Telegramni uzib, qaytadan ulang.', 'The Telegram account {name} was not found. Unlink and link Telegram again.'],
  'Telegram ответил: {why}': ['Telegram javobi: {why}', 'Telegram answered: {why}'],
  'Вы уже отметили приход сегодня в {time}': ['Bugun kelishni {time} da belgilagansiz', 'You already marked your arrival today at {time}'],
  'Вы уже отметили уход сегодня в {time}': ['Bugun ketishni {time} da belgilagansiz', 'You already marked your departure today at {time}'],
  'Не удалось записать файл данных: {why}': ["Ma'lumotlar faylini yozib bo'lmadi: {why}", 'Could not write the data file: {why}'],
  'Не удалось записать файл сотрудников: {why}': ["Xodimlar faylini yozib bo'lmadi: {why}", 'Could not write the staff file: {why}'],
  'Не удалось сохранить: {why}': ["Saqlab bo'lmadi: {why}", 'Could not save: {why}'],
  'Неверный адрес. Пример: {example}': ["Manzil noto'g'ri. Misol: {example}", 'Wrong address. Example: {example}'],
  'Неизвестное поле клиента: {key}': ["Mijozning noma'lum maydoni: {key}", 'Unknown client field: {key}'],
});

// Texts composed around data: the journal lines the server writes (kept in Russian in the
// journal file) and sentences the pages build around names and sums. {name} is data, kept as
// it stands; {@name} is a label, translated when the dictionary has it as a phrase.
krTemplates({
  // Clients
  '{@field}: {@was} → {@now}': ['{field}: {was} → {now}', '{field}: {was} → {now}'],
  '{@field}: «{text}»': ['{field}: «{text}»', '{field}: «{text}»'],
  '{@field} изменены': ["{field} o'zgartirildi", '{field} changed'],
  'Добавлен: {@status}': ["Qo'shildi: {status}", 'Added: {status}'],
  'Документ добавлен: {file}': ["Hujjat qo'shildi: {file}", 'Document added: {file}'],
  'Документ удалён: {file}': ["Hujjat o'chirildi: {file}", 'Document deleted: {file}'],
  'Импорт из таблицы «{file}»: добавлено {added}, дополнено {updated}, пропущено {skipped}':
    ["«{file}» jadvalidan import: {added} qo'shildi, {updated} to'ldirildi, {skipped} o'tkazib yuborildi",
      'Import from the table «{file}»: {added} added, {updated} filled in, {skipped} skipped'],
  'Импорт из таблицы: добавлено {added}, дополнено {updated}, пропущено {skipped}':
    ["Jadvaldan import: {added} qo'shildi, {updated} to'ldirildi, {skipped} o'tkazib yuborildi",
      'Import from a table: {added} added, {updated} filled in, {skipped} skipped'],
  'Объединена с карточкой «{name}» ({id})': ["«{name}» kartasi bilan birlashtirildi ({id})", 'Merged with the card «{name}» ({id})'],
  'История: {name}': ['Tarix: {name}', 'History: {name}'],
  'Удалить тур «{title}»?': ["«{title}» turini o'chirasizmi?", 'Delete the tour «{title}»?'],
  'Не загрузил «{file}»: файл больше 25 МБ': ['«{file}» yuklanmadi: fayl 25 MB dan katta', 'Did not upload «{file}»: the file is over 25 MB'],
  'Не загрузил «{file}»: {@why}': ['«{file}» yuklanmadi: {why}', 'Did not upload «{file}»: {why}'],
  'Удалить сотрудника {name}? Он больше не сможет войти. Его клиенты и продажи останутся в программе.':
    ["{name} xodimini o'chirasizmi? U endi kira olmaydi. Uning mijozlari va sotuvlari dasturda qoladi.",
      'Delete the employee {name}? They will no longer be able to sign in. Their clients and sales stay in the program.'],
  'Строка {row}: в ячейке больше {limit} байт текста':
    ["{row}-qator: katakda {limit} baytdan ortiq matn bor", 'Row {row}: a cell holds more than {limit} bytes of text'],
  'Сотрудник добавлен: {name}': ["Xodim qo'shildi: {name}", 'Employee added: {name}'],
  // Any "label: value" whose parts the dictionary knows, such as an error with its reason.
  '{@label}: {@value}': ['{label}: {value}', '{label}: {value}'],
  // A toast of the desktop page
  '🔄 Карточка «{name}» обновлена — сведения добавлены в историю':
    ["🔄 «{name}» kartasi yangilandi — ma'lumotlar tarixga qo'shildi", '🔄 The card «{name}» is updated — the details are added to its history'],

  // Author tours
  'Оплата {sum} от {name} ({@method}) · оплачено {paid} из {price}':
    ["{name} dan {sum} to'lov ({method}) · {price} dan {paid} to'langan", 'Payment of {sum} from {name} ({method}) · {paid} of {price} paid'],
  'Оплата {sum} от {name} · оплачено {paid} из {price}':
    ["{name} dan {sum} to'lov · {price} dan {paid} to'langan", 'Payment of {sum} from {name} · {paid} of {price} paid'],
  '💰 Удалена оплата {sum} ({name})': ["💰 {sum} to'lov o'chirildi ({name})", '💰 Payment of {sum} deleted ({name})'],
  '💰 {name}: к оплате {was} → {now}': ["💰 {name}: to'lanadigan {was} → {now}", '💰 {name}: to pay {was} → {now}'],
  'Добавлен участник: {name}': ["Ishtirokchi qo'shildi: {name}", 'Participant added: {name}'],
  'Удалён участник: {name}': ["Ishtirokchi o'chirildi: {name}", 'Participant removed: {name}'],
  '{name}: имя → {now}': ['{name}: ism → {now}', '{name}: name → {now}'],
  'имя → {now}': ['ism → {now}', 'name → {now}'],
  '{name}: паспорт изменён': ["{name}: pasport o'zgartirildi", '{name}: passport changed'],
  '{name}: отказался от поездки': ['{name}: safardan voz kechdi', '{name}: cancelled the trip'],
  '{name}: снова едет': ['{name}: yana boradi', '{name}: travels again'],
  '{name}: документ добавлен — {file}': ["{name}: hujjat qo'shildi — {file}", '{name}: document added — {file}'],
  'Документ тура добавлен: {file}': ["Tur hujjati qo'shildi: {file}", 'Tour document added: {file}'],

  // Staff, attendance, settings
  '💰 Оклад: {sum}': ['💰 Oylik maosh: {sum}', '💰 Salary: {sum}'],
  'Вход в программу ({ip})': ['Dasturga kirish ({ip})', 'Signed in ({ip})'],
  'Пришёл на работу в {time}': ['Ishga {time} da keldi', 'Came to work at {time}'],
  'Пришёл на работу в {time} — опоздание {min} мин. Причина: {reason}':
    ['Ishga {time} da keldi — {min} daqiqa kechikish. Sababi: {reason}', 'Came to work at {time} — {min} min late. Reason: {reason}'],
  'Ушёл с работы в {time}': ['Ishdan {time} da ketdi', 'Left work at {time}'],
  'Ушёл с работы в {time} — раньше на {min} мин. Причина: {reason}':
    ['Ishdan {time} da ketdi — {min} daqiqa erta. Sababi: {reason}', 'Left work at {time} — {min} min early. Reason: {reason}'],
  '💰 Штраф за опоздание {date}: {@change}': ['💰 {date} kechikish uchun jarima: {change}', '💰 Fine for being late on {date}: {change}'],
  '💰 Штраф за пропуск {date}: {@change}': ['💰 {date} kelmaslik uchun jarima: {change}', '💰 Fine for the absence on {date}: {change}'],
  'изменён на {sum}': ["{sum} ga o'zgartirildi", 'changed to {sum}'],
  'изменён на {sum} ({note})': ["{sum} ga o'zgartirildi ({note})", 'changed to {sum} ({note})'],
  'помилован ({note})': ['kechirildi ({note})', 'pardoned ({note})'],
  'График {start}–{end}, опоздание без штрафа до {grace} мин, штраф {fine} {@cur}/час, пропуск {absent} {@absentCur}':
    ['Ish vaqti {start}–{end}, {grace} daqiqagacha kechikish jarimasiz, jarima soatiga {fine} {cur}, kelmaslik {absent} {absentCur}',
      'Hours {start}–{end}, late without a fine up to {grace} min, fine {fine} {cur}/hour, absence {absent} {absentCur}'],
  'Рассылка в Telegram ({@tags}): {count} получателей — «{text}»':
    ['Telegram xabarnomasi ({tags}): {count} ta qabul qiluvchi — «{text}»', 'Telegram broadcast ({tags}): {count} recipients — «{text}»'],
  '🔥 Нажал «Хочу этот тур» в рассылке {label}':
    ['🔥 {label} xabarnomasida «Shu turni xohlayman» ni bosdi', '🔥 Pressed «I want this tour» in the broadcast {label}'],
});

krPhrases({
  'Создан авторский тур': ['Mualliflik turi yaratildi', 'Author tour created'],
  'Авторский тур удалён': ["Mualliflik turi o'chirildi", 'Author tour deleted'],
  'Карточка удалена': ["Karta o'chirildi", 'Card deleted'],
  'паспорт изменён': ["pasport o'zgartirildi", 'passport changed'],
  'отказался от поездки': ['safardan voz kechdi', 'cancelled the trip'],
  'снова едет': ['yana boradi', 'travels again'],
  'Отзыв: доволен 😊': ['Fikr: mamnun 😊', 'Feedback: satisfied 😊'],
  'Отзыв: недоволен 😞': ['Fikr: norozi 😞', 'Feedback: dissatisfied 😞'],
  'Взял заявку в работу': ['Arizani ishga oldi', 'Took the lead'],
  'Бот подключён': ['Bot ulandi', 'Bot connected'],
  'Telegram-бот': ['Telegram-bot', 'Telegram bot'],
  'Поддержка Kalmorin': ["Kalmorin qo'llab-quvvatlash", 'Kalmorin support'],
  'Вход главного администратора Kalmorin': ['Kalmorin bosh administratori kirdi', 'Kalmorin chief administrator signed in'],
  'Изменён список туроператоров': ["Turoperatorlar ro'yxati o'zgartirildi", 'Tour operator list changed'],
  'Новая заявка: подписался в Telegram': ["Yangi ariza: Telegramda obuna bo'ldi", 'New lead: subscribed in Telegram'],
  'Подписался на рассылку в Telegram': ["Telegramda xabarnomaga obuna bo'ldi", 'Subscribed to the mailing in Telegram'],
  'все подписчики': ['barcha obunachilar', 'all subscribers'],
  'вернул автоматический': ['avtomatik holatga qaytarildi', 'back to automatic'],
  'помилован': ['kechirildi', 'pardoned'],
});

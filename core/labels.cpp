/*
 * Turns stored keys into the Russian words for them. Client fields share one table with a wording
 * for tours and one for visas; anyFieldLabel searches it through fieldLabel, then its own list of
 * keys worded alike for both. An unknown status or stage comes back unchanged, an unknown field
 * key gives an empty text.
 */
#include "core/labels.h"

#include <utility>

namespace kr {

// Each row is the key, the tour wording, then the visa wording. The size is part of the type, so
// adding a row means raising 18 as well.
const std::array<FieldLabel, 18> kFieldLabels = {{
    {"name", "Имя", "Имя"},
    {"phone", "Телефон", "Телефон"},
    {"tg", "Telegram", "Telegram"},
    {"wish", "Что хотел", "Что хотел"},
    {"tour", "Тур", "Виза"},
    {"buyDate", "Дата продажи", "Дата договора"},
    {"agent", "Агент", "Агент"},
    {"price", "Цена", "Стоимость"},
    {"basePrice", "Цена по прайсу", "Себестоимость"},
    {"commission", "Комиссия", "Комиссия"},
    {"from", "Вылет", "Подача документов"},
    {"to", "Возвращение", "Готовность визы"},
    {"remind", "Напоминание", "Напоминание"},
    {"tags", "Хештеги", "Хештеги"},
    {"notes", "Заметки", "Заметки"},
    {"source", "Источник", "Источник"},
    {"owner", "Ведёт", "Ведёт"},
    {"called", "Последнее обращение", "Последнее обращение"},
}};

// An unknown status is returned as a view of the caller's own text, so the result must not outlive
// it.
std::string_view statusLabel(std::string_view status, bool visa) {
  if (status.empty() || status == "new") return "Интересуется";
  if (status == "bought") return visa ? "Согласован" : "Купил тур";
  if (status == "lost") return "Отказался";
  return status;
}

std::string_view vstageLabel(std::string_view stage) {
  struct Row {
    std::string_view key, label;
  };
  static constexpr Row kStages[] = {{"process", "В процессе"},
                                    {"docs", "Подготовка документов"},
                                    {"review", "Рассмотрение"},
                                    {"approved", "Одобрено"},
                                    {"refused", "Отказано"}};
  for (const Row& r : kStages) {
    if (r.key == stage) return r.label;
  }
  // Unlike an empty status, an empty stage has no default wording and stays empty.
  return stage;
}

std::string_view fieldLabel(std::string_view key, bool visa) {
  for (const FieldLabel& f : kFieldLabels) {
    if (f.key == key) return visa ? f.visa : f.tour;
  }
  return "";
}

std::string_view anyFieldLabel(std::string_view key, bool visa) {
  static constexpr std::pair<std::string_view, std::string_view> kMore[] = {
      {"status", "Статус"},       {"vstage", "Этап"},     {"extras", "Доп. услуги"},
      {"docs", "Документы"},      {"shots", "Скриншоты"}, {"fb", "Отзыв"},
      {"fbText", "Текст отзыва"}, {"currency", "Валюта"}};
  // An empty label means the key was not found: "price" for a visa stops here with "Стоимость",
  // "status" goes on to kMore.
  std::string_view label = fieldLabel(key, visa);
  if (!label.empty()) return label;
  for (const auto& [k, l] : kMore) {
    if (k == key) return l;
  }
  return "";
}

}  // namespace kr

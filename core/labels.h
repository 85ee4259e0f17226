// The client record's vocabulary: statuses, visa stages, field labels, money and protected keys.
#pragma once

#include <array>
#include <string_view>

namespace kr {

struct FieldLabel {
  std::string_view key;
  std::string_view tour;  // label for a tour client
  std::string_view visa;  // label for a visa client
};

// In the order changes are listed.
extern const std::array<FieldLabel, 18> kFieldLabels;
inline constexpr std::array<const char*, 3> kMoneyKeys = {"price", "basePrice", "commission"};
// Only the bot and the subscription calls write these; pages can neither set nor change them.
inline constexpr std::array<const char*, 4> kProtectedKeys = {"tgChat", "tgSub", "tgSubAt",
                                                              "tgCode"};

// "Интересуется", "Купил тур"/"Согласован", "Отказался"; missing or empty counts as "new".
// An unknown status is returned as it is.
std::string_view statusLabel(std::string_view status, bool visa);
// "В процессе", …; an unknown stage is returned as it is.
std::string_view vstageLabel(std::string_view stage);
// The label of a field for the client's kind; "" for a field without one.
std::string_view fieldLabel(std::string_view key, bool visa);
// The same, with the names of the fields the change journal does not list (status, stage,
// extras, files, feedback, currency); "" for any other key.
std::string_view anyFieldLabel(std::string_view key, bool visa);

}  // namespace kr

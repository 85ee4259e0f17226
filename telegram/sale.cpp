/*
 * Builds the sale announcement and delivers the client's files. saleMessage formats the client's
 * fields and takes the KPI from the store through salesPlan and monthSalesOf, so it needs the
 * store lock. clientFiles picks entries from the client's JSON without touching the disk;
 * sendFiles later checks each one there, splits them into photos and documents, and passes both to
 * sendGroups.
 */
#include "telegram/sale.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "core/attachments.h"
#include "core/client.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "telegram/kpi.h"

namespace kr {
namespace {

constexpr const char* kRule = "━━━━━━━━━━━━━━━━\n";

std::string repeat(std::string_view s, int64_t n) {
  std::string out;
  for (int64_t i = 0; i < n; i++) out += s;
  return out;
}

// The last element of a stored path, after the last "/" or "\".
std::string baseName(const std::string& id) {
  size_t slash = id.find_last_of("/\\");
  return slash == std::string::npos ? id : id.substr(slash + 1);
}

bool isPhotoName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = toLower(name.substr(dot));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp";
}

// Entries are noted by base name, the same form clientFiles compares, so a file stored under
// another folder still counts as known. A missing or malformed list adds nothing.
void addIds(const json& client, const char* list, std::set<std::string>* seen) {
  auto it = client.find(list);
  if (it == client.end() || !it->is_array()) return;
  for (const json& e : *it) {
    if (e.is_object()) seen->insert(baseName(textAt(e, "id")));
  }
}

void sendGroups(int64_t chat, const std::vector<SaleFile>& files, const char* type,
                std::string* caption) {
  // Steps through the files in blocks: 23 files go out as 10, 10 and 3. An empty list sends
  // nothing and leaves the caption for the next call.
  for (size_t at = 0; at < files.size(); at += kGroupSize) {
    std::vector<SaleFile> group(files.begin() + at,
                                files.begin() + std::min(files.size(), at + kGroupSize));
    TgResult r = sendGroup(chat, group, type, *caption);
    // Cleared whether or not the send worked, so a failed first group takes the caption with it.
    caption->clear();
    if (!r.ok) logLine("telegram sendMediaGroup: " + r.error);
  }
}

}  // namespace

double num(const json& value) {
  if (value.is_number()) return value.get<double>();
  double v = 0;
  if (value.is_string() && readDecimal(value.get<std::string>(), &v)) return v;
  return 0;
}

std::string saleMessage(const json& c) {
  std::string agent = agentOf(c);
  std::string t = "✈️ <b>НОВАЯ ПРОДАЖА!</b> 🎉\n";
  t += kRule;
  t += "👤 Агент: <b>" + html(agent) + "</b>\n";
  t += "🏝 Тур: <b>" + html(textAt(c, "tour")) + "</b>\n";
  std::string from = textAt(c, "from"), to = textAt(c, "to");
  if (!from.empty()) {
    t += "📅 Даты: <b>" + html(dmy(from));
    if (!to.empty()) t += " — " + html(dmy(to));
    t += "</b>\n";
  }
  t += kRule;
  t += "🙋 Клиент: <b>" + html(textAt(c, "name")) + "</b>\n";
  std::string phone = textAt(c, "phone");
  if (!phone.empty()) t += "📞 " + html(phone) + "\n";
  t += kRule;
  std::string price = priceText(c, "price"), commission = priceText(c, "commission");
  if (!price.empty()) t += "💵 Цена: <b>" + html(price) + "</b>\n";
  if (!commission.empty()) t += "💰 Комиссия: <b>" + html(commission) + "</b>\n";
  double base = num(c.value("basePrice", json())), sold = num(c.value("price", json()));
  // A missing or unreadable base price becomes 0 and gives no surplus line, as does a sale at or
  // below the base price.
  if (base > 0 && sold - base > 0) {
    // priceText reads its amount from a client, so the difference is put into a copy, which keeps
    // the other fields, such as the currency.
    json surplus = c;
    surplus["price"] = fmt::format("{:.0f}", sold - base);
    t += "➕ Сверх прайса: <b>" + html(priceText(surplus, "price")) + "</b>\n";
  }
  t += kRule;
  int64_t plan = salesPlan();
  int64_t s = monthSalesOf(agent);
  // Multiplied before dividing, as whole numbers: 1 of 3 gives 10 / 3 = 3 squares. The cap at the
  // plan keeps the result within 10, so the count of empty squares can't go negative.
  int64_t filled = std::min(s, plan) * 10 / plan;
  t += "🎯 KPI: <b>" + std::to_string(s) + " из " + std::to_string(plan) + "</b>";
  if (s < plan) {
    t += " · осталось <b>" + std::to_string(plan - s) + "</b>";
  } else {
    t += " ✅ <b>план выполнен!</b>";
  }
  t += "\n" + repeat("🟩", filled) + repeat("⬜", 10 - filled);
  size_t files = clientFiles(c, nullptr).size();
  if (files > 0) {
    t += "\n\n📎 Документы клиента: <b>" + std::to_string(files) + "</b> — ниже ⬇️";
  }
  return t;
}

// One set does both jobs: filled from the old version it hides known files, and growing along the
// way it drops repeats.
std::vector<SaleFile> clientFiles(const json& client, const json* old) {
  std::set<std::string> seen;
  if (old) {
    addIds(*old, "shots", &seen);
    addIds(*old, "docs", &seen);
  }
  std::vector<SaleFile> out;
  for (const char* list : {"shots", "docs"}) {
    auto it = client.find(list);
    if (it == client.end() || !it->is_array()) continue;
    for (const json& e : *it) {
      if (!e.is_object()) continue;
      std::string id = baseName(textAt(e, "id"));
      // The insert comes last, so it runs only for usable names. Screenshots are read first, so a
      // file in both lists keeps the screenshot's entry.
      if (id.empty() || id == "." || !seen.insert(id).second) continue;
      std::string name = textAt(e, "name");
      // The photo flag comes from the stored id, not from the display name, which may have no
      // extension.
      out.push_back({id, name.empty() ? id : name, isPhotoName(id)});
    }
  }
  return out;
}

void sendFiles(int64_t chat, const std::vector<SaleFile>& files, const std::string& caption) {
  std::vector<SaleFile> photos, docs;
  for (const SaleFile& f : files) {
    std::string path = attachmentPath(f.id);
    std::error_code ec;
    // An entry without a usable path, or whose file is gone, is skipped without a message.
    if (path.empty() || !std::filesystem::is_regular_file(fsPath(path), ec)) continue;
    uintmax_t size = std::filesystem::file_size(fsPath(path), ec);
    // If the size can't be read, the file goes as a document instead of being dropped.
    if (f.photo && !ec && size <= kMaxPhotoBytes) {
      photos.push_back(f);
    } else {
      docs.push_back(f);
    }
  }
  // Shared by both calls: photos use up the caption, and without photos it goes with the first
  // document group.
  std::string first = caption;
  sendGroups(chat, photos, "photo", &first);
  sendGroups(chat, docs, "document", &first);
}

}  // namespace kr

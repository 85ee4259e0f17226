// The client search staff get by writing to the bot: every query word must occur in the
// client's text, or, with more than two digits, among the digits of the phone.
#include "core/client.h"
#include "core/json_fields.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "telegram/bot.h"

namespace kr {
namespace {

// Matches beyond this number are counted but not listed.
constexpr size_t kShown = 10;
// What matches() reads of a card: a search reads only these of every card, and a found card whole.
constexpr std::string_view kSearchKeys[] = {"name", "notes", "phone", "tags", "tg", "tour", "wish"};

// Splits the lower-cased query at spaces. The sp > at test drops the empty word a leading space
// would give; an empty word is found in any text and so would filter nothing.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string all = collapseSpaces(toLower(text));
  size_t at = 0;
  while (at < all.size()) {
    size_t sp = all.find(' ', at);
    if (sp == std::string::npos) sp = all.size();
    if (sp > at) out.push_back(all.substr(at, sp - at));
    at = sp + 1;
  }
  return out;
}

// Each word has to pass one of the two tests, so adding words narrows the search. An empty query
// matches.
bool matches(const json& c, const std::vector<std::string>& query) {
  // The spaces between the fields keep a hit from spanning two of them, as a query word holds no
  // space. The @ lets "@anna" find a username.
  std::string hay = toLower(textAt(c, "name") + " " + textAt(c, "phone") + " @" + textAt(c, "tg") +
                            " " + textAt(c, "wish") + " " + textAt(c, "tags") + " " +
                            textAt(c, "tour") + " " + textAt(c, "notes"));
  std::string phoneDigits = onlyDigits(textAt(c, "phone"));
  for (const std::string& w : query) {
    if (hay.find(w) != std::string::npos) continue;
    std::string d = onlyDigits(w);
    // Comparing digits alone ignores how a number is written: "555-12" becomes 55512 and is found
    // in "+7 (900) 555 12 34". One or two digits would occur in far too many phones.
    if (d.size() > 2 && phoneDigits.find(d) != std::string::npos) continue;
    return false;
  }
  return true;
}

std::string statusMark(const std::string& status) {
  if (status == "new") return "📞 интересуется";
  if (status == "bought") return "✈️ купил тур";
  if (status == "lost") return "🗂 отказался";
  return "";
}

std::string entry(const json& c) {
  std::string status = textAt(c, "status");
  std::string e = "• <b>" + html(textAt(c, "name")) + "</b> " + html(textAt(c, "phone")) + " — " +
                  statusMark(status);
  std::string tg = textAt(c, "tg");
  if (!tg.empty()) e += " · @" + html(tg);
  std::string tour = textAt(c, "tour"), wish = textAt(c, "wish");
  // A buyer without a tour falls through to the wish, like a client of any other status.
  if (status == "bought" && !tour.empty()) {
    e += "\n   " + html(tour) + " " + html(priceText(c, "price"));
  } else if (!wish.empty()) {
    // Cut before escaping, so that the cut cannot split an HTML entity.
    e += "\n   " + html(cut(wish, 70));
  }
  return e;
}

}  // namespace

// Takes no lock itself: handleMessage holds the store's while staffReply calls this.
std::string searchText(const User&, const std::string& text) {
  std::vector<std::string> query = words(text);
  std::vector<std::string> found;
  size_t total = 0;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (!matches(list.pick(i, kSearchKeys), query)) continue;
    // The count goes on past the limit: with 13 matches ten are listed and the last line reports 3
    // more.
    if (total++ < kShown) found.push_back(entry(list[i]));
  }
  if (total == 0) return "🔍 Ничего не найдено по запросу «" + html(text) + "».";
  std::string t = "🔍 Найдено: " + std::to_string(total) + "\n\n";
  for (size_t i = 0; i < found.size(); i++) t += (i ? "\n" : "") + found[i];
  if (total > kShown) t += "\n…и ещё " + std::to_string(total - kShown);
  return t;
}

}  // namespace kr

// Building the link of POST /api/local/telegram.
#include "desktop/telegram_link.h"

#include "core/patterns.h"
#include "core/text.h"

namespace kr {

std::string formEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::optional<std::string> telegramLink(std::string_view nick, std::string_view text) {
  if (!isTgUsername(nick)) return std::nullopt;
  std::string link = "tg://resolve?domain=" + std::string(nick);
  std::string t = trimSpace(text);
  if (t.empty()) return link;
  std::vector<char32_t> cps = codePoints(t);
  if (cps.size() > 900) cps.resize(900);
  return link + "&text=" + formEncode(fromCodePoints(cps));
}

}  // namespace kr

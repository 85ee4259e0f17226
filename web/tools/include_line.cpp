#include "web/tools/include_line.h"

#include <string_view>

namespace kr {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes `prefix` off the front of *s.
bool take(std::string_view* s, std::string_view prefix) {
  if (!s->starts_with(prefix)) return false;
  s->remove_prefix(prefix.size());
  return true;
}

}  // namespace

// Read by hand rather than by std::regex, whose matcher recurses once per character and runs
// the stack out on a line of a few hundred kilobytes.
bool includeLine(const std::string& line, std::string* path) {
  std::string_view s = trimBlanks(line);
  if (!take(&s, "/*") && !take(&s, "<!--")) return false;
  s = trimBlanks(s);
  if (!take(&s, "@include") || s.empty() || !isBlank(s.front())) return false;
  s = trimBlanks(s);
  // The path is the shortest run of non-blanks that leaves only blanks and a closing mark: a
  // closing mark glued to the path ends it, unless another closing mark follows after blanks.
  size_t blank = 0;
  while (blank < s.size() && !isBlank(s[blank])) blank++;
  std::string_view word = s.substr(0, blank), rest = trimBlanks(s.substr(blank));
  if (rest.empty()) {
    for (std::string_view close : {"*/", "-->"}) {
      if (word.size() > close.size() && word.ends_with(close)) {
        *path = word.substr(0, word.size() - close.size());
        return true;
      }
    }
    return false;
  }
  if (word.empty() || (rest != "*/" && rest != "-->")) return false;
  *path = word;
  return true;
}

}  // namespace kr

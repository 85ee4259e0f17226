#include "web/tools/include_line.h"

#include <regex>

namespace kr {

bool includeLine(const std::string& line, std::string* path) {
  static const std::regex mark(R"(^\s*(?:/\*|<!--)\s*@include\s+(\S+?)\s*(?:\*/|-->)\s*$)");
  std::smatch m;
  if (!std::regex_match(line, m, mark)) return false;
  *path = m[1].str();
  return true;
}

}  // namespace kr

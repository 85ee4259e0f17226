/*
 * Runs a table of texts through inWrittenForm and, for the accepted ones, confirms that parsing
 * and writing again gives the same bytes.
 */
#include "core/written_form.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/json_parse.h"

namespace kr {
namespace {

// nested(2) gives {"a":{"a":1}}; the table uses it at 64 and 65 levels, either side of the depth
// limit.
std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; i++) {
    open += "{\"a\":";
    close += "}";
  }
  return open + "1" + close;
}

// The check never says yes to a text that parsing and writing would change; it says yes to what
// this program writes, Cyrillic and escapes included.
TEST(inWrittenForm, AgreesWithParsingAndWritingAgain) {
  struct Case {
    std::string text;
    bool written;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"a":1,"b":"x","id":"c1"})", true},
      {R"({"a":[1,-2,true,false,null,{"b":{}},[]],"name":"Анна Шахзод 🙂"})", true},
      {R"({"a":"q\"\\\b\f\n\r\t\u0001\u001f"})", true},
      {"{\"a\":\"\x7f\"}", true},
      {R"({"a":123456789012345678,"b":-1,"c":0})", true},
      {nested(64), true},
      {R"({"a": 1})", false},
      {R"({"b":1,"a":2})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a\"":1})", false},
      {R"({"a":"\/"})", false},
      {R"({"a":"\u0041"})", false},
      {R"({"a":"\u001F"})", false},
      {R"({"a":"\u000a"})", false},
      {R"({"a":1.5})", false},
      {R"({"a":1e3})", false},
      {R"({"a":-0})", false},
      {R"({"a":01})", false},
      {R"({"a":1234567890123456789})", false},
      {"{\"a\":\"\xc0\x80\"}", false},
      {"{\"a\":\"\xed\xa0\x80\"}", false},
      {"{\"a\":\"\xf5\x80\x80\x80\"}", false},
      {"{\"a\":\"\xd0\"}", false},
      {"{\"a\":\"\x01\"}", false},
      {"{}x", false},
      {"[]", false},
      {R"({"a":"x)", false},
      {R"({"a":tru})", false},
      {nested(65), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inWrittenForm(c.text), c.written) << c.text;
    // Refused texts are not compared, since some of them, such as a cut string, do not parse at
    // all.
    if (c.written) EXPECT_EQ(dumpJSON(parseJSON(c.text)), c.text);
  }
}

}  // namespace
}  // namespace kr

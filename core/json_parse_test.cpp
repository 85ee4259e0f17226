/*
 * Builds documents of a chosen depth and checks that parseJSON, for both JSON types, and
 * acceptJSON agree on which are taken. It also checks that a document at the limit arrives whole
 * and how wholeNumber converts or refuses values.
 */
#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kr {
namespace {

// `depth` arrays or objects inside each other, innermost empty.
std::string arrays(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}
// The innermost {} is one of the levels: depth 3 gives {"a":{"a":{}}}.
std::string objects(int depth) {
  std::string s;
  for (int i = 1; i < depth; i++) s += R"({"a":)";
  return s + "{}" + std::string(depth - 1, '}');
}
// Objects and arrays alternating: {"a":[{"a":[…]}]}.
std::string mixed(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; i++) {
    open += i % 2 ? "[" : R"({"a":)";
    close = (i % 2 ? "]" : "}") + close;
  }
  // With an odd depth the last opening is an object, so its 4 characters "a": are cut: depth 3
  // gives {"a":[{}]}. An even depth ends in an empty array and needs no cut.
  if (depth % 2) open.resize(open.size() - 4);  // the innermost object is empty: {}
  return open + close;
}

TEST(parseJSON, NestingLimit) {
  const int limit = kMaxJSONDepth;
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"arrays at the limit", arrays(limit), true},
      {"arrays past the limit", arrays(limit + 1), false},
      {"objects at the limit", objects(limit), true},
      {"objects past the limit", objects(limit + 1), false},
      {"mixed at the limit", mixed(limit), true},
      {"mixed past the limit", mixed(limit + 1), false},
      {"deep member after a shallow one",
       R"({"name":"Анна","notes":[1,2],"x":)" + arrays(limit) + "}", false},
      {"a request body of 450,000 brackets", arrays(450000), false},
      {"brackets inside a text do not count", R"({"a":")" + std::string(1000, '[') + R"("})", true},
      {"a scalar", "42", true},
      {"cut off", "[[1,2]", false},
      {"trailing text", "{} x", false},
      {"empty", "", false},
  };
  // Both tree types and the depth-only check run on each text, because they count levels in
  // separate code that must give the same answer.
  for (const Case& c : cases) {
    nlohmann::json j = parseJSON(c.text);
    EXPECT_EQ(!j.is_discarded(), c.ok) << c.what;
    EXPECT_EQ(!parseJSON<nlohmann::ordered_json>(c.text).is_discarded(), c.ok) << c.what;
    EXPECT_EQ(acceptJSON(c.text), c.ok) << c.what;
  }
}

TEST(parseJSON, KeepsTheWholeDocumentAtTheLimit) {
  // The outer object is one level, so 63 inside it reach exactly 64. The array after it is
  // accepted only if closing levels lowers the count again.
  nlohmann::json j = parseJSON(R"({"b":)" + objects(kMaxJSONDepth - 1) + R"(,"a":[1,"x"]})");
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["a"], nlohmann::json::array({1, "x"}));
  EXPECT_TRUE(j["b"].is_object());

  auto o = parseJSON<nlohmann::ordered_json>(R"({"z":1,"a":2})");
  EXPECT_EQ(o.begin().key(), "z");  // the order as written
}

// Fractions are cut toward zero, so -2.9 gives -2. Floats must lie within int64's range, about
// 9.22e18 either way: 9.3e18 is refused while -9.2e18 fits.
TEST(wholeNumber, CutsFractionsAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"2.9", 2},
      {"-2.9", -2},
      {"9223372036854775807", INT64_MAX},
      {"-9.2e18", -9200000000000000000},
      {"9.3e18", std::nullopt},
      {"-9.3e18", std::nullopt},
      {"1.27778e70", std::nullopt},
      {"\"5\"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholeNumber(parseJSON(c.text)), c.want) << c.text;
    EXPECT_EQ(wholeNumber(parseJSON<nlohmann::ordered_json>(c.text)), c.want) << c.text;
  }
}

}  // namespace
}  // namespace kr

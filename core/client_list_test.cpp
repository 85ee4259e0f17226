/*
 * Checks a list of client records kept as JSON text: loading a file, reading keys, editing, and
 * joining it all back into one text. The load cases compare the joined text with the expected
 * canonical form, the key test compares direct reads with the parsed record, and the last test
 * edits a list between two joins while holding on to the earlier buffer.
 */
#include "core/client_list.h"

#include <gtest/gtest.h>

#include "core/json_fields.h"

namespace kr {
namespace {

std::string joined(ClientList& list) {
  // Copies the text out of the shared buffer, so the result depends on neither the buffer nor the
  // list.
  return *list.join();
}

TEST(ClientList, FilesAreReadElementByElementIntoTheCanonicalForm) {
  struct Case {
    std::string file, written;  // written: "" when the file must be refused
  };
  const Case cases[] = {
      {"[]", "[]"},
      {" [ ] \n", "[]"},
      {R"([{"a":1,"id":"x"},{"b":[1,{"c":"]"}]}])", R"([{"a":1,"id":"x"},{"b":[1,{"c":"]"}]}])"},
      // Spaces, key order and escapes that are not the canonical ones.
      {"[\n {\"z\": 1, \"a\": \"\\u0041\\\"\"} ,{}\n]\n", R"([{"a":"A\"","z":1},{}])"},
      {"[{\"ver\":1.0}]", "[{\"ver\":1.0}]"},
      {"", ""},
      {"{}", ""},
      {"[1]", ""},
      {"[{},]", ""},
      {"[,{}]", ""},
      {"[{}{}]", ""},
      {"[{}] x", ""},
      {"[{\"a\":\"unclosed}]", ""},
      {"[{\"a\":1}", ""},
      {"[" + std::string(100, '[') + std::string(100, ']') + "]", ""},
      {"[{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}]", ""},  // too deep
  };
  for (const Case& c : cases) {
    ClientList list;
    // One record is there before the load, so a refused file must leave size 1. An accepted file
    // must replace it: "[]" has to join to "[]" with no trace of "before".
    list.append(json{{"id", "before"}});
    bool ok = list.load(c.file);
    EXPECT_EQ(ok, !c.written.empty()) << c.file;
    if (!ok) {
      EXPECT_EQ(list.size(), 1u) << "a refused file leaves the list as it was: " << c.file;
      continue;
    }
    EXPECT_EQ(joined(list), c.written) << c.file;
    // The written form must be stable: loading it and joining again gives the same text.
    ClientList again;
    ASSERT_TRUE(again.load(c.written));
    EXPECT_EQ(joined(again), c.written);
  }
}

TEST(ClientList, KeysAreReadWithoutParsingTheRecordAndAgreeWithIt) {
  ClientList list;
  // Nested objects with the same keys come before the top-level ones in key order.
  ASSERT_TRUE(list.load(
      R"([{"a":{"name":"вложенное","phone":"1"},"b":[{"tgChat":5}],"id":"c1","name":"Анна \"А\"",)"
      R"("phone":"+998 90","tgChat":-100123,"tgSub":"yes","ver":7,"x":null}])"));
  json c = list[0];
  EXPECT_EQ(list.id(0), "c1");
  EXPECT_EQ(list.ver(0), 7);
  for (const char* key : {"name", "phone", "tgSub", "id", "missing", "tgChat", "a", "x", "ver"}) {
    EXPECT_EQ(list.text(0, key), textAt(c, key)) << key;
    // A missing key and a stored null both read as a null json here, so "missing" and "x" give the
    // same result.
    EXPECT_EQ(list.field(0, key), c.contains(key) ? c[key] : json()) << key;
  }
  const std::string_view some[] = {"a", "name", "tgChat", "missing", "x"};
  // Unlike field, pick tells the two apart: "missing" gets no key in the result, while "x" stays
  // with its null.
  json picked = list.pick(0, some);
  EXPECT_EQ(picked,
            (json{{"a", c["a"]}, {"name", c["name"]}, {"tgChat", c["tgChat"]}, {"x", nullptr}}));
  EXPECT_EQ(list.text(0, "name"), "Анна \"А\"");
  EXPECT_EQ(list.field(0, "tgChat"), -100123);
  EXPECT_TRUE(list.holds(0, "\"tgSub\":\"yes\""));
  EXPECT_FALSE(list.holds(0, "\"tgSub\":\"no\""));
}

TEST(ClientList, ChangesAreJoinedIntoANewBufferThatNeverChanges) {
  ClientList list;
  ASSERT_TRUE(list.load(R"([{"id":"a"},{"id":"b","n":1},{"id":"c"}])"));
  std::shared_ptr<const std::string> first = list.join();
  // Compares the pointers, not the text, so an equal copy would fail.
  EXPECT_EQ(list.join(), first) << "nothing changed: the same buffer";
  // Each index depends on the edits before it: "b" is replaced at 1 while "a" is still at 0, then
  // the erase moves "b" to 0 and "c" to 1, and "d" lands at 2.
  list.replace(1, json{{"id", "b"}, {"n", 2}, {"ver", 9}});
  list.erase(0);
  list.append(json{{"id", "d"}});
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.ver(0), 9);
  EXPECT_EQ(list.encoded(0), R"({"id":"b","n":2,"ver":9})");
  std::shared_ptr<const std::string> second = list.join();
  EXPECT_EQ(*first, R"([{"id":"a"},{"id":"b","n":1},{"id":"c"}])");
  EXPECT_EQ(*second, R"([{"id":"b","n":2,"ver":9},{"id":"c"},{"id":"d"}])");
  EXPECT_EQ(list[2], (json{{"id", "d"}}));
  std::vector<std::string> ids;
  for (const json& c : list) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "d"}));
}

}  // namespace
}  // namespace kr

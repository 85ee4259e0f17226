/*
 * Checks the table-driven codec on small records, comparing with JSON written out as text. One
 * table template gives the same fields under different policies for empty values, wrong types and
 * numbers, and the tests pick the combination they need. The last test nests one record in another
 * through a custom field.
 */
#include "core/record_codec.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/json_parse.h"

namespace kr {
namespace {

// Has one member for each plain kind a field table supports. The order of members matters: full()
// fills them by position.
struct Rec {
  std::string name;
  int64_t n = 0;
  double d = 0;
  bool b = false;
  std::optional<int64_t> oi;
  std::optional<double> od;
  std::vector<std::string> tags;
  std::vector<int> days;
};

// Each set of arguments makes its own constant table, so a test chooses a policy by naming it. The
// order of rows is the key order in the expected texts.
template <Wrong wrong, Omit omit, Num num = Num::exact>
constexpr Field<Rec> kFields[] = {
    {"name", &Rec::name, omit, wrong, num}, {"n", &Rec::n, omit, wrong, num},
    {"d", &Rec::d, omit, wrong, num},       {"b", &Rec::b, omit, wrong, num},
    {"oi", &Rec::oi, omit, wrong, num},     {"od", &Rec::od, omit, wrong, num},
    {"tags", &Rec::tags, omit, wrong, num}, {"days", &Rec::days, omit, wrong, num},
};

// No field counts as empty here, so both Omit modes must write the same text.
Rec full() {
  return {"Анна", -7, 2.5, true, 0, 3.0, {"a", "b"}, {1, 7}};
}

TEST(encodeRecord, TableOrderAndOmitWhenEmpty) {
  const auto& keep = kFields<Wrong::ignore, Omit::never>;
  const auto& omit = kFields<Wrong::ignore, Omit::whenEmpty>;
  // Whole doubles lose their fraction; an optional holding zero is still written.
  const char* fullText =
      R"({"name":"Анна","n":-7,"d":2.5,"b":true,"oi":0,"od":3,"tags":["a","b"],"days":[1,7]})";
  EXPECT_EQ(dumpJSON(encodeRecord(keep, full())), fullText);
  EXPECT_EQ(dumpJSON(encodeRecord(omit, full())), fullText);
  // Optionals without a value are always left out; the rest only when asked.
  EXPECT_EQ(dumpJSON(encodeRecord(keep, Rec{})),
            R"({"name":"","n":0,"d":0,"b":false,"tags":[],"days":[]})");
  EXPECT_EQ(dumpJSON(encodeRecord(omit, Rec{})), "{}");
}

TEST(decodeRecord, RoundTripsWhatItWrites) {
  const auto& t = kFields<Wrong::refuse, Omit::whenEmpty>;
  Rec r;
  ASSERT_TRUE(decodeRecord(t, json(encodeRecord(t, full())), &r));
  // Compared as text because Rec defines no equality.
  EXPECT_EQ(dumpJSON(encodeRecord(t, r)), dumpJSON(encodeRecord(t, full())));
}

TEST(decodeRecord, WrongTypeIgnoredOrRefused) {
  // Every value has the wrong type; nulls and unknown keys are not wrong.
  json bad = parseJSON(
      R"({"name":1,"n":"2","d":true,"b":0,"oi":1.5,"od":"x","tags":{"a":1},"days":[1,"2",3]})");
  // "Name" differs from a known key only in case; with exact keys it must count as unknown and
  // leave name alone.
  json benign = parseJSON(R"({"name":null,"n":null,"other":[{"deep":1}],"Name":"case"})");
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refuse" : "ignore");
    // Starts from filled fields, so that a value kept is told apart from one reset to its default.
    Rec r = full();
    bool ok = refuse ? decodeRecord(kFields<Wrong::refuse, Omit::never>, bad, &r)
                     : decodeRecord(kFields<Wrong::ignore, Omit::never>, bad, &r);
    // The two tables fill the record alike; only the result differs.
    EXPECT_EQ(ok, !refuse);
    // Scalars keep what they had; lists keep only the elements that fit.
    EXPECT_EQ(r.name, "Анна");
    EXPECT_EQ(r.n, -7);
    EXPECT_EQ(r.d, 2.5);
    EXPECT_TRUE(r.b);
    EXPECT_EQ(r.oi, 0);
    EXPECT_EQ(r.od, 3.0);
    // An object where a list belongs empties the list, unlike a scalar, which would stay.
    EXPECT_TRUE(r.tags.empty());
    EXPECT_EQ(r.days, (std::vector<int>{1, 3}));

    r = full();
    ok = refuse ? decodeRecord(kFields<Wrong::refuse, Omit::never>, benign, &r)
                : decodeRecord(kFields<Wrong::ignore, Omit::never>, benign, &r);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.name, "Анна");  // null leaves it, and an exact table ignores "Name"
    EXPECT_EQ(r.n, -7);
  }
  Rec r;
  // The object check comes before any field, so even a table that ignores wrong types fails on an
  // array or null.
  EXPECT_FALSE(decodeRecord(kFields<Wrong::ignore, Omit::never>, json::array(), &r));
  EXPECT_FALSE(decodeRecord(kFields<Wrong::ignore, Omit::never>, json(), &r));
}

TEST(decodeRecord, KeysInAnyCasePreferTheExactOne) {
  const auto& t = kFields<Wrong::refuse, Omit::never>;
  Rec r;
  ASSERT_TRUE(decodeRecord(t, parseJSON(R"({"NAME":"upper","N":4})"), &r, Keys::anyCase));
  EXPECT_EQ(r.name, "upper");
  EXPECT_EQ(r.n, 4);
  // Both keys match when case is ignored; the exact one must win wherever it stands in the object.
  ASSERT_TRUE(decodeRecord(t, parseJSON(R"({"Name":"x","name":"exact"})"), &r, Keys::anyCase));
  EXPECT_EQ(r.name, "exact");
}

TEST(decodeRecord, NumbersExactOrLoose) {
  // Each text is read by an exact and a loose table. 12.9 fails the first and is cut to 12 by the
  // second; 1e300 fits no int64_t, so even the loose table leaves n alone.
  struct Case {
    const char* text;
    bool exactFits;
    int64_t looseN;  // what a loose table reads into n (starting from 9)
  } cases[] = {
      {R"({"n":12})", true, 12},
      {R"({"n":12.9})", false, 12},
      {R"({"n":1e3})", false, 1000},
      {R"({"n":9223372036854775807})", true, INT64_MAX},
      {R"({"n":1e300})", false, 9},
      {R"({"d":1e400})", false, 9},  // overflows to infinity: only a loose table takes it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    json j = parseJSON(c.text);
    // Starting from 9 rather than 0 shows when a field was not touched.
    Rec exact{.n = 9, .d = 9}, loose{.n = 9, .d = 9};
    EXPECT_EQ(decodeRecord(kFields<Wrong::refuse, Omit::never>, j, &exact), c.exactFits);
    // The result is not checked, since 1e300 is refused here too; what counts is the value left in
    // n.
    decodeRecord(kFields<Wrong::refuse, Omit::never, Num::loose>, j, &loose);
    EXPECT_EQ(loose.n, c.looseN);
    // Only the row with 1e400 has this key, and the infinity must arrive in d unchanged.
    if (j.contains("d")) {
      EXPECT_TRUE(std::isinf(loose.d));
    }
  }
}

// The nested record is optional, so that a missing one differs from one with default values.
struct Outer {
  std::string id;
  std::optional<Rec> inner;
};

// The id row relies on the Field defaults: always written, and a wrong type ignored. The inner row
// refuses, so a misfit inside the nested record fails the outer one too.
const Field<Outer> kOuterFields[] = {
    {"id", &Outer::id},
    {"inner",
     Custom<Outer>{[](const Outer& o, ojson* out) {
                     if (o.inner)
                       *out = encodeRecord(kFields<Wrong::refuse, Omit::whenEmpty>, *o.inner);
                     // False leaves the key out altogether, instead of writing null.
                     return o.inner.has_value();
                   },
                   [](const json& v, Outer* o) {
                     // Decoded into a local first: a nested record that fits only in part never
                     // reaches the outer one.
                     Rec r;
                     if (!decodeRecord(kFields<Wrong::refuse, Omit::whenEmpty>, v, &r)) {
                       return false;
                     }
                     o->inner = r;
                     return true;
                   }},
     Omit::never, Wrong::refuse},
};

TEST(decodeRecord, CustomFieldsNestAndRefuse) {
  // Omit::never on the inner row does not force the key out; for a custom field the encode
  // function alone decides.
  EXPECT_EQ(dumpJSON(encodeRecord(kOuterFields, Outer{"x", std::nullopt})), R"({"id":"x"})");
  Outer o;
  ASSERT_TRUE(decodeRecord(kOuterFields, parseJSON(R"({"id":"x","inner":{"n":5}})"), &o));
  ASSERT_TRUE(o.inner);
  EXPECT_EQ(o.inner->n, 5);
  EXPECT_EQ(dumpJSON(encodeRecord(kOuterFields, o)), R"({"id":"x","inner":{"n":5}})");
  Outer bad;
  // The string "5" does not fit n, so the inner decode fails, the custom decoder returns false and
  // the outer row refuses. The id is filled all the same.
  EXPECT_FALSE(decodeRecord(kOuterFields, parseJSON(R"({"id":"y","inner":{"n":"5"}})"), &bad));
  EXPECT_EQ(bad.id, "y");
  EXPECT_FALSE(bad.inner);
}

}  // namespace
}  // namespace kr

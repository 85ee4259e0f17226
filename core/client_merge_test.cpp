/*
 * Checks how a client saved from an older copy is merged with the stored record. The table starts
 * from one common base, changes it once for the colleague and once for the page, and expects
 * either a merged record or a list of conflicting keys. The last test leaves the base out, so that
 * any real difference becomes a conflict.
 */
#include "core/client_merge.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(ClientMerge, ThreeWayTable) {
  json base = {{"id", "a"}, {"name", "Азиз"}, {"notes", "n"}, {"price", "100"}, {"ver", 5}};
  struct Case {
    const char* what;
    json stored;  // base with a colleague's change
    json mine;    // base with the page's change
    // Compared only when no conflict is expected, so the conflict cases leave it null.
    json merged;
    std::vector<std::string> conflicts;
  };
  // Builds a changed copy of base. merge_patch removes a key whose value is null, so
  // with({{"notes", nullptr}}) is the record without notes, not one with a null in it.
  auto with = [&](json patch) {
    json out = base;
    out.merge_patch(patch);
    return out;
  };
  Case cases[] = {
      {"different fields",
       with({{"price", "900"}, {"ver", 7}}),
       with({{"notes", "x"}}),
       with({{"price", "900"}, {"notes", "x"}, {"ver", 7}}),
       {}},
      {"same field, same value",
       with({{"notes", "x"}, {"ver", 7}}),
       with({{"notes", "x"}}),
       with({{"notes", "x"}, {"ver", 7}}),
       {}},
      {"same field, different values",
       with({{"notes", "y"}, {"ver", 7}}),
       with({{"notes", "x"}}),
       nullptr,
       {"notes"}},
      {"page removes a key the colleague left",
       with({{"price", "900"}, {"ver", 7}}),
       with({{"notes", nullptr}}),
       json{{"id", "a"}, {"name", "Азиз"}, {"price", "900"}, {"ver", 7}},
       {}},
      {"page removes a key the colleague changed",
       with({{"notes", "y"}, {"ver", 7}}),
       with({{"notes", nullptr}}),
       nullptr,
       {"notes"}},
      {"an untouched empty field is no change",
       with({{"tour", "Дубай"}, {"ver", 7}}),
       with({{"tour", ""}, {"extras", json::array()}}),
       with({{"tour", "Дубай"}, {"ver", 7}}),
       {}},
      {"no status is \"new\"",
       with({{"price", "900"}, {"ver", 7}}),
       with({{"status", "new"}}),
       with({{"price", "900"}, {"ver", 7}}),
       {}},
      {"server keys never merge",
       with({{"updatedBy", "Сардор"}, {"ver", 7}, {"tgChat", 1}}),
       with({{"updatedBy", "X"}, {"ver", 1}, {"id", "b"}}),
       with({{"updatedBy", "Сардор"}, {"ver", 7}, {"tgChat", 1}}),
       {}},
  };
  for (const Case& c : cases) {
    ClientMerge m = mergeClient(c.stored, &base, c.mine);
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    if (c.conflicts.empty()) {
      EXPECT_EQ(m.client, c.merged) << c.what;
    }
  }
}

TEST(ClientMerge, UnknownBaseMakesEveryDifferenceAConflict) {
  json stored = {{"id", "a"}, {"name", "Азиз"}, {"notes", "y"}, {"price", "900"}, {"ver", 9}};
  json mine = {{"id", "a"}, {"name", "Азиз"}, {"notes", "x"}, {"tour", ""}, {"ver", 3}};
  // Only two keys count: "notes" differs, and "price" is missing from the page's copy. An empty
  // "tour" equals a missing one, and "ver" is never merged.
  EXPECT_EQ(mergeClient(stored, nullptr, mine).conflicts,
            (std::vector<std::string>{"notes", "price"}));
  // Without a base, equal records still give no conflict.
  EXPECT_TRUE(mergeClient(stored, nullptr, stored).conflicts.empty());
}

}  // namespace
}  // namespace kr

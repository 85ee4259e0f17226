#include "leads/incoming.h"

#include <gtest/gtest.h>

#include "core/datadir.h"
#include "core/json_fields.h"
#include "core/store.h"
#include "tests/test_util.h"

namespace kr {
namespace {

struct IncomingTest : ::testing::Test, test::DataDirFixture {};

IncomingLead lead(std::string id, std::string name, std::string phone) {
  IncomingLead l;
  l.leadId = std::move(id);
  l.name = std::move(name);
  l.phone = std::move(phone);
  l.source = "Instagram";
  l.created = 1765000000;
  return l;
}

// A delivery is matched lead by lead against the list as the delivery leaves it: a later lead
// with the phone of an earlier one merges into the client that one made, a repeated id is
// dropped, a lead without an id is refused; and the whole delivery is one write.
TEST_F(IncomingTest, DeliveryMatchesAgainstItsOwnLeadsAndWritesOnce) {
  loadStore();
  int64_t rev = 0;
  {
    MutexLock lock(store().mu);
    store().appendClient(json{{"id", "old"},
                              {"name", "Рахимов Азиз"},
                              {"phone", "90 123-45-67"},
                              {"leadIds", "m-0  m-00"}});
    ASSERT_TRUE(commitStore().isOk());
    rev = store().rev;
  }
  std::vector<IncomingLead> delivery = {
      lead("m-1", "Шахзод", "+998 93 111 22 33"),
      lead("m-2", "Шахзод Т.", "93-111-22-33"),      // the same person as m-1
      lead("m-1", "Шахзод", "+998 93 111 22 33"),    // the same lead again
      lead("m-3", "Азиз Рахимов", "+998901234567"),  // an existing client
      lead("m-00", "Кто-то", "+998 95 000 00 00"),   // a lead id the list already holds
      lead("", "Без номера заявки", "+998 97 000 00 00"),
  };
  EXPECT_EQ(addIncoming(delivery), 3);
  {
    MutexLock lock(store().mu);
    EXPECT_EQ(store().rev, rev + 1) << "one write for the delivery";
    const ClientList& list = store().clients();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(textAt(list[0], "leadIds"), "m-0  m-00 m-3");
    EXPECT_NE(textAt(list[0], "notes").find("Повторная заявка"), std::string::npos);
    EXPECT_EQ(textAt(list[1], "name"), "Шахзод");
    EXPECT_EQ(textAt(list[1], "leadId"), "m-1");
    EXPECT_EQ(textAt(list[1], "leadIds"), "m-2");
  }
  EXPECT_NE(test::readAll(dataPath(kClientsFile)).find("m-2"), std::string::npos)
      << "the delivery is on disk";

  // Delivered again, nothing is new and nothing is written.
  EXPECT_EQ(addIncoming(delivery), 0);
  MutexLock lock(store().mu);
  EXPECT_EQ(store().rev, rev + 1);
}

}  // namespace
}  // namespace kr

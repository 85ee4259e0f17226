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

// Without a phone a lead finds its client only by a name of two or more words that is the same
// after transliteration, and only when one client has it; a near spelling, a first name alone,
// a name several clients share, or a lead with a phone of its own makes a new client.
TEST_F(IncomingTest, WithoutAPhoneOnlyTheOneClientOfExactlyItsNameMatches) {
  loadStore();
  {
    MutexLock lock(store().mu);
    for (json c :
         {json{{"id", "a"}, {"name", "Турсунов Шахзод"}, {"phone", "+998 90 111 22 33"}},
          json{{"id", "b"}, {"name", "Гульнора"}}, json{{"id", "c1"}, {"name", "Азиз Каримов"}},
          json{{"id", "c2"}, {"name", "Каримов Азиз"}}}) {
      store().appendClient(std::move(c));
    }
    ASSERT_TRUE(commitStore().isOk());
  }
  std::vector<IncomingLead> delivery = {
      lead("l1", "Shaxzod Tursunov", ""),                   // client a
      lead("l2", "Shahzod Tursonov", ""),                   // a near spelling only
      lead("l3", "Gulnora", ""),                            // one word
      lead("l4", "Aziz Karimov", ""),                       // two clients have it
      lead("l5", "Shaxzod Tursunov", "+998 97 000 00 00"),  // a phone of its own
      lead("l6", "Dilnoza Yusupova", ""),                   // new
      lead("l7", "Юсупова Дилноза", "-"),                   // the client l6 made
  };
  EXPECT_EQ(addIncoming(delivery), 7);
  MutexLock lock(store().mu);
  const ClientList& list = store().clients();
  std::vector<std::string> made;
  for (size_t i = 4; i < list.size(); i++) made.push_back(list.text(i, "leadId"));
  EXPECT_EQ(made, (std::vector<std::string>{"l2", "l3", "l4", "l5", "l6"}));
  EXPECT_EQ(list.text(0, "leadIds"), "l1");
  EXPECT_EQ(list.text(8, "leadIds"), "l7");
  for (size_t i : {1, 2, 3}) EXPECT_EQ(list.text(i, "leadIds"), "") << list.id(i);
}

}  // namespace
}  // namespace kr

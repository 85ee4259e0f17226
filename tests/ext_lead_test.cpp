// The public lead endpoint and the merge of incoming leads through the real executable: access,
// checks and limits, new clients, known lead ids, phone matching, repeat leads and staff notices.
#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"
#include "tests/lead_files.h"
#include "tests/netns.h"
#include "tests/tg_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

const std::string kKey = "0123456789abcdef";  // 16 bytes

// Runs a server with the key configured and a head signed in. Leads go in through post() with the
// key, ordinary clients through addClient() with the head's token, and clients() reads the result
// from the server's data directory rather than through the API.
struct LeadServer {
  explicit LeadServer(std::vector<std::string> env = {}) : s(withKey(std::move(env))) {
    head = s.headToken();
  }
  // Static because it runs in the initialiser of `s`, before the object is complete. It puts the
  // key in front of whatever settings the test passes.
  static std::vector<std::string> withKey(std::vector<std::string> env) {
    env.insert(env.begin(), "KR_EXT_KEY=" + kKey);
    return env;
  }
  httplib::Result post(const json& lead) {
    return s.call("POST", "/api/ext/lead", "", lead, {{"X-KR-Key", kKey}});
  }
  json addClient(const json& c) { return body(s.call("POST", "/api/clients", head, c))["client"]; }
  json clients() { return test::clientsIn(s.dir.path); }
  json client(const std::string& id) { return test::clientWith(clients(), "id", id); }
  CloudServer s;
  std::string head;
};

// Today's date as zoneDate gives it, in year-month-day order. A test that runs across midnight can
// see two different values.
std::string today() {
  return zoneDate(nowMs());
}

TEST(extLead, ChecksAccessDataAndPhoneDigits) {
  LeadServer l;
  json good = {{"id", "x1"}, {"phone", "+998 90 123 45 67"}};
  // Three ways to fail the key check: no header, one character too many, and the first character
  // missing.
  EXPECT_EQ(body(l.s.call("POST", "/api/ext/lead", "", good))["error"], "Нет доступа");
  EXPECT_EQ(l.s.call("POST", "/api/ext/lead", "", good, {{"X-KR-Key", kKey + "0"}})->status, 403);
  EXPECT_EQ(l.s.call("POST", "/api/ext/lead", "", good, {{"X-KR-Key", kKey.substr(1)}})->status,
            403);

  // post() can send only well-formed JSON, so the cut-off body goes through the HTTP client
  // directly.
  auto raw =
      l.s.client->Post("/api/ext/lead", {{"X-KR-Key", kKey}}, "{\"id\":", "application/json");
  EXPECT_EQ(body(raw)["error"], "Неверные данные");
  // The limits are counted in digits, not characters: 8 and 16 digits fail, 9 and 15 pass. The id
  // must be a string that is not blank, so 5 and two spaces are both refused. Key names match in
  // any case, which is why "ID", "Id" and "PHONE" are understood.
  struct Case {
    json lead;
    int status;
    const char* error;
  } cases[] = {
      {{{"id", "  "}, {"phone", "+998901234567"}}, 400, "Неверные данные"},
      {{{"phone", "+998901234567"}}, 400, "Неверные данные"},
      {{{"id", 5}, {"phone", "+998901234567"}}, 400, "Неверные данные"},
      {{{"ID", "p8"}, {"phone", "1234-5678"}}, 400, "Проверьте номер телефона"},
      {{{"id", "p16"}, {"phone", "+1 234 567 890 123 456"}}, 400, "Проверьте номер телефона"},
      {{{"id", "p0"}}, 400, "Проверьте номер телефона"},
      {{{"Id", "p9"}, {"PHONE", "123 456 789"}}, 200, ""},
      {{{"id", "p15"}, {"phone", "+123 456 789 012 345"}}, 200, ""},
  };
  for (const Case& c : cases) {
    auto r = l.post(c.lead);
    EXPECT_EQ(r->status, c.status) << c.lead;
    if (c.status == 200)
      EXPECT_EQ(body(r), (json{{"ok", true}})) << c.lead;
    else
      EXPECT_EQ(body(r)["error"], c.error) << c.lead;
  }
  // Only the first 16384 bytes are read: a longer body is cut and does not decode.
  json big = {{"id", "big"}, {"phone", "+998901234567"}, {"msg", std::string(17000, 'a')}};
  EXPECT_EQ(body(l.post(big))["error"], "Неверные данные");
  // Only the two cases with status 200, p9 and p15, may have made a client. Their last nine digits
  // differ, so they do not merge.
  EXPECT_EQ(l.clients().size(), 2u);
}

TEST(extLead, MakesOneClientPerIdWithTheLeadKeys) {
  LeadServer l({"KR_SITE_DOMAIN=tour.example"});
  // Each field probes one rule: spaces around the name and phone, lengths just over the limits (85
  // and 510), punctuation in the destination, and an empty "when" that must leave no line in the
  // wish.
  json lead = {{"id", " s-1 "},
               {"name", "  " + std::string(85, 'A') + " "},
               {"phone", " +998 90 123-45-67 "},
               {"dest", " Лето 2025: Турция!! "},
               {"people", "2 взрослых"},
               {"when", ""},
               {"msg", std::string(510, 'm')},
               {"utm_campaign", "spring"},
               {"utm_content", "banner"}};
  int64_t before = nowMs();
  EXPECT_EQ(body(l.post(lead)), (json{{"ok", true}}));
  // The same lead is sent twice. The second post must also answer ok, but the list below must
  // still hold one client.
  EXPECT_EQ(body(l.post(lead)), (json{{"ok", true}}));
  json list = l.clients();
  ASSERT_EQ(list.size(), 1u);
  json c = list[0];
  EXPECT_EQ(c["id"].get<std::string>().size(), 12u);
  // The creation time may be rounded down to a whole second, so the bound is rounded too:
  // 1700000000789 becomes 1700000000000.
  EXPECT_GE(c["created"].get<int64_t>(), before / 1000 * 1000);
  EXPECT_GE(c["updated"].get<int64_t>(), before);
  EXPECT_TRUE(c["ver"].is_number_integer());
  // These four values differ from run to run. With them removed, the rest is compared as a whole,
  // so an unexpected extra key fails the test as well.
  for (const char* k : {"id", "created", "updated", "ver"}) c.erase(k);
  // The 85-letter name is cut to 80 and the 510-letter message to 500, each with "…" added. In the
  // tag the spaces become underscores and the punctuation goes. The lead id keeps its outer
  // spaces, unlike the name and phone.
  EXPECT_EQ(c, (json{{"createdBy", "Сайт"},
                     {"status", "new"},
                     {"name", std::string(80, 'A') + "…"},
                     {"phone", "+998 90 123-45-67"},
                     {"wish",
                      "Направление: Лето 2025: Турция!!\nСколько человек: 2 взрослых\n"
                      "Сообщение: " +
                          std::string(500, 'm') + "…"},
                     {"tags", "#Лето_2025_Турция #сайт"},
                     {"called", today()},
                     {"remind", today()},
                     {"source", "Сайт"},
                     {"leadId", " s-1 "},
                     {"leadNew", true},
                     {"campaign", "spring"},
                     {"adName", "banner"},
                     {"formName", "tour.example"}}));

  // Another source and page; no name: named after the source.
  l.post({{"id", "s-2"},
          {"phone", "+998 93 000 00 01"},
          {"source", " Telegram-бот "},
          {"page", "/visa"}});
  // Without a name the client is called "Заявка: " plus the trimmed source. Without a destination
  // only the site tag remains, and without any details the wish is an empty string.
  json other = test::clientWith(l.clients(), "leadId", "s-2");
  EXPECT_EQ(other["name"], "Заявка: Telegram-бот");
  EXPECT_EQ(other["formName"], "/visa");
  EXPECT_EQ(other["tags"], "#сайт");
  EXPECT_EQ(other["wish"], "");
}

TEST(extLead, PageMissingOrBlankNamesTheSite) {
  struct Case {
    std::vector<std::string> env;
    json page;  // null: not sent
    const char* formName;
  } cases[] = {
      {{}, nullptr, "example.uz"},
      {{}, "  ", "example.uz"},
      {{"KR_SITE_DOMAIN= "}, "", "example.uz"},
      {{"KR_SITE_DOMAIN= tour.example "}, " \t", "tour.example"},
  };
  // Each case needs a server of its own, because the domain is read from the environment the
  // server is started with.
  for (const Case& c : cases) {
    LeadServer l(c.env);
    json lead = {{"id", "p1"}, {"phone", "+998 90 123 45 67"}};
    if (!c.page.is_null()) lead["page"] = c.page;
    ASSERT_EQ(l.post(lead)->status, 200);
    // The form name falls back in steps: a page that is missing or blank gives the trimmed
    // KR_SITE_DOMAIN, and a blank or unset domain gives "example.uz".
    EXPECT_EQ(test::clientWith(l.clients(), "leadId", "p1")["formName"], c.formName) << c.page;
  }
}

TEST(leadMerge, PhoneKeysMatchBothWays) {
  LeadServer l;
  // The four stored phones have 9, 11, 7 and 6 digits, so the cases cover a client number both
  // shorter and longer than the lead's.
  std::string national = l.addClient({{"name", "Девять"}, {"phone", "90 123 45 67"}})["id"];
  std::string russian = l.addClient({{"name", "Одиннадцать"}, {"phone", "+7 916 555-44-33"}})["id"];
  std::string shortPhone = l.addClient({{"name", "Коротко"}, {"phone", "777-12-12"}})["id"];
  std::string tiny = l.addClient({{"name", "Шесть"}, {"phone", "123456"}})["id"];
  struct Case {
    const char* leadId;
    const char* phone;
    std::string mergedInto;  // "" = a new client
  } cases[] = {
      {"m1", "+998 (90) 123-45-67", national},  // 998 in front, same nine national digits
      {"m2", "916 555 44 33", russian},         // ten of the client's eleven digits
      {"m3", "+998 71 777 12 12", shortPhone},  // the client's seven digits end the lead's
      {"m4", "+998 90 0123456", ""},            // a client of six digits is never matched
      {"m5", "+998 93 999 88 77", ""},
      {"m6", "+998 80 123 45 67", ""},  // only the last eight digits agree
  };
  for (const Case& c : cases) {
    ASSERT_EQ(l.post({{"id", c.leadId}, {"phone", c.phone}})->status, 200);
    json list = l.clients();
    // A merged lead is recorded in the existing client's "leadIds", while a lead that makes a
    // client is kept in "leadId". Looking under both keys tells the two outcomes apart.
    json merged = test::clientWith(list, "leadIds", c.leadId);
    if (c.mergedInto.empty()) {
      EXPECT_TRUE(merged.is_null()) << c.leadId;
      EXPECT_FALSE(test::clientWith(list, "leadId", c.leadId).is_null()) << c.leadId;
    } else {
      EXPECT_EQ(merged.value("id", ""), c.mergedInto) << c.leadId;
    }
  }
  // Four clients were added by hand, and m4, m5 and m6 each make one more; m1 to m3 add none.
  EXPECT_EQ(l.clients().size(), 7u);
  EXPECT_FALSE(l.client(tiny).contains("leadIds"));
}

// A repeat lead leaves a bought client's status and reminder alone, but brings a lost client back
// to "new" with a reminder for today. In both cases a line goes on top of the notes.
TEST(leadMerge, RepeatLeadsForBoughtAndLostClients) {
  LeadServer l;
  std::string bought = l.addClient({{"name", "Купил"},
                                    {"phone", "+998 90 111 11 11"},
                                    {"status", "bought"},
                                    {"remind", "2031-01-01"}})["id"];
  std::string lost = l.addClient({{"name", "Ушёл"},
                                  {"phone", "+998 90 222 22 22"},
                                  {"status", "lost"},
                                  {"source", "Реклама"},
                                  {"campaign", "Старая"},
                                  {"notes", "звонил в мае"}})["id"];
  // Turns the date round for the note text: 2031-01-02 becomes 02.01.2031.
  std::string dmy = today().substr(8, 2) + "." + today().substr(5, 2) + "." + today().substr(0, 4);
  l.post({{"id", "b1"},
          {"phone", "901111111"},
          {"dest", "Дубай"},
          {"utm_campaign", "Весна"},
          {"utm_content", "Баннер"},
          {"page", "/dubai"}});
  json b = l.client(bought);
  EXPECT_EQ(b["notes"], "📥 Повторная заявка: Сайт, " + dmy + " — Направление: Дубай");
  EXPECT_EQ(b["status"], "bought");
  EXPECT_EQ(b["remind"], "2031-01-01");
  EXPECT_EQ(b["leadIds"], "b1");
  EXPECT_EQ(b["leadNew"], true);
  // This client was added without a source, so the lead's source, campaign, ad and page are all
  // taken over.
  EXPECT_EQ(b["source"], "Сайт");
  EXPECT_EQ(b["campaign"], "Весна");
  EXPECT_EQ(b["adName"], "Баннер");
  EXPECT_EQ(b["formName"], "/dubai");

  l.post({{"id", "r1"}, {"phone", "+998902222222"}, {"source", "Instagram"}});
  l.post({{"id", "r2"}, {"phone", "+998902222222"}, {"people", "3"}, {"utm_campaign", "Новая"}});
  json r = l.client(lost);
  // The newest line comes first, so r2 stands above r1 and the old note stays at the bottom. r1
  // carried no details, so its line ends after the date without a dash.
  EXPECT_EQ(r["notes"], "📥 Повторная заявка: Сайт, " + dmy + " — Сколько человек: 3\n" +
                            "📥 Повторная заявка: Instagram, " + dmy + "\nзвонил в мае");
  EXPECT_EQ(r["status"], "new");
  EXPECT_EQ(r["remind"], today());
  // Ids are appended in order of arrival with a space between them, the reverse of the order in
  // the notes.
  EXPECT_EQ(r["leadIds"], "r1 r2");
  // The client already had a source and a campaign, so r2's "Новая" does not replace the old one,
  // and no form name is added either.
  EXPECT_EQ(r["source"], "Реклама");
  EXPECT_EQ(r["campaign"], "Старая");
  EXPECT_FALSE(r.contains("formName"));

  // A lead id recorded only in leadIds is known: nothing changes.
  int64_t updated = r["updated"];
  // The phone is a new one, so only the known id can stop this post from making a third client.
  // The unchanged update time shows that the old client was not touched.
  EXPECT_EQ(l.post({{"id", "r1"}, {"phone", "+998 33 333 33 33"}})->status, 200);
  EXPECT_EQ(l.client(lost)["updated"], updated);
  EXPECT_EQ(l.clients().size(), 2u);
}

TEST(leadMerge, VisaBusinessMarksNewLeadsOnly) {
  LeadServer l;
  ASSERT_EQ(l.s.call("PUT", "/api/biz", l.head, {{"biz", "visa"}})->status, 200);
  std::string tour = l.addClient({{"name", "Тур"}, {"phone", "+998 90 444 44 44"}})["id"];
  l.post({{"id", "v1"}, {"phone", "+998 90 555 55 55"}});
  l.post({{"id", "v2"}, {"phone", "+998 90 444 44 44"}});
  EXPECT_EQ(test::clientWith(l.clients(), "leadId", "v1")["kind"], "visa");
  // The default "absent" separates a missing key from any stored value. Neither adding the client
  // by hand nor merging v2 into it may set the kind.
  EXPECT_EQ(l.client(tour).value("kind", "absent"), "absent");
}

TEST(leadMerge, FreshLeadsAreAnnouncedToLinkedStaff) {
  test::TgServer t({"KR_EXT_KEY=" + kKey});
  constexpr int64_t kChat = 700;
  t.link(t.headId(), kChat);
  auto post = [&](const json& lead) {
    return t.s.call("POST", "/api/ext/lead", "", lead, {{"X-KR-Key", kKey}});
  };
  // The message is 393 characters long, past the notice's limit, with the markup characters at the
  // very end.
  std::string msg = std::string(390, 'x') + "<&>";
  post({{"id", "n1"},
        {"name", "Анна \"A&B\""},
        {"phone", "+998 90 123 45 67"},
        {"msg", msg},
        {"dest", "Дубай"}});
  // The wish is put on one line with "; " and cut to 300 characters. "Направление: Дубай;
  // Сообщение: " takes 31 of them, which leaves 269 letters before the "…". The name is escaped
  // for HTML, quotes included.
  EXPECT_EQ(t.nthText(kChat, 2),
            "🆕 <b>Новая заявка!</b> · Сайт\n👤 <b>Анна &#34;A&amp;B&#34;</b>\n"
            "📞 +998 90 123 45 67\n💬 Направление: Дубай; Сообщение: " +
                std::string(300 - 31, 'x') +
                "…\n\n👉 Откройте CRM → «Заявки» и нажмите «Взять себе».");
  // The client keeps the whole wish.
  EXPECT_EQ(test::clientWith(test::clientsIn(t.s.dir.path), "leadId", "n1")["wish"],
            "Направление: Дубай\nСообщение: " + msg);

  post({{"id", "n2"}, {"phone", "90 123 45 67"}, {"source", "Instagram"}});
  // The lead wrote "90 123 45 67" and gave no name. The notice shows the name and phone stored
  // with the client it was merged into.
  EXPECT_EQ(t.nthText(kChat, 3),
            "🔁 <b>Повторная заявка</b> · Instagram\n👤 <b>Анна "
            "&#34;A&amp;B&#34;</b> +998 90 123 45 67");
  post({{"id", "n2"}, {"phone", "90 123 45 67"}});  // known: nobody is told
  post({{"id", "n3"}, {"phone", "+998 93 765 43 21"}});
  // The repeated n2 takes no number. If it had been announced, that text would be the one at index
  // 4 and this comparison would fail.
  EXPECT_EQ(t.nthText(kChat, 4),
            "🆕 <b>Новая заявка!</b> · Сайт\n👤 <b>Заявка: Сайт</b>\n📞 +998 93 765 43 21\n\n"
            "👉 Откройте CRM → «Заявки» и нажмите «Взять себе».");
}

// The endpoint serves a script on the same host only: a caller from another address is refused
// even with the right key. Run in a network namespace of its own, with a second address on lo.
TEST(extLead, CallerFromAnotherAddressIsRefused) {
  if (!test::inOwnNetns()) return;
  ASSERT_TRUE(test::shell("ip addr add 10.9.0.3/32 dev lo"));
  CloudServer s({"KR_EXT_KEY=" + kKey});
  // The listen setting must be swapped before start(), since the process gets its environment
  // there. The old entry is removed first so that the variable is not given twice.
  std::erase_if(s.env, [](const std::string& e) { return e.starts_with("KR_LISTEN="); });
  s.env.push_back("KR_LISTEN=0.0.0.0:" + std::to_string(s.port));
  s.start();
  httplib::Client lan("10.9.0.3", s.port);
  json lead = {{"id", "ns1"}, {"phone", "+998901234567"}};
  auto r = lan.Post("/api/ext/lead", {{"X-KR-Key", kKey}}, lead.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(body(r)["error"], "Нет доступа");
  // The same lead with the same key passes over the usual route, so the refusal above was caused
  // by the address alone.
  EXPECT_EQ(s.call("POST", "/api/ext/lead", "", lead, {{"X-KR-Key", kKey}})->status, 200);
  EXPECT_EQ(test::clientsIn(s.dir.path).size(), 1u);
}

}  // namespace
}  // namespace kr

// Notices through the real executable against the fake Bot API: hand-over, sale with documents,
// visa and feedback notices, the test message, the cloud bot routes, outside notices and the
// scheduler's digest and backup.
#include <sys/stat.h>

#include <set>

#include <gtest/gtest.h>

#include "tests/tg_server.h"

namespace kr {
namespace {

using test::body;
using test::json;
using test::TgRecorded;
using test::TgServer;

constexpr int64_t kHead = 900, kDeputy = 901, kIra = 902;

// Heads "Шеф" and "Зам" and the agent "Ира", all linked.
struct Team {
  // Linking waits for the bot's greeting, which is text 1 in each of the three chats. The tests
  // below therefore look for notices from number 2 on.
  Team(std::vector<std::string> env = {}) : t(std::move(env)) {
    t.link(t.headId(), kHead);
    t.link(t.addUser("Зам", "admin"), kDeputy);
    ira = t.addUser("Ира");
    t.link(ira, kIra);
    iraToken = t.s.login("Ира", "1234");
  }
  // The name goes in a header and the body is the raw file. Returns "" when the reply has no id,
  // so check it before putting it in a client.
  std::string upload(const std::string& bytes, const std::string& name) {
    auto r = t.s.client->Post("/api/files", {{"X-Token", t.head}, {"X-Name", name}}, bytes,
                              "application/octet-stream");
    return body(r).value("id", "");
  }
  // Creates when the client has no id and updates when it has one. Pass the returned record to the
  // next save: it carries the id, without which a second client would be made.
  json save(const std::string& token, const json& client) {
    std::string id = client.value("id", "");
    auto r = id.empty() ? t.s.call("POST", "/api/clients", token, client)
                        : t.s.call("PUT", "/api/clients/" + id, token, client);
    return body(r)["client"];
  }
  TgServer t;
  std::string ira, iraToken;
};

TEST(tgNotify, HandOverGoesToTheNewOwnerOnce) {
  Team team;
  // The owner is a name, not an id, and "ира" in small letters still finds the account "Ира".
  json c = team.save(
      team.t.head,
      {{"name", "Анна"}, {"phone", "+998 90"}, {"wish", "Дубай & море"}, {"owner", "ира"}});
  // The notice is HTML, so "&" in the wish must arrive as "&amp;". The last line names who saved.
  EXPECT_EQ(team.t.nthText(kIra, 2),
            "📥 <b>Вам передали клиента</b>\n👤 <b>Анна</b> +998 90\n💬 Дубай &amp; море\n"
            "Передал(а): Шеф");
  EXPECT_TRUE(team.t.api.calls("sendMessage").back().fields.contains("reply_markup"));
  c["notes"] = "другое поле";
  team.save(team.t.head, c);
  c["owner"] = "Ира";
  team.save(team.iraToken, c);  // to oneself
  team.t.ask(kIra, "/kpi");     // a later message proves nothing else arrived in between
  auto texts = test::textsTo(team.t.api.calls("sendMessage"), kIra);
  // Greeting, hand-over and the /kpi answer. An extra notice from the two later saves would come
  // before the answer and push it out of third place.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[2].starts_with("🏆"));
}

TEST(tgNotify, SaleGoesToOtherHeadsWithDocuments) {
  Team team;
  // The "j" ends the escape \xE0 because it is not a hex digit; a text starting with a to f there
  // would be read as part of the number.
  std::string photo = team.upload("\xFF\xD8\xFF\xE0jpeg-bytes", "скан.jpg");
  std::string pdf = team.upload("%PDF-1.4 passport", "паспорт.pdf");
  ASSERT_FALSE(photo.empty());
  ASSERT_FALSE(pdf.empty());
  json c = team.save(team.t.head, {{"name", "Анна"},
                                   {"tour", "Дубай"},
                                   {"status", "bought"},
                                   {"price", "1 500"},
                                   {"shots", {{{"id", photo}}}},
                                   {"docs", {{{"id", pdf}, {"name", "паспорт.pdf"}}}}});
  std::string sale = team.t.nthText(kDeputy, 2);
  EXPECT_TRUE(
      sale.starts_with("✈️ <b>НОВАЯ ПРОДАЖА!</b> "
                       "🎉\n━━━━━━━━━━━━━━━━\n👤 "
                       "Агент: "
                       "<b>Шеф</b>\n"))
      << sale;
  // With one sale of a plan of 10, 9 are left and one of the ten squares is green. The 2 documents
  // are one shot plus one doc.
  EXPECT_TRUE(sale.ends_with(
      "🎯 KPI: <b>1 из 10</b> · осталось <b>9</b>\n🟩⬜⬜⬜⬜⬜⬜⬜⬜⬜\n\n"
      "📎 Документы клиента: <b>2</b> — ниже ⬇️"))
      << sale;
  // Files are calls of their own and may still be under way when the text is there. The size is
  // asserted before [0] is read, in case the wait ran out.
  auto photos = team.t.api.waitCalls("sendPhoto", 1);
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].fields["chat_id"], std::to_string(kDeputy));
  EXPECT_EQ(photos[0].fields["caption"], "📎 <b>Анна</b> · Дубай\nПаспорта и скриншоты");
  EXPECT_EQ(photos[0].files.at(0).fileName, photo);
  auto docs = team.t.api.waitCalls("sendDocument", 1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_FALSE(docs[0].fields.contains("caption"));
  EXPECT_EQ(docs[0].files.at(0).fileName, "паспорт.pdf");
  EXPECT_EQ(docs[0].files.at(0).data, "%PDF-1.4 passport");

  // Saved again with one more scan: only that file, with the new-documents caption.
  std::string scan = team.upload("\xFF\xD8\xFF\xE0second", "скан2.jpg");
  // c is the stored record, so the first two files go along unchanged and must not be sent again.
  c["docs"].push_back({{"id", scan}, {"name", "скан2.jpg"}});
  team.save(team.t.head, c);
  auto more = team.t.api.waitCalls("sendPhoto", 2);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[1].fields["caption"], "📎 <b>Новые документы</b> · Анна\nДубай · агент: Шеф");
  // This image sits among the docs, yet it goes by sendPhoto and keeps its given name. The list a
  // file is in does not decide how it is sent.
  EXPECT_EQ(more[1].files.at(0).fileName, "скан2.jpg");
  team.t.ask(kDeputy, "/kpi");
  // The actor and the agent got no sale notices.
  EXPECT_EQ(test::textsTo(team.t.api.calls("sendMessage"), kDeputy).size(), 3u);
  EXPECT_EQ(test::textsTo(team.t.api.calls("sendMessage"), kHead).size(), 1u);
  EXPECT_EQ(test::textsTo(team.t.api.calls("sendMessage"), kIra).size(), 1u);
  EXPECT_EQ(team.t.api.calls("sendPhoto").size(), 2u);
}

TEST(tgNotify, VisaAndFeedbackNotices) {
  Team team;
  // The agent saves, so neither head is the actor and both are told. One save gives two notices,
  // first that the visa is agreed, then its stage, and the loop relies on that order.
  json v = team.save(team.iraToken, {{"name", "Виктор"},
                                     {"phone", "+7 900"},
                                     {"kind", "visa"},
                                     {"tour", "Шенген"},
                                     {"status", "bought"},
                                     {"vstage", "approved"}});
  for (int64_t head : {kHead, kDeputy}) {
    EXPECT_EQ(team.t.nthText(head, 2),
              "🛂 <b>Виза согласована</b>\nИра: <b>Шенген</b>\nКлиент: Виктор +7 900");
    EXPECT_EQ(team.t.nthText(head, 3), "<b>✅ Виза ОДОБРЕНА</b>\nВиктор · Шенген (агент: Ира)");
  }
  v["vstage"] = "refused";
  v["fb"] = "no";  // feedback on a visa client tells nothing
  // If the feedback did tell the heads, it would take number 5 at the deputy and fail the check on
  // the tour client below.
  team.save(team.iraToken, v);
  // Both heads get it, and it has reached both before the next save's notice is counted: notices
  // of different saves may arrive in either order.
  for (int64_t head : {kHead, kDeputy}) {
    EXPECT_EQ(team.t.nthText(head, 4), "<b>❌ В визе ОТКАЗАНО</b>\nВиктор · Шенген (агент: Ира)");
  }

  json c = team.save(team.iraToken, {{"name", "Анна"}, {"tour", "Дубай"}, {"status", "lost"}});
  c["fb"] = "no";
  // Ten over the limit: 310 letters come out as 300 and "…".
  c["fbText"] = std::string(310, 'x');
  c = team.save(team.iraToken, c);  // the page goes on from what was stored
  // No owner was given, and the notice says «Без агента» although Ира saved the record.
  EXPECT_EQ(team.t.nthText(kDeputy, 5),
            "😞 <b>Анна</b> НЕДОВОЛЕН(А) поездкой\nТур: Дубай (агент: Без агента)\n«" +
                std::string(300, 'x') + "…»");
  c["fb"] = "yes";
  c["fbText"] = "Спасибо";
  team.save(team.iraToken, c);
  EXPECT_EQ(team.t.nthText(kDeputy, 6),
            "😊 <b>Анна</b> доволен(а) поездкой\nТур: Дубай (агент: Без агента)\n«Спасибо»");
}

TEST(tgNotify, TelegramTestMessage) {
  Team team;
  std::string path = "/api/users/" + team.ira + "/tgtest";
  auto ok = team.t.s.call("POST", path, team.t.head);
  EXPECT_EQ(body(ok), json({{"ok", true}}));
  EXPECT_EQ(team.t.nthText(kIra, 2),
            "🔔 <b>Проверка связи</b>\nЕсли вы видите это сообщение — уведомления CRM Kalmorin "
            "приходят ✅");
  struct Case {
    int code;
    std::string refusal, want;
  } cases[] = {
      {403, "Forbidden: bot was blocked by the user",
       "Ира остановил(а) или заблокировал(а) бота. Пусть откроет бота в Telegram и нажмёт «Старт» "
       "(или «Разблокировать»)."},
      {400, "Bad Request: chat not found",
       "Telegram-аккаунт Ира не найден. Отвяжите и привяжите Telegram заново."},
      {403, "Forbidden: user is deactivated",
       "Telegram-аккаунт Ира не найден. Отвяжите и привяжите Telegram заново."},
      {429, "Too Many Requests: retry after 5",
       "Telegram ответил: Too Many Requests: retry after 5"},
      // The code decides, not the words: a plain 400 is passed on as Telegram worded it.
      {400, "Bad Request: user blocked", "Telegram ответил: Bad Request: user blocked"},
  };
  // Some refusals become advice: a blocked bot under 403 asks for a new start, a chat not found or
  // a deactivated user asks for a new link. The others are passed on in Telegram's words. The
  // route answers 400 whichever of these codes Telegram gave, 403 and 429 included.
  for (const Case& c : cases) {
    team.t.api.refuse("sendMessage", c.refusal, 1, c.code);
    auto r = team.t.s.call("POST", path, team.t.head);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(body(r)["error"], c.want);
  }
  EXPECT_EQ(team.t.s.call("DELETE", "/api/users/" + team.ira + "/tg", team.t.head)->status, 204);
  // Unlinking also takes away the bot's command menu for this chat. The call may come after the
  // 204, so it is waited for.
  EXPECT_TRUE(team.t.api.waitFor("deleteMyCommands", [](const TgRecorded& c) {
    return c.fields["scope"]["chat_id"] == kIra;
  }));
  EXPECT_EQ(body(team.t.s.call("POST", path, team.t.head))["error"],
            "Ира ещё не привязал Telegram — нажмите «Привязать Telegram» и отправьте ему ссылку");
}

TEST(tgNotify, OutsideNoticeReachesHeads) {
  const std::string key = "0123456789abcdef-key";
  Team team({"KR_EXT_KEY=" + key});
  // The staff token is empty: the key in the header alone lets the notice in.
  auto r = team.t.s.call("POST", "/api/ext/notify", "", {{"text", "Оплата получена"}},
                         {{"X-KR-Key", key}});
  EXPECT_EQ(body(r), json({{"ok", true}, {"bot", true}}));
  EXPECT_EQ(team.t.nthText(kHead, 2), "Оплата получена");
  EXPECT_EQ(team.t.nthText(kDeputy, 2), "Оплата получена");
  EXPECT_EQ(body(team.t.s.call("POST", "/api/ext/notify", "", {{"text", "  "}},
                               {{"X-KR-Key", key}}))["error"],
            "Пустой текст");
  EXPECT_EQ(team.t.s.call("POST", "/api/ext/notify", "", {{"text", "x"}})->status, 403);
  team.t.ask(kIra, "/kpi");
  EXPECT_EQ(test::textsTo(team.t.api.calls("sendMessage"), kIra).size(), 2u);
}

TEST(tgNotify, CloudBotCanBeSetChangedAndSwitchedOff) {
  // TgServer does not fit here because it passes KR_TG_TOKEN, and a token from the environment
  // cannot be changed over the route, as the end of this test shows. The fake is declared first so
  // that it outlives the server.
  test::FakeBotApi api;
  test::CloudServer s({"KR_TG_API=" + api.url()});
  std::string head = s.headToken("Шеф", "1234");
  json state = body(s.call("GET", "/api/cloud/bot", head));
  EXPECT_EQ(state, json({{"cloud", true},
                         {"fixed", false},
                         {"hasToken", false},
                         {"bot", ""},
                         {"botErr", ""},
                         {"app", ""}}));
  EXPECT_EQ(body(s.call("PUT", "/api/cloud/bot", head, {{"token", "12345:short"}}))["error"],
            "Это не похоже на токен бота. Он выглядит так: 1234567890:ABC…");
  // The space and the line break around the token are cut off: the file below holds the bare
  // token.
  EXPECT_EQ(body(s.call("PUT", "/api/cloud/bot", head, {{"token", " " + test::kBotToken + "\n"}})),
            json({{"ok", true}}));
  std::string file = s.file("Лавента - telegram.json");
  EXPECT_EQ(test::readAll(file), R"({"token":")" + test::kBotToken + R"("})");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The file holds the bot's token, so only its owner may read or write it; 0777 masks off the
  // file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  api.waitCalls("getUpdates", 1);
  EXPECT_EQ(body(s.call("GET", "/api/cloud/bot", head))["bot"], "kalmorin_test_bot");

  // Another token replaces the running bot.
  const std::string second = "987654321:BBHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw2";
  s.call("PUT", "/api/cloud/bot", head, {{"token", second}});
  EXPECT_TRUE(api.waitFor("getMe", [&](const TgRecorded& c) { return c.token == second; }));

  EXPECT_EQ(body(s.call("PUT", "/api/cloud/bot", head, {{"token", ""}})), json({{"ok", true}}));
  EXPECT_EQ(test::readAll(file), R"({"token":""})");
  json off = body(s.call("GET", "/api/cloud/bot", head));
  // The old bot may be named for a little while after the switch-off, so the state is asked for up
  // to 50 times more.
  for (int i = 0; i < 50 && off["bot"] != ""; i++)
    off = body(s.call("GET", "/api/cloud/bot", head));
  EXPECT_EQ(off["bot"], "");
  EXPECT_EQ(off["hasToken"], false);
  json log = body(s.call("GET", "/api/log", head))["items"];
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0]["n"], "Telegram-бот");
  EXPECT_EQ(log[0]["d"], "Бот отключён");
  EXPECT_EQ(log[1]["d"], "Бот подключён");

  // The server reads the file at start.
  s.call("PUT", "/api/cloud/bot", head, {{"token", second}});
  s.kill();
  // Without this the getMe from before the restart would satisfy the wait below.
  api.clearCalls();
  s.start();
  EXPECT_TRUE(api.waitFor("getMe", [&](const TgRecorded& c) { return c.token == second; }));

  // With the token in the environment the head cannot change the bot, not even switch it off.
  test::CloudServer fixed({"KR_TG_API=" + api.url(), "KR_TG_TOKEN=" + test::kBotToken});
  std::string h = fixed.headToken("Шеф", "1234");
  EXPECT_EQ(body(fixed.call("PUT", "/api/cloud/bot", h, {{"token", ""}}))["error"],
            "Бот настраивается на сервере");
}

// The scheduler's clock is set through KR_BOT_CLOCK; its first tick comes 30 s after the bot
// connects.
TEST(tgScheduler, MorningDigestAfterNine) {
  // The clock starts 15 s before nine, so the first tick falls at about 09:00:15.
  Team team({"KR_BOT_CLOCK=2025-03-05 08:59:45"});
  team.save(team.iraToken,
            {{"name", "Анна"}, {"phone", "1"}, {"status", "new"}, {"remind", "2025-03-05"}});
  // The default wait of 20 s would end before the tick at 30 s.
  std::string digest = team.t.nthText(kIra, 2, 60);
  EXPECT_TRUE(digest.starts_with(
      "☀️ <b>Доброе утро, Ира!</b>\n\n🔔 <b>Перезвонить "
      "сегодня: "
      "1</b>\n• "
      "<b>Анна</b> 1\n"))
      << digest;
  // Copied before the loop: a range taken straight from a member of the returned temporary could
  // refer to a destroyed object.
  json users = team.t.staffFile()["users"];
  for (const json& u : users) EXPECT_EQ(u["lastDigest"], "2025-03-05") << u.dump();
  std::string headDigest = team.t.nthText(kHead, 2, 1);
  EXPECT_TRUE(headDigest.starts_with(
      "☀️ <b>Доброе утро, Шеф!</b>\n\n🔔 <b>Перезвонить "
      "сегодня: "
      "1</b>"))
      << headDigest;
  // A head's digest ends with the team's results; Ира has a line there and the two heads have
  // none.
  EXPECT_TRUE(headDigest.ends_with(
      "\n🏆 <b>KPI команды за месяц</b> (план 10)\nВсего продано: <b>0</b>\n\n⏳ Ира — 0 из 10\n"));
  EXPECT_EQ(team.t.textCount(kDeputy), 2u);  // the deputy head gets it too: heads see every client
  EXPECT_TRUE(team.t.api.calls("sendDocument").empty());
}

TEST(tgScheduler, EveningBackupForHeads) {
  Team team({"KR_BOT_CLOCK=2025-03-05 20:59:45"});
  team.save(team.iraToken, {{"name", "Анна"}});
  auto docs = team.t.api.waitCalls("sendDocument", 2, 60);
  ASSERT_EQ(docs.size(), 2u);
  // The order between the two heads is not relied on, and two copies to one head would leave a
  // single entry and fail below.
  std::set<std::string> chats;
  for (const auto& d : docs) {
    chats.insert(d.fields["chat_id"]);
    EXPECT_EQ(d.fields["caption"],
              "💾 Резервная копия CRM Kalmorin за 05.03.2025: 1 клиент.\nВосстановить: Настройки → "
              "Загрузить копию.");
    EXPECT_EQ(d.files.at(0).fileName, "Kalmorin-копия-2025-03-05.json");
  }
  EXPECT_EQ(chats, (std::set<std::string>{std::to_string(kHead), std::to_string(kDeputy)}));
  EXPECT_EQ(team.t.textCount(kIra), 1u);  // no digest after 21:00
}

}  // namespace
}  // namespace kr

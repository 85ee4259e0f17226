// Client subscriptions through the real executable against the fake Bot API: shared numbers,
// personal links, client messages to staff, unsubscribing and the want button.
#include <gtest/gtest.h>

#include "tests/tg_subs.h"

namespace kr {
namespace {

using test::body;
using test::json;
using test::kToday;
using test::subscriber;
using test::SubsServer;
using test::thanks;

constexpr int64_t kHead = 900, kIra = 902;

TEST(tgSubs, SharedNumberMakesANewSubscriberALead) {
  SubsServer s;
  // Someone else's contact card and a number too short to be one change nothing.
  EXPECT_EQ(s.contact(3001, "+998901234567", "Анна", "", 777),
            "Пожалуйста, отправьте <b>свой</b> номер — кнопкой «📱 Поделиться номером».");
  EXPECT_EQ(s.lastTo(3001)["reply_markup"], test::shareKeyboard());
  EXPECT_EQ(s.contact(3001, "12-34-56", "Анна"),
            "Не получилось прочитать номер. Попробуйте ещё раз.");
  EXPECT_EQ(s.lastTo(3001)["reply_markup"], test::shareKeyboard());
  // Neither refusal wrote anything, and starting the server does not create the clients file by
  // itself.
  EXPECT_FALSE(test::exists(s.t.s.file("Лавента - данные.json")));
  EXPECT_TRUE(s.botLog().empty());

  // The contact has no first name, so the thanks has none and the record gets a default name. The
  // phone is stored as "+" and its digits.
  EXPECT_EQ(s.contact(3001, "+998 (90) 123-45-67", "", "", 3001, "anna_tg"), thanks(""));
  EXPECT_EQ(s.lastTo(3001)["reply_markup"], test::keyboardRemoval());
  json list = s.clients();
  ASSERT_EQ(list.size(), 1u);
  json c = list[0];
  EXPECT_EQ(c["id"].get<std::string>().size(), 12u);
  EXPECT_EQ(c["name"], "Подписчик Telegram");
  EXPECT_EQ(c["phone"], "+998901234567");
  EXPECT_EQ(c["source"], "Telegram");
  EXPECT_EQ(c["status"], "new");
  EXPECT_EQ(c["leadNew"], true);
  EXPECT_EQ(c["leadId"], "tg3001");
  EXPECT_EQ(c["wish"], "Подписался на горящие туры в Telegram");
  EXPECT_EQ(c["createdBy"], "Telegram");
  // Both dates come from the bot's clock, not from the real day.
  EXPECT_EQ(c["called"], kToday);
  EXPECT_EQ(c["remind"], kToday);
  EXPECT_EQ(c["tg"], "anna_tg");
  EXPECT_EQ(c["tgChat"], 3001);
  EXPECT_EQ(c["tgSub"], "yes");
  EXPECT_TRUE(c["tgSubAt"].is_number() && c["created"].is_number() && c["updated"].is_number());
  // A record without a kind counts as a tour client: the journal entries below have "tour" for it.
  EXPECT_FALSE(c.contains("kind"));

  auto log = s.botLog();
  // One contact gives two entries, the new lead first and then the subscription.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["a"], "create");
  EXPECT_EQ(log[0]["d"], "Новая заявка: подписался в Telegram");
  EXPECT_EQ(log[1]["a"], "update");
  EXPECT_EQ(log[1]["d"], "Подписался на рассылку в Telegram");
  for (const json& e : log) {
    EXPECT_EQ(e["k"], "tour");
    EXPECT_EQ(e["id"], c["id"]);
    EXPECT_EQ(e["n"], "Подписчик Telegram");
  }

  json info = body(s.t.s.call("GET", "/api/tg/info", s.t.head));
  EXPECT_EQ(info, json({{"bot", "kalmorin_test_bot"},
                        {"subs", 1},
                        {"subLink", "https://t.me/kalmorin_test_bot?start=sub"}}));
}

TEST(tgSubs, NumbersMatchByTheirLastNineDigits) {
  SubsServer s;
  // The stored phones differ in form on purpose: without a country code, with +7, and with seven
  // digits only.
  s.seed(json::array({{{"id", "a1"}, {"name", "Анна Петровна"}, {"phone", "90 123 45 67"}},
                      {{"id", "b1"}, {"name", "Борис"}, {"phone", "+7 991 112-23-34"}},
                      {{"id", "c1"}, {"name", "Вера"}, {"phone", "1234567"}}}));
  struct Case {
    int64_t chat;
    std::string phone, first, last;
    std::string thanksWord, clientId;  // "" for a new client
  } cases[] = {
      {3101, "+998 (90) 123-45-67", "", "", "Анна", "a1"},  // stored without a code
      {3102, "998911122334", "Боря", "Б.", "Боря", "b1"},   // another country code
      {3103, "+1234567", "", "", "Вера", "c1"},             // 7 digits match 7
      {3104, "12345678", "Гость", "", "Гость", ""},         // 8 digits do not
  };
  // 998901234567 and the stored 901234567 share their last nine digits, and so do 998911122334 and
  // 79911122334, both ending in 911122334. The eight digits 12345678 do not match the stored
  // 1234567, so that contact becomes a new client. The thanks uses the name sent with the contact,
  // «Боря», and falls back to the stored one, «Анна», when none was sent.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.phone);
    EXPECT_EQ(s.contact(k.chat, k.phone, k.first, k.last), thanks(k.thanksWord));
  }
  json list = s.clients();
  ASSERT_EQ(list.size(), 4u);
  // Found by chat, because the id of the new client is not known beforehand.
  for (const Case& k : cases) {
    json c = nullptr;
    for (const json& e : list) {
      if (e.value("tgChat", int64_t{0}) == k.chat) c = e;
    }
    ASSERT_FALSE(c.is_null()) << k.phone;
    if (!k.clientId.empty()) EXPECT_EQ(c["id"], k.clientId);
  }
  // An existing client keeps its name and phone.
  EXPECT_EQ(s.client("b1")["name"], "Борис");
  EXPECT_EQ(s.client("b1")["phone"], "+7 991 112-23-34");
  EXPECT_EQ(list[3]["name"], "Гость");
  EXPECT_EQ(list[3]["phone"], "+12345678");
}

TEST(tgSubs, PersonalLinkSubscribesOnce) {
  SubsServer s;
  s.t.addUser("Ира");
  std::string iraToken = s.t.s.login("Ира", "1234");
  // The code comes from the link route below, so one sent along with the client is dropped.
  json c = body(s.t.s.call("POST", "/api/clients", iraToken,
                           {{"name", "Кира Ли"}, {"tgCode", "forged0000"}}))["client"];
  std::string id = c["id"];
  EXPECT_FALSE(c.contains("tgCode"));

  EXPECT_EQ(s.t.s.call("POST", "/api/clients/nosuch/tglink", iraToken)->status, 404);
  auto r = s.t.s.call("POST", "/api/clients/" + id + "/tglink", iraToken);
  ASSERT_EQ(r->status, 200) << r->body;
  json reply = body(r);
  std::string code = reply["client"].value("tgCode", "");
  EXPECT_EQ(code.size(), 10u);
  EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(reply["link"], "https://t.me/kalmorin_test_bot?start=c_" + code);
  // Making the code changes the client, and the reply carries the revision after that change, the
  // same as /api/rev gives.
  EXPECT_EQ(reply["rev"], body(s.t.s.call("GET", "/api/rev", iraToken))["rev"]);
  EXPECT_EQ(s.client(id)["tgCode"], code);
  // The code is given once and kept.
  EXPECT_EQ(body(s.t.s.call("POST", "/api/clients/" + id + "/tglink", s.t.head))["link"],
            reply["link"]);

  // The code alone finds the client, which has no phone. This is the first text to the chat, hence
  // number 1.
  s.t.api.pushText(3201, "/start c_" + code, "kira_li");
  EXPECT_EQ(s.t.nthText(3201, 1), thanks("Кира"));
  EXPECT_EQ(s.lastTo(3201)["reply_markup"], test::keyboardRemoval());
  json linked = s.client(id);
  EXPECT_EQ(linked["tgChat"], 3201);
  EXPECT_EQ(linked["tgSub"], "yes");
  EXPECT_EQ(linked["tg"], "kira_li");
  // An update only, with no "create" entry as for a new shared number, since the client existed.
  ASSERT_EQ(s.botLog().size(), 1u);
  EXPECT_EQ(s.botLog()[0]["d"], "Подписался на рассылку в Telegram");

  // Opened again by the subscriber: thanks, nothing written.
  EXPECT_EQ(s.t.ask(3201, "/start c_" + code), thanks("Кира"));
  EXPECT_EQ(s.client(id)["tgSubAt"], linked["tgSubAt"]);
  EXPECT_EQ(s.botLog().size(), 1u);

  // A well-formed code that no client has is treated like the plain link: the welcome, with the
  // button to share a number.
  for (const char* text : {"/start c_0123456789", "/start sub"}) {
    EXPECT_EQ(s.t.ask(3202, text), test::kWelcome) << text;
    EXPECT_EQ(s.lastTo(3202)["reply_markup"], test::shareKeyboard());
  }
  EXPECT_EQ(body(s.t.s.call("GET", "/api/tg/info", iraToken))["subs"], 1);
}

TEST(tgSubs, RoutesWithoutABot) {
  test::CloudServer s;
  std::string head = s.headToken("Шеф", "1234");
  // Without a bot there is no subLink key at all, rather than an empty one.
  EXPECT_EQ(body(s.call("GET", "/api/tg/info", head)), json({{"bot", ""}, {"subs", 0}}));
  json c = body(s.call("POST", "/api/clients", head, {{"name", "Кира"}}))["client"];
  auto r = s.call("POST", "/api/clients/" + c["id"].get<std::string>() + "/tglink", head);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r)["error"],
            "Telegram-бот не подключён. Руководитель подключает его в «Настройках»");
  // The text is empty too, but the missing bot is what gets reported.
  r = s.call("POST", "/api/broadcast", head, {{"text", ""}});
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r)["error"],
            "Telegram-бот не подключён. Подключите его в «Настройках» → Telegram");
  EXPECT_EQ(s.call("GET", "/api/tg/info")->status, 401);
}

// A subscribed client owned by the agent Ира, with heads and agent linked.
struct Linked {
  // Staff are linked before the client is made with Ира as owner, so she gets a hand-over notice
  // as well. Tests on this fixture therefore find staff texts by how they begin and not by number.
  // The contact's last nine digits, 945556677, match the stored phone, so no second client
  // appears.
  Linked() {
    s.t.link(s.t.headId(), kHead);
    s.t.link(s.t.addUser("Ира"), kIra);
    json c = body(s.t.s.call("POST", "/api/clients", s.t.head,
                             {{"name", "Лола Юсупова"},
                              {"phone", "+998 94 555-66-77"},
                              {"owner", "Ира"},
                              {"status", "bought"},
                              {"notes", "  старая заметка \n"}}))["client"];
    id = c["id"];
    EXPECT_EQ(s.contact(3301, "998945556677", "", "", 3301, "lola"), thanks("Лола"));
  }
  SubsServer s;
  std::string id;
};

TEST(tgSubs, MessagesReachTheResponsibleStaffAndStopUnsubscribes) {
  Linked l;
  SubsServer& s = l.s;
  std::string text;
  // "я" takes two bytes in UTF-8, so the text is 2000 letters but 4000 bytes. The bot's cut counts
  // letters: 1500 are kept, which is 1500 * 2 bytes in the expected text below.
  for (int i = 0; i < 2000; i++) text += "я";
  s.t.api.pushText(3301, text, "lola");
  EXPECT_EQ(s.t.nthText(3301, 2), "Спасибо! Передал ваше сообщение менеджеру — скоро ответим 🙌");
  const std::string staffText =
      "💬 <b>Сообщение от клиента</b> Лола Юсупова +998 94 555-66-77 · "
      "@lola\n\n«" +
      text.substr(0, 1500 * 2) + "…»\n\nОтветьте клиенту в Telegram.";
  EXPECT_EQ(s.textsWith(kIra, "💬"), std::vector<std::string>{staffText});
  EXPECT_EQ(s.textsWith(kHead, "💬"), std::vector<std::string>{staffText});
  // Sent without a button, the responsible agent first, then the heads.
  auto sent = s.t.api.calls("sendMessage");
  std::vector<int64_t> order;
  for (const auto& r : sent) {
    if (!r.fields.value("text", "").starts_with("💬")) continue;
    EXPECT_FALSE(r.fields.contains("reply_markup"));
    // dump() turns the number into text for stoll; a chat id sent as a string would keep its
    // quotes and make stoll throw.
    order.push_back(std::stoll(r.fields["chat_id"].dump()));
  }
  EXPECT_EQ(order, (std::vector<int64_t>{kIra, kHead}));

  EXPECT_EQ(s.t.ask(3301, "/start"), test::kWelcome);
  EXPECT_EQ(s.t.ask(3301, "ОтПиСаТьСя"), test::kUnsubscribed);
  EXPECT_EQ(s.lastTo(3301)["reply_markup"], test::keyboardRemoval());
  // The client stays in the list, with its subscription marked off.
  EXPECT_EQ(s.client(l.id)["tgSub"], "off");
  EXPECT_EQ(s.botLog().back()["d"], "Отписался от рассылки");
  EXPECT_EQ(s.botLog().back()["id"], l.id);
  // No longer subscribed: a message is answered with the welcome, not passed on.
  EXPECT_EQ(s.t.ask(3301, "привет"), test::kWelcome);
  EXPECT_EQ(s.textsWith(kIra, "💬").size(), 1u);
  // A chat without a client is told it is unsubscribed all the same.
  EXPECT_EQ(s.t.ask(3399, "/stop"), test::kUnsubscribed);
  EXPECT_EQ(s.clients().size(), 1u);
}

TEST(tgSubs, StopEndsEveryRecordSubscribedFromTheChat) {
  SubsServer s;
  // x1 is already subscribed from chat 3401. The number shared next matches x2, so both records
  // hold the same chat and one /stop must end both.
  s.seed(json::array({subscriber("x1", "Первая запись", 3401, {{"tgCode", "aaaaaaaaaa"}}),
                      {{"id", "x2"}, {"name", "Вторая запись"}, {"phone", "+998 90 000 11 22"}}}));
  EXPECT_EQ(s.contact(3401, "998900001122", ""), thanks("Вторая"));
  EXPECT_EQ(s.client("x2")["tgSub"], "yes");
  EXPECT_EQ(s.t.ask(3401, "/stop"), test::kUnsubscribed);
  EXPECT_EQ(s.client("x1")["tgSub"], "off");
  EXPECT_EQ(s.client("x2")["tgSub"], "off");
  auto log = s.botLog();
  // The two entries of the /stop stand at the end, in list order; x2's subscription was logged
  // before them.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2]["id"], "x1");
  EXPECT_EQ(log.back()["id"], "x2");
}

TEST(tgSubs, WantButtonNotesTheClientAndTellsStaff) {
  Linked l;
  SubsServer& s = l.s;
  // {имя} becomes the client's first name, and only the first line of the text goes into the
  // label.
  auto r = s.t.s.call("POST", "/api/broadcast", s.t.head,
                      {{"text",
                        "{имя}, горящий тур <Дубай> на 7 ночей и ещё много слов для обрезки\n"
                        "Подробности внутри"},
                       {"want", true}});
  ASSERT_EQ(r->status, 200) << r->body;
  std::string bc = body(r)["id"];
  s.waitDone(bc);
  // Cut to 60 characters, counted after the name is put in, from "Лола" to "об".
  const std::string label = "«Лола, горящий тур <Дубай> на 7 ночей и ещё много слов для об…»";

  // Each press is answered, told to the staff and noted, but the mailing counts the client once:
  // wants is 1 below.
  for (int press = 1; press <= 2; press++) {
    EXPECT_EQ(s.press(3301, "want:" + bc, "lola"), "Спасибо! Менеджер скоро свяжется с вами 🙌");
  }
  EXPECT_EQ(s.textsWith(3301, "🙌 ", 2),
            std::vector<std::string>(
                2, "🙌 Отлично! Менеджер Kalmorin свяжется с вами в ближайшее время."));
  // The label is escaped in the notice, as that is HTML; the notes and the journal keep "<Дубай>"
  // as it is.
  const std::string notice =
      "🔥 <b>Клиент хочет тур!</b>\nЛола Юсупова +998 94 555-66-77 · @lola\n"
      "Рассылка: «Лола, горящий тур &lt;Дубай&gt; на 7 ночей и ещё много слов для об…»\n\n"
      "Позвоните ему — в CRM стоит «перезвонить сегодня».";
  EXPECT_EQ(s.textsWith(kIra, "🔥", 2), std::vector<std::string>(2, notice));
  EXPECT_EQ(s.textsWith(kHead, "🔥", 2), std::vector<std::string>(2, notice));
  EXPECT_EQ(s.lastTo(kHead)["reply_markup"]["inline_keyboard"][0][0]["text"], "📋 Открыть CRM");

  json b = body(s.t.s.call("GET", "/api/broadcast/" + bc, s.t.head));
  EXPECT_EQ(b["wants"], 1);
  EXPECT_EQ(b["wantBy"], json::array({l.id}));
  json c = s.client(l.id);
  // The status of a buyer stays; the next test shows a lost client becoming new.
  EXPECT_EQ(c["status"], "bought");
  EXPECT_EQ(c["remind"], kToday);
  EXPECT_EQ(c["updatedBy"], "Telegram");
  std::string notes = c["notes"];
  std::string line = ": хочет тур из рассылки " + label;
  // The old note loses the spaces and the line break around it. The clock runs on from 10:30, so
  // the last digit of the minutes is left open.
  ASSERT_TRUE(notes.starts_with("старая заметка\n🔥 14.03.2025 10:3")) << notes;
  size_t first = notes.find(line), second = notes.rfind(line);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_EQ(s.botLog().back()["d"], "🔥 Нажал «Хочу этот тур» в рассылке " + label);

  // A mailing no longer in the list; a chat without a client; the stop button; other data.
  EXPECT_EQ(s.press(3301, "want:ffffffffff"), "Спасибо! Менеджер скоро свяжется с вами 🙌");
  // The mailing is unknown, so the plain word «рассылку» takes the label's place; the wish is
  // still noted and told to staff.
  EXPECT_TRUE(
      s.client(l.id)["notes"].get<std::string>().ends_with(": хочет тур из рассылки рассылку"));
  EXPECT_NE(s.textsWith(kIra, "🔥", 3).back().find("\nРассылка: рассылку\n"), std::string::npos);
  EXPECT_EQ(s.press(3399, "want:" + bc), "Спасибо! Менеджер свяжется с вами");
  EXPECT_EQ(s.press(3301, "other"), "");
  EXPECT_EQ(s.press(3301, "stop"), "Вы отписались");
  EXPECT_EQ(s.lastTo(3301)["text"], test::kUnsubscribed);
  EXPECT_EQ(s.client(l.id)["tgSub"], "off");
}

TEST(tgSubs, WantButtonMakesALostClientNewAgain) {
  SubsServer s;
  s.seed(json::array({subscriber("w1", "Нодир", 3501, {{"status", "lost"}, {"notes", ""}})}));
  // No mailing has this id, yet the press changes the client all the same.
  EXPECT_EQ(s.press(3501, "want:0000000000"), "Спасибо! Менеджер скоро свяжется с вами 🙌");
  json c = s.client("w1");
  EXPECT_EQ(c["status"], "new");
  EXPECT_TRUE(c["notes"].get<std::string>().starts_with("🔥 14.03.2025 10:3")) << c["notes"];
  // With no earlier note, the new one must not begin with or leave a line break.
  EXPECT_EQ(c["notes"].get<std::string>().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kr

// Mailings through the real executable against the fake Bot API: the start checks, delivery
// with personal texts and buttons, blocked chats, the photo upload, the filter and the history.
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/tg_subs.h"

namespace kr {
namespace {

using test::body;
using test::json;
using test::subscriber;
using test::SubsServer;
using test::TgRecorded;

// ASCII letters, so n is the length both in bytes and in characters, and chars(1001) is exactly
// one over the limit for a photo's text.
std::string chars(size_t n) {
  return std::string(n, 'a');
}

// Posts a mailing as the head and returns the parsed reply: the mailing's record on success, or an
// object with "error". A status other than `want` marks the test failed but lets it go on.
json start(SubsServer& s, const json& req, int want = 200) {
  auto r = s.t.s.call("POST", "/api/broadcast", s.t.head, req);
  EXPECT_TRUE(r && r->status == want) << (r ? r->body : "no reply") << " for " << req.dump();
  return body(r);
}

TEST(tgBcast, StartChecksRunInOrder) {
  SubsServer s;
  s.seed(json::array({subscriber("s1", "Анна", 4001, {{"tags", "#дубай"}})}));
  const std::string photo = std::string(24, 'a') + ".jpg";
  // Many requests break several rules at once, and the expected error names the one checked first:
  // empty text, length, photo name, button address, then recipients. Text of 1001 letters with the
  // photo "bad" must report the length, not the photo. The case with 2001 leading blanks still has
  // 4001 letters after them, so trimming can't bring it under the limit.
  struct Case {
    json req;
    std::string error;
  } cases[] = {
      {json::object(), "Напишите текст сообщения"},
      {{{"text", " \n "}, {"photo", "bad"}}, "Напишите текст сообщения"},
      {{{"text", chars(1001)}, {"photo", "bad"}},
       "С фото текст должен быть не длиннее 1000 символов (ограничение Telegram)"},
      {{{"text", chars(4001)}, {"photo", photo}},
       "С фото текст должен быть не длиннее 1000 символов (ограничение Telegram)"},
      {{{"text", std::string(4001 / 2 + 1, ' ') + chars(4001)}},
       "Текст слишком длинный — не больше 4000 символов"},
      {{{"text", chars(4001)}, {"btnUrl", "ftp://x"}},
       "Текст слишком длинный — не больше 4000 символов"},
      {{{"text", "Привет"}, {"photo", std::string(24, 'A') + ".jpg"}}, "Неверное фото"},
      {{{"text", "Привет"}, {"photo", std::string(24, 'a') + ".exe"}}, "Неверное фото"},
      {{{"text", "Привет"}, {"photo", "bad"}, {"btnUrl", "example.test"}}, "Неверное фото"},
      {{{"text", "Привет"}, {"btnUrl", "example.test/tour"}},
       "Ссылка для кнопки должна начинаться с https://"},
      {{{"text", "Привет"}, {"btnUrl", "ftp://example.test"}, {"tags", {"#нет"}}},
       "Ссылка для кнопки должна начинаться с https://"},
      {{{"text", "Привет"}, {"tags", {"#нет"}}}, "Нет подписанных клиентов с такими хештегами"},
      {{{"text", "Привет"}, {"tags", {"дубай"}}}, "Нет подписанных клиентов с такими хештегами"},
  };
  // The request is cut to 80 bytes in the failure message, since some texts run to thousands of
  // letters.
  for (const Case& k : cases) {
    EXPECT_EQ(start(s, k.req, 400)["error"], k.error) << k.req.dump().substr(0, 80);
  }
  // 4000 Cyrillic letters are 8000 bytes but within the limit; a plain web address is accepted.
  std::string cyr;
  for (int i = 0; i < 4000; i++) cyr += "ж";
  // Blanks around the button address are cut, and #ДУБАЙ finds the client tagged #дубай, which
  // makes the total 1.
  json b = start(s, {{"text", cyr}, {"btnUrl", " http://example.test "}, {"tags", {"#ДУБАЙ"}}});
  EXPECT_EQ(b["btnUrl"], "http://example.test");
  EXPECT_EQ(b["total"], 1);
  s.waitDone(b["id"]);

  s.t.addUser("Ира");
  // The text is valid and no filter is set, so the caller's role is the only ground for this
  // refusal.
  auto r = s.t.s.call("POST", "/api/broadcast", s.t.s.login("Ира", "1234"), {{"text", "x"}});
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(body(r)["error"], "Доступно только руководителю");
}

TEST(tgBcast, SecondMailingWaitsForTheFirst) {
  SubsServer s;
  json list = json::array();
  // Thirty recipients are more than the 20 after which the file is rewritten, which leaves a
  // stretch where the running count is ahead of the stored one.
  for (int i = 0; i < 30; i++) {
    list.push_back(subscriber("c" + std::to_string(i), "Клиент", 5000 + i));
  }
  s.seed(list);
  json first = start(s, {{"text", "Первая"}});
  EXPECT_EQ(first["done"], false);
  EXPECT_EQ(start(s, {{"text", "Вторая"}}, 409)["error"],
            "Предыдущая рассылка ещё отправляется — подождите");
  // The file follows a running mailing every 20 recipients.
  json now;
  // Waits until the running count passes 20. Testing "done" as well ends the loop even if the
  // mailing finishes between two polls.
  do {
    now = body(s.t.s.call("GET", "/api/broadcast/" + first["id"].get<std::string>(), s.t.head));
  } while (now["sent"].get<int>() <= 20 && !now["done"].get<bool>());
  json stored = json::parse(test::readAll(s.t.s.file("Лавента - рассылки.json")))[0];
  if (!stored["done"].get<bool>()) EXPECT_EQ(stored["sent"], 20);  // unless it ended meanwhile
  json done = s.waitDone(first["id"]);
  EXPECT_EQ(done["sent"], 30);
  // The same request that got 409 is accepted once the first mailing is done; start() expects 200
  // here.
  start(s, {{"text", "Вторая"}});
}

TEST(tgBcast, PersonalTextsButtonsAndBlockedChats) {
  SubsServer s;
  // The first five are subscribed chats and make up the total of 5. The last two have only a
  // Telegram name, and a7 has also unsubscribed. The double blank in a1 and the empty name of a2
  // try the edges of the {имя} substitution.
  s.seed(json::array({subscriber("a1", "Анна  Ким", 4001),
                      subscriber("a2", "", 4002),
                      subscriber("a3", "Борис", 4003, {{"tg", "boris"}}),
                      subscriber("a4", "Вера", 4004),
                      subscriber("a5", "Глеб", 4005),
                      {{"id", "a6"}, {"name", "Дина"}, {"tg", "dina"}},
                      {{"id", "a7"}, {"name", "Ева"}, {"tg", "eva"}, {"tgSub", "off"}}}));
  s.t.api.refuseChat(4003, "Forbidden: bot was blocked by the user");
  // This refusal and the next share status 400, so only the description tells a vanished chat,
  // counted as blocked, from a message that failed.
  s.t.api.refuseChat(4004, "Bad Request: chat not found", 400);
  s.t.api.refuseChat(4005, "Bad Request: message is too long", 400);

  json b = start(s, {{"text", "  {имя}, <b>скидка</b> & «горящий» тур!\nВторая строка {имя}  "},
                     {"want", true},
                     {"btnUrl", "https://kalmorin.example/tour"}});
  std::string id = b["id"];
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(b["by"], "Шеф");
  EXPECT_EQ(b["total"], 5);
  // The record keeps the template: outer blanks are cut, but {имя} and the markup characters stay
  // as typed. Names and escaping are applied to each outgoing message.
  EXPECT_EQ(b["text"], "{имя}, <b>скидка</b> & «горящий» тур!\nВторая строка {имя}");
  json done = s.waitDone(id);
  // The three counts add up to the total: 4001 and 4002 were sent, 4003 and 4004 blocked, 4005
  // failed.
  EXPECT_EQ(done["sent"], 2);
  EXPECT_EQ(done["blocked"], 2);
  EXPECT_EQ(done["failed"], 1);
  EXPECT_EQ(done["err"], "Bad Request: message is too long");

  // The want button carries the mailing's id in its callback data, so a press can be traced to
  // this mailing. The address button shows a standard label because the request gave no btnText.
  json rows = json::parse(R"([[{"text":"🔥 Хочу этот тур","callback_data":"want:)" + id +
                          R"("}],[{"text":"Подробнее","url":"https://kalmorin.example/tour"}]])");
  auto sent = s.t.api.calls("sendMessage");
  std::vector<std::string> chats;
  // Refused calls are recorded too, so all five chats appear here, in the order of the client
  // list, although only two messages were delivered.
  for (const TgRecorded& r : sent) {
    chats.push_back(r.fields["chat_id"]);
    EXPECT_EQ(r.fields["parse_mode"], "HTML");
    EXPECT_EQ(r.fields["disable_web_page_preview"], false);
    EXPECT_EQ(r.fields["reply_markup"]["inline_keyboard"], rows);
  }
  EXPECT_EQ(chats, (std::vector<std::string>{"4001", "4002", "4003", "4004", "4005"}));
  // Only the first word of the name is used, so "Анна  Ким" becomes "Анна". The text is escaped
  // because it is sent as HTML; without that, typed tags would act as markup. An empty name leaves
  // nothing in place of {имя}.
  EXPECT_EQ(test::textsTo(sent, 4001)[0],
            "Анна, &lt;b&gt;скидка&lt;/b&gt; &amp; «горящий» тур!\nВторая строка Анна");
  EXPECT_EQ(test::textsTo(sent, 4002)[0],
            ", &lt;b&gt;скидка&lt;/b&gt; &amp; «горящий» тур!\nВторая строка ");

  // Blocked and deleted chats are no longer subscribed; the other failure stays subscribed.
  EXPECT_EQ(s.client("a3")["tgSub"], "blocked");
  EXPECT_EQ(s.client("a4")["tgSub"], "blocked");
  EXPECT_EQ(s.client("a5")["tgSub"], "yes");
  // The three still reachable are a1, a2 and a5. The manual list holds a3, now blocked but with a
  // Telegram name, and a6, who never subscribed; a7, who unsubscribed, is left out despite having
  // a Telegram name.
  json preview = body(s.t.s.call("POST", "/api/broadcast/preview", s.t.head, json::object()));
  EXPECT_EQ(preview, json::parse(R"({"bot":3,"none":2,"botName":"kalmorin_test_bot",
      "manual":[{"id":"a3","name":"Борис","tg":"boris"},{"id":"a6","name":"Дина","tg":"dina"}]})"));

  // The file is written once more after the mailing is marked done.
  std::string file;
  json stored = json::object();
  // Polls for up to 5 seconds, 100 times 50 ms. The empty object has no "done", so the file is
  // read at least once.
  for (int i = 0; i < 100 && !stored.value("done", false); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    file = test::readAll(s.t.s.file("Лавента - рассылки.json"));
    stored = json::parse(file)[0];
  }
  // Compared as raw text because parsing would hide what is checked here: one blank of indent per
  // level, and "id" and "at" as the first fields.
  EXPECT_TRUE(file.starts_with("[\n {\n  \"id\": \"" + id + "\",\n  \"at\": ")) << file;
  EXPECT_EQ(stored, done);
  // Fields that were not set are left out of the record rather than stored empty.
  EXPECT_FALSE(stored.contains("photo") || stored.contains("btnText") || stored.contains("wantBy"));

  // The journal quotes the message only up to its line break, with {имя} unreplaced.
  std::string log = test::readAll(s.t.s.file("Лавента - журнал.jsonl"));
  EXPECT_NE(log.find(R"("u":"Шеф","a":"update","k":"bc","n":"Рассылка","d":"Рассылка в Telegram )"
                     R"((все подписчики): 5 получателей — «{имя}, <b>скидка</b> & «горящий» )"
                     R"(тур!»")"),
            std::string::npos)
      << log;
}

TEST(tgBcast, PhotoIsUploadedUntilTelegramKeepsIt) {
  SubsServer s;
  s.seed(json::array({subscriber("p1", "Анна", 4101), subscriber("p2", "Борис", 4102),
                      subscriber("p3", "Вера", 4103)}));
  // The content starts with the JPEG signature FF D8 FF. The letter j is not a hex digit, so the
  // \xE0 escape ends before it.
  auto up = s.t.s.client->Post("/api/files", {{"X-Token", s.t.head}, {"X-Name", "тур.jpg"}},
                               "\xFF\xD8\xFF\xE0jpeg-bytes", "application/octet-stream");
  std::string photo = body(up).value("id", "");
  ASSERT_FALSE(photo.empty());
  // Only the first sendPhoto is refused: Анна's fails, and the two after it go through, giving 2
  // sent and 1 failed.
  s.t.api.refuse("sendPhoto", "Bad Request: IMAGE_PROCESS_FAILED");

  json done = s.waitDone(start(s, {{"text", "Фото для {имя} & <друзей>"},
                                   {"photo", photo},
                                   {"btnText", " Забронировать "},
                                   {"btnUrl", "https://kalmorin.example"}})["id"]);
  EXPECT_EQ(done["sent"], 2);
  EXPECT_EQ(done["failed"], 1);
  EXPECT_EQ(done["err"], "Bad Request: IMAGE_PROCESS_FAILED");
  EXPECT_EQ(done["photo"], photo);
  EXPECT_EQ(done["btnText"], "Забронировать");

  auto calls = s.t.api.calls("sendPhoto");
  ASSERT_EQ(calls.size(), 3u);
  // The refused first call returned no file id, so the second has to upload the bytes again. Its
  // success supplies the id that the third call uses.
  for (int i : {0, 1}) {
    ASSERT_EQ(calls[i].files.size(), 1u);
    EXPECT_EQ(calls[i].files[0].field, "photo");
    EXPECT_EQ(calls[i].files[0].fileName, "photo.jpg");
    EXPECT_EQ(calls[i].files[0].data, "\xFF\xD8\xFF\xE0jpeg-bytes");
    // In a multipart request the keyboard travels as a string of JSON, so it is parsed before
    // comparing; this also makes key order irrelevant.
    EXPECT_EQ(json::parse(calls[i].fields["reply_markup"].get<std::string>()),
              json::parse(R"({"inline_keyboard":[[{"text":"Забронировать",
                              "url":"https://kalmorin.example"}]]})"));
  }
  EXPECT_EQ(calls[1].fields["chat_id"], "4102");
  EXPECT_EQ(calls[1].fields["caption"], "Фото для Борис &amp; &lt;друзей&gt;");
  EXPECT_EQ(calls[1].fields["parse_mode"], "HTML");
  // Telegram keeps the uploaded photo: the largest size's id stands in for the bytes.
  EXPECT_FALSE(calls[2].multipart);
  EXPECT_EQ(calls[2].fields["photo"], "large-1");
  EXPECT_EQ(calls[2].fields["chat_id"], "4103");
  EXPECT_EQ(calls[2].fields["caption"], "Фото для Вера &amp; &lt;друзей&gt;");
  // The text of a photo mailing goes out as the caption, with no separate message.
  EXPECT_TRUE(s.t.api.calls("sendMessage").empty());

  // A photo that is gone by the time of sending: the mailing goes out as text.
  s.t.s.call("DELETE", "/api/files/" + photo, s.t.head);
  // The deleted photo's id is still well formed, so the start check accepts it, and its absence
  // shows only when sending.
  done = s.waitDone(start(s, {{"text", "Без фото"}, {"photo", photo}})["id"]);
  EXPECT_EQ(done["sent"], 3);
  // Still the three calls of the first mailing; the second added none.
  EXPECT_EQ(s.t.api.calls("sendPhoto").size(), 3u);
  EXPECT_EQ(test::textsTo(s.t.api.calls("sendMessage"), 4101),
            std::vector<std::string>{"Без фото"});
}

TEST(tgBcast, FilterByTagsKindAndStatus) {
  SubsServer s;
  // The hashtag sits in a different field for each subscriber: tags, wish and notes. f1 and f4
  // have no kind or status, which shows what the filter assumes then, and f4 matches tags without
  // being subscribed.
  s.seed(json::array(
      {subscriber("f1", "Тур без статуса", 4201, {{"tags", "#Дубай #море"}}),
       subscriber("f2", "Виза", 4202,
                  {{"kind", "visa"}, {"status", "bought"}, {"wish", "в #дубай"}}),
       subscriber("f3", "Турция", 4203, {{"status", "lost"}, {"notes", "#Турция_2025"}}),
       {{"id", "f4"}, {"name", "Не подписан"}, {"tags", "#дубай"}}}));
  auto preview = [&](const json& filter) {
    return body(s.t.s.call("POST", "/api/broadcast/preview", s.t.head, filter));
  };
  // Each case gives the matching clients who are subscribed and those who are not. One matching
  // tag out of several is enough, while tags, kind and statuses must all hold. A client without a
  // status counts as "new" and one without a kind as "tour": new or lost tours give f1 and f3
  // subscribed, and f4 not.
  struct Case {
    json filter;
    int bot, none;
  } cases[] = {
      {json::object(), 3, 1},
      {{{"tags", {"#ДУБАЙ"}}}, 2, 1},
      {{{"tags", {"дубай"}}}, 0, 0},
      {{{"tags", {"#турция_2025", "#нет"}}}, 1, 0},
      {{{"statuses", {"new"}}}, 1, 1},
      {{{"statuses", {"new", "lost"}}, {"kind", "tour"}}, 2, 1},
      {{{"kind", "visa"}}, 1, 0},
      {{{"kind", "all"}, {"tags", {"#дубай"}}, {"statuses", {"bought"}}}, 1, 0},
  };
  for (const Case& k : cases) {
    json p = preview(k.filter);
    EXPECT_EQ(p["bot"], k.bot) << k.filter.dump();
    EXPECT_EQ(p["none"], k.none) << k.filter.dump();
  }
  // An unreadable body counts as no filter.
  auto r = s.t.s.client->Post("/api/broadcast/preview", {{"X-Token", s.t.head}}, "{not json",
                              "application/json");
  EXPECT_EQ(body(r)["bot"], 3);

  // #дубай matches f1 and f2 among the subscribers; f1 passes as "new" for lack of a status and f2
  // as "bought", so two messages go out.
  json b = start(s, {{"text", "Дубай"}, {"tags", {"#дубай"}}, {"statuses", {"new", "bought"}}});
  EXPECT_EQ(b["total"], 2);
  EXPECT_EQ(b["tags"], json::array({"#дубай"}));
  EXPECT_EQ(b["statuses"], json::array({"new", "bought"}));
  EXPECT_EQ(b["kind"], "");
  s.waitDone(b["id"]);
  auto sent = s.t.api.calls("sendMessage");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields["chat_id"], "4201");
  EXPECT_EQ(sent[1].fields["chat_id"], "4202");
  // With neither the want button nor an address, the keyboard field is absent altogether, not sent
  // as an empty one.
  EXPECT_FALSE(sent[0].fields.contains("reply_markup"));
}

TEST(tgBcast, HistoryKeepsTheLast200) {
  SubsServer s;
  json old = json::array();
  for (int i = 0; i < 200; i++) {
    // Room for "m", nine digits and the closing zero. The zero padding keeps all ids at ten
    // characters, the length of real ones.
    char id[11];
    std::snprintf(id, sizeof id, "m%09d", i);
    old.push_back({{"id", id},
                   {"at", 1000 + i},
                   {"by", "Шеф"},
                   {"tags", json::array()},
                   {"kind", ""},
                   {"statuses", json::array()},
                   {"text", "Старая"},
                   {"want", true},
                   {"total", 1},
                   {"sent", 0},
                   {"failed", 0},
                   {"blocked", 0},
                   {"wants", 0},
                   {"done", false}});
  }
  s.seed(json::array({subscriber("h1", "Анна", 4301)}), old);

  json list = body(s.t.s.call("GET", "/api/broadcasts", s.t.head));
  // The list is cut to the newest 30 and runs backwards, from number 199 down to 170.
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[0]["id"], "m000000199");
  EXPECT_EQ(list[29]["id"], "m000000170");
  for (const json& b : list) EXPECT_EQ(b["done"], true);  // cut off by the restart
  // Mailings beyond those 30 can still be fetched by id until they drop out of the history.
  json oldest = body(s.t.s.call("GET", "/api/broadcast/m000000000", s.t.head));
  EXPECT_EQ(oldest["done"], true);

  // The 201st mailing pushes out the oldest, m000000000, so the file stays at 200 records.
  json b = start(s, {{"text", "Новая"}});
  s.waitDone(b["id"]);
  auto r = s.t.s.call("GET", "/api/broadcast/m000000000", s.t.head);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(body(r)["error"], "Рассылка не найдена");
  json file = json::parse(test::readAll(s.t.s.file("Лавента - рассылки.json")));
  ASSERT_EQ(file.size(), 200u);
  // The file runs from oldest to newest, the opposite of the list reply, so the new mailing is
  // last here and first there.
  EXPECT_EQ(file[0]["id"], "m000000001");
  EXPECT_EQ(file[199]["id"], b["id"]);
  EXPECT_EQ(body(s.t.s.call("GET", "/api/broadcasts", s.t.head))[0]["id"], b["id"]);

  // The want button under the dropped mailing still notes the client, as "рассылку".
  s.press(4301, "want:m000000000");
  EXPECT_TRUE(
      s.client("h1")["notes"].get<std::string>().ends_with("хочет тур из рассылки рассылку"));
  // Under a kept one it is counted.
  s.press(4301, "want:m000000100");
  // The record lists the ids of the clients who pressed, not just how many there were.
  EXPECT_EQ(body(s.t.s.call("GET", "/api/broadcast/m000000100", s.t.head))["wantBy"],
            json::array({"h1"}));
}

}  // namespace
}  // namespace kr

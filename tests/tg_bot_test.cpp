// The bot through the real executable against the fake Bot API: connecting, linking staff,
// the staff commands, menus and the update loop.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/tg_server.h"

namespace kr {
namespace {

using test::body;
using test::json;
using test::TgServer;

// Finds a user in the parsed staff file by id and returns a copy, or null when no user has that
// id.
json staffUser(const json& file, const std::string& id) {
  for (const json& u : file["users"]) {
    if (u["id"] == id) return u;
  }
  return nullptr;
}

TEST(tgBot, ConnectsSetsDefaultCommandsAndMenu) {
  TgServer t;
  auto me = t.api.calls("getMe");
  ASSERT_FALSE(me.empty());
  EXPECT_EQ(me[0].token, test::kBotToken);
  // The commands are set after getMe, while the server is already running, so the test waits for
  // the call instead of reading what has arrived so far.
  auto commands = t.api.waitCalls("setMyCommands", 1);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].fields["commands"],
            json::parse(R"([{"command":"start","description":"Подписаться на горящие туры"},
                            {"command":"stop","description":"Отписаться от рассылки"}])"));
  // In the Bot API, commands without a scope are the default for every chat; linked staff get
  // their own through a chat scope.
  EXPECT_FALSE(commands[0].fields.contains("scope"));
  auto menu = t.api.waitCalls("setChatMenuButton", 1).at(0);
  EXPECT_EQ(menu.fields, json::parse(R"({"menu_button":{"type":"commands"}})"));
  // The first poll starts from offset 0 and asks Telegram to hold the request for up to 25 seconds
  // when there is nothing new.
  auto poll = t.api.calls("getUpdates").at(0).fields;
  EXPECT_EQ(poll["offset"], 0);
  EXPECT_EQ(poll["timeout"], 25);
  EXPECT_EQ(poll["allowed_updates"], json::parse(R"(["message","callback_query"])"));
  json state = body(t.s.call("GET", "/api/cloud/bot", t.head));
  EXPECT_EQ(state["bot"], "kalmorin_test_bot");
  EXPECT_EQ(state["botErr"], "");
  EXPECT_EQ(state["app"], "https://crm.example.test/m");
  EXPECT_EQ(state["fixed"], true);
  EXPECT_EQ(body(t.s.call("GET", "/api/status"))["bot"], "kalmorin_test_bot");
}

TEST(tgBot, LinkingWithFreshExpiredAndUnknownCodes) {
  TgServer t;
  // The angle brackets in the name check that it is escaped in the HTML greeting below.
  std::string ira = t.addUser("Ира <Ким>");
  std::string code = t.linkCode(ira);
  t.api.pushText(501, "/start " + code, "ira_k");
  EXPECT_EQ(t.nthText(501, 1),
            "✅ Готово, <b>Ира &lt;Ким&gt;</b>!\nВаш Telegram привязан к <b>CRM Kalmorin</b>.\n\n"
            "Каждое утро я буду присылать, кому перезвонить и кто вернулся из поездки.\n"
            "Чтобы найти клиента, просто напишите имя, телефон или #хештег.");
  auto greeting = test::textsTo(t.api.calls("sendMessage"), 501);
  auto sent = t.api.calls("sendMessage").back();
  EXPECT_EQ(sent.fields["reply_markup"]["inline_keyboard"][0][0]["web_app"]["url"],
            "https://crm.example.test/m");
  json file = t.staffFile();
  EXPECT_EQ(staffUser(file, ira)["tgId"], 501);
  EXPECT_EQ(staffUser(file, ira)["tgName"], "@ira_k");
  // A used code leaves the staff file, which makes each invitation good for one linking. The whole
  // "links" object may be gone as well, so it is looked for first.
  EXPECT_FALSE(file.contains("links") && file["links"].contains(code));
  // The chat's staff menu: the web-app button and the agent's three commands.
  EXPECT_TRUE(t.api.waitFor("setMyCommands", [](const test::TgRecorded& c) {
    // The default commands set on connecting have no scope, so its presence is tested before
    // reading into it.
    return c.fields.contains("scope") && c.fields["scope"]["chat_id"] == 501 &&
           c.fields["commands"].size() == 3 && c.fields["commands"][2]["command"] == "kpi";
  }));
  EXPECT_TRUE(t.api.waitFor("setChatMenuButton", [](const test::TgRecorded& c) {
    // value() supplies 0 for the default menu call, which carries no chat_id, so that call is
    // passed over.
    return c.fields.value("chat_id", 0) == 501 && c.fields["menu_button"]["type"] == "web_app" &&
           c.fields["menu_button"]["web_app"]["url"] == "https://crm.example.test/m";
  }));

  const std::string warning =
      "⚠️ Ссылка-приглашение устарела или уже "
      "использована. "
      "Попросите "
      "руководителя "
      "прислать "
      "новую.";
  // The same code again, and a code that was never issued.
  EXPECT_EQ(t.ask(502, "/start " + code), warning);
  // A chat that isn't linked to a staff member gets no button to open the CRM.
  EXPECT_FALSE(t.api.calls("sendMessage").back().fields.contains("reply_markup"));
  EXPECT_EQ(t.ask(502, "/start nosuchcode"), warning);

  // An expired code is refused and stays until the next link request purges it.
  std::string oleg = t.addUser("Олег");
  // The server is stopped before its staff file is edited and started after, so it reads the added
  // code from disk and can't write over it from memory.
  t.s.kill();
  json staff = t.staffFile();
  // "exp" is in seconds while nowMs() counts milliseconds, hence the division; the code ran out
  // ten seconds ago.
  staff["links"]["oldcode"] = {{"userId", oleg}, {"exp", nowMs() / 1000 - 10}};
  test::writeText(t.s.file("Лавента - сотрудники.json"), staff.dump(1));
  t.s.start();
  // Polls recorded before the restart are dropped, so the wait below can only be met by one that
  // came later.
  t.api.clearCalls();
  t.api.waitCalls("getUpdates", 1);
  EXPECT_EQ(t.ask(503, "/start oldcode"), warning);
  EXPECT_TRUE(t.staffFile()["links"].contains("oldcode"));
  EXPECT_FALSE(staffUser(t.staffFile(), oleg).contains("tgId"));
}

TEST(tgBot, RelinkingMovesTheChat) {
  TgServer t;
  std::string ira = t.addUser("Ира"), oleg = t.addUser("Олег");
  t.link(ira, 601);
  // Ira links again from another Telegram account: the old chat loses its staff menu.
  t.link(ira, 602);
  EXPECT_TRUE(t.api.waitFor("deleteMyCommands", [](const test::TgRecorded& c) {
    return c.fields["scope"] == json{{"type", "chat"}, {"chat_id", 601}};
  }));
  EXPECT_TRUE(t.api.waitFor("setChatMenuButton", [](const test::TgRecorded& c) {
    return c.fields.value("chat_id", 0) == 601 && c.fields["menu_button"]["type"] == "commands";
  }));
  // Oleg links the same Telegram account: Ira loses it.
  t.link(oleg, 602);
  json file = t.staffFile();
  // A Telegram account belongs to one staff member at a time: linking it to Oleg takes it from
  // Ira, who is left without any.
  EXPECT_FALSE(staffUser(file, ira).contains("tgId"));
  EXPECT_EQ(staffUser(file, oleg)["tgId"], 602);
  // Chat 602 now speaks as Oleg.
  EXPECT_TRUE(t.ask(602, "/start").starts_with("👋 Здравствуйте, <b>Олег</b>!"));
}

TEST(tgBot, StaffCommandsAndBackup) {
  TgServer t;
  std::string ira = t.addUser("Ира");
  t.link(ira, 701);
  // The head is linked as well because /backup works only for that role; the agent in chat 701
  // gets the unknown-command reply to it.
  t.link(t.headId(), 700);
  EXPECT_EQ(t.ask(701, "/start"),
            "👋 Здравствуйте, <b>Ира</b>!\n\nНажмите «Открыть CRM», чтобы работать с клиентами.\n"
            "/today — что сделать сегодня\n/kpi — мой KPI за месяц\nИли напишите имя, телефон "
            "или #хештег — найду клиента.");
  EXPECT_EQ(
      t.api.calls("sendMessage").back().fields["reply_markup"]["inline_keyboard"][0][0]["text"],
      "📋 Открыть CRM");
  const std::string unknown =
      "Не знаю такую команду. Есть /today и /kpi, или просто напишите имя клиента.";
  EXPECT_EQ(t.ask(701, "/backup"), unknown);
  // A command followed by extra words is not recognized either.
  EXPECT_EQ(t.ask(701, "/kpi now"), unknown);
  EXPECT_EQ(t.ask(701, "/kpi"),
            "🏆 <b>Мой KPI:</b> 0 из "
            "10\n▫️▫️▫️▫️▫️▫️▫️▫️▫️▫️\nДо "
            "бонуса "
            "осталось <b>10 туров</b>.");
  EXPECT_TRUE(
      t.ask(701, "/today")
          .starts_with("☀️ <b>Доброе утро, Ира!</b>\n\nНа сегодня "
                       "напоминаний "
                       "нет "
                       "👌\n"));
  EXPECT_EQ(t.ask(701, "Анна"), "🔍 Ничего не найдено по запросу «Анна».");

  // The line break in the notes and the nested "extras", with an empty object inside, give the
  // backup's indentation below something deeper than flat fields to get right.
  for (const char* name : {"Анна", "Борис", "Вера"}) {
    t.s.call("POST", "/api/clients", t.head,
             {{"name", name},
              {"phone", "+998 90 111-22-33"},
              {"notes", "строка 1\nстрока 2"},
              {"extras", json::array({{{"name", "виза"}, {"amount", "50"}}, json::object()})}});
  }
  // The search compares digits only: "+998 90 111-22-33" reduces to 998901112233, which contains
  // 901112. All three clients share that number.
  EXPECT_TRUE(
      t.ask(701, "901112").starts_with("🔍 Найдено: 3\n\n• <b>Анна</b> +998 90 111-22-33 — "));
  // Counted before the command is sent, so the wait is for exactly one document more.
  size_t docs = t.api.calls("sendDocument").size();
  t.api.pushText(700, "/backup");
  auto sent = t.api.waitCalls("sendDocument", docs + 1);
  ASSERT_EQ(sent.size(), docs + 1);
  const auto& doc = sent.back();
  EXPECT_EQ(doc.fields["chat_id"], "700");
  EXPECT_EQ(doc.fields["caption"], "💾 Резервная копия CRM Kalmorin: 3 клиента.");
  ASSERT_EQ(doc.files.size(), 1u);
  EXPECT_EQ(doc.files[0].fileName, "Kalmorin-копия-" + zoneDate(nowMs()) + ".json");
  json list = json::parse(doc.files[0].data);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["name"], "Борис");
  EXPECT_NE(doc.files[0].data.find("[\n {\n  \""), std::string::npos);  // one blank per level
  EXPECT_EQ(doc.files[0].data, list.dump(1));  // nested values indented the same way

  // Telegram's own description of the failure is passed on to the person who asked for the backup.
  t.api.refuse("sendDocument", "Request Entity Too Large");
  EXPECT_EQ(t.ask(700, "/backup"), "Не удалось отправить копию: Request Entity Too Large");
}

TEST(tgBot, GroupMessagesAreSkippedButConfirmed) {
  TgServer t;
  std::string ira = t.addUser("Ира");
  t.link(ira, 801);
  size_t sent = t.api.calls("sendMessage").size();
  // The sender is the linked agent and the text would be a valid search in a private chat, so only
  // the group can be the reason for silence.
  t.api.pushGroupText(-1001, 801, "Анна");
  t.api.pushText(801, "/kpi");
  // The first text to this chat was the greeting after linking, so the reply to /kpi is the
  // second.
  t.nthText(801, 2);
  // Both updates were confirmed: the next poll asks past the group message too.
  EXPECT_TRUE(t.api.waitFor("getUpdates",
                            [](const test::TgRecorded& c) { return c.fields["offset"] == 4; }));
  EXPECT_EQ(t.api.calls("sendMessage").size(), sent + 1);
}

TEST(tgBot, WrongTokenAndNoConnection) {
  {
    test::FakeBotApi api;
    api.refuse("getMe", "Unauthorized", -1, 401);
    test::CloudServer s({"KR_TG_API=" + api.url(), "KR_TG_TOKEN=" + test::kBotToken});
    std::string head = s.headToken("Шеф", "1234");
    api.waitCalls("getMe", 1);
    json state = body(s.call("GET", "/api/cloud/bot", head));
    EXPECT_EQ(state["botErr"], "Неверный токен бота");
    EXPECT_EQ(state["bot"], "");
  }
  // Nothing listens on this port, so connecting to it fails and stands for a server without
  // internet access.
  int closed = test::freePort();
  test::CloudServer s(
      {"KR_TG_API=http://127.0.0.1:" + std::to_string(closed), "KR_TG_TOKEN=" + test::kBotToken});
  std::string head = s.headToken("Шеф", "1234");
  json state = json::object();
  // Polls for up to 10 seconds, 100 times 100 ms, until the failed connection shows up in the
  // bot's state.
  for (int i = 0; i < 100 && state.value("botErr", "").empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state = body(s.call("GET", "/api/cloud/bot", head));
  }
  EXPECT_EQ(state["botErr"], "Нет связи с Telegram — проверьте интернет на сервере");
  std::string log = test::readAll(s.proc.err);
  EXPECT_NE(log.find("Telegram getMe: Нет связи с Telegram — проверьте интернет на сервере — "
                     "повтор через 30 с"),
            std::string::npos)
      << log;
  // Bot API addresses contain the token, so a logged request address would give it away; the error
  // line must name only the method.
  EXPECT_EQ(log.find(test::kBotToken), std::string::npos);
}

}  // namespace
}  // namespace kr

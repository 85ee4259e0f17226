// An agent computer (client edition) in front of a real cloud server on loopback: the proxy's
// forwarding, and the offline copy and queue when the server is stopped and started again on
// the same port and data folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/desktop_run.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::DesktopRun;
using json = nlohmann::json;

const char* kQueueFile = "Лавента - офлайн очередь.json";
const char* kNoLink =
    "Нет связи с главным компьютером — в офлайн-режиме это недоступно. Можно добавлять и менять "
    "клиентов, остальное — когда появится связь.";

// A cloud server with a head, and a client-edition desktop set up as its agent computer.
struct AgentSetup {
  CloudServer cloud;
  DesktopRun d{"kalmorin-crm"};
  std::string head;  // the head's session on the server, made directly

  AgentSetup() {
    head = cloud.headToken();
    d.start();
    std::string server = "127.0.0.1:" + std::to_string(cloud.port);
    auto r = d.post("/api/local/setup", {{"mode", "agent"}, {"server", server}});
    EXPECT_TRUE(r && r->status == 200);
  }

  // A call through the agent computer.
  httplib::Result call(const std::string& method, const std::string& path,
                       const std::string& token = "", const json& b = nullptr,
                       httplib::Headers headers = {}) {
    if (!token.empty()) headers.emplace("X-Token", token);
    std::string text = b.is_null() ? "" : b.dump();
    if (method == "GET") return d.client->Get(path, headers);
    if (method == "PUT") return d.client->Put(path, headers, text, "application/json");
    return d.client->Post(path, headers, text, "application/json");
  }

  // Signs in through the agent computer, which keeps the profile in its copy.
  std::string login() {
    auto r = call("POST", "/api/login", "", {{"name", "Руководитель"}, {"password", "1234"}});
    EXPECT_TRUE(r && r->status == 200);
    return r ? body(r).value("token", "") : "";
  }

  std::string addOnServer(const json& client) {
    auto r = cloud.call("POST", "/api/clients", head, client);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
    return body(r)["client"].value("id", "");
  }

  json offlineInfo(const std::string& query = "") {
    return body(d.get("/api/local/offline" + query));
  }
};

json clientById(const json& list, const std::string& id) {
  for (const json& c : list["clients"]) {
    if (c.value("id", "") == id) return c;
  }
  return nullptr;
}

std::vector<json> clientsNamed(const json& list, const std::string& name) {
  std::vector<json> out;
  for (const json& c : list["clients"]) {
    if (c.value("name", "") == name) out.push_back(c);
  }
  return out;
}

void expectOffline(const httplib::Result& r, int status, const std::string& error) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, status) << r->body;
  EXPECT_EQ(r->get_header_value("X-Offline"), "1");
  EXPECT_EQ(body(r), json({{"error", error}}));
}

TEST(agentOffline, ReadsFromTheCopyAndRefusesTheRest) {
  AgentSetup a;
  std::string tok = a.login();
  a.addOnServer({{"name", "Анна"}});
  auto online = a.call("GET", "/api/clients", tok);
  ASSERT_EQ(online->status, 200);
  EXPECT_EQ(online->get_header_value("X-Offline"), "");
  ASSERT_EQ(a.call("GET", "/api/status")->status, 200);
  ASSERT_EQ(a.call("GET", "/api/groups", tok)->status, 200);
  // A client made offline is queued at once, so its name is checked even with a connection.
  expectOffline(a.call("PUT", "/api/clients/off0123456789", tok, {{"name", ""}}), 400,
                "Укажите имя клиента");
  json info = a.offlineInfo();
  EXPECT_EQ(info["hasCopy"], true);
  EXPECT_EQ(info["offline"], false);
  EXPECT_GT(info["at"].get<int64_t>(), 0);

  a.cloud.kill();
  auto list = a.call("GET", "/api/clients", tok);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->get_header_value("X-Offline"), "1");
  EXPECT_EQ(body(list), body(online));
  auto me = a.call("GET", "/api/me", tok);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(me->get_header_value("X-Offline"), "1");
  EXPECT_EQ(body(me)["name"], "Руководитель");
  expectOffline(a.call("GET", "/api/me", "unknown"), 401, "login");
  auto status = a.call("GET", "/api/status");
  EXPECT_EQ(body(status)["app"], "laventa");
  EXPECT_EQ(status->get_header_value("X-Offline"), "1");
  auto rev = a.call("GET", "/api/rev", tok);
  EXPECT_EQ(body(rev), json({{"rev", body(online)["rev"]}}));
  EXPECT_EQ(rev->get_header_value("X-Offline"), "1");
  EXPECT_EQ(a.call("GET", "/api/groups", tok)->get_header_value("X-Offline"), "1");

  expectOffline(a.call("POST", "/api/login", "", {{"name", "Руководитель"}, {"password", "1234"}}),
                503,
                "Нет связи с главным компьютером. Войти без связи нельзя — если вы уже входили на "
                "этом компьютере, программа откроется сама.");
  expectOffline(a.call("GET", "/api/users", tok), 503, kNoLink);
  expectOffline(a.call("POST", "/api/groups", tok, {{"name", "Тур"}}), 503, kNoLink);
  // Writes the queue cannot take.
  expectOffline(a.call("POST", "/api/clients", tok, {{"name", " \t"}}), 400, "Укажите имя клиента");
  expectOffline(a.call("PUT", "/api/clients/c404", tok, {{"name", "Б"}}), 404,
                "Клиент не найден в копии");
  expectOffline(a.call("POST", "/api/clients", "unknown", {{"name", "Б"}}), 401, "login");
  info = a.offlineInfo();
  EXPECT_EQ(info["offline"], true);
  EXPECT_EQ(info["queue"], 0);
}

TEST(agentOffline, QueuedChangesMergeWithTheServerWhenTheLinkReturns) {
  AgentSetup a;
  std::string tok = a.login();
  std::string anna =
      a.addOnServer({{"name", "Анна"}, {"phone", "1"}, {"note", "n"}, {"email", "old@b.uz"}});
  std::string gone = a.addOnServer({{"name", "Борис"}});
  ASSERT_EQ(a.call("GET", "/api/clients", tok)->status, 200);  // the copy
  // Meanwhile on the server: another field of Анна changes and Борис is deleted.
  json annaNow = body(a.cloud.call("GET", "/api/clients", a.head));
  json serverAnna = clientById(annaNow, anna);
  serverAnna["email"] = "a@b.uz";
  ASSERT_EQ(a.cloud.call("PUT", "/api/clients/" + anna, a.head, serverAnna)->status, 200);
  ASSERT_EQ(a.cloud.call("DELETE", "/api/clients/" + gone, a.head)->status, 200);

  a.cloud.kill();
  // A new client, then a change to it: one "post" item with the latest body.
  auto made = a.call("POST", "/api/clients", tok, {{"name", "Вера"}, {"phone", "5"}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  EXPECT_EQ(made->get_header_value("X-Offline"), "1");
  json view = body(made)["client"];
  std::string temp = view["id"];
  EXPECT_TRUE(temp.starts_with("off"));
  EXPECT_EQ(temp.size(), 13u);
  EXPECT_EQ(view["pending"], true);
  EXPECT_EQ(view["createdBy"], "Руководитель");
  EXPECT_EQ(body(made)["offline"], true);
  view["phone"] = "6";
  ASSERT_EQ(a.call("PUT", "/api/clients/" + temp, tok, view)->status, 200);
  // Two changes to Анна: one "put" item keeping the state before the first.
  json copyAnna = clientById(body(a.call("GET", "/api/clients", tok)), anna);
  json edit = copyAnna;
  edit["phone"] = "2";
  edit.erase("note");
  ASSERT_EQ(a.call("PUT", "/api/clients/" + anna, tok, edit)->status, 200);
  edit["city"] = "Ташкент";
  auto second = a.call("PUT", "/api/clients/" + anna, tok, edit);
  ASSERT_EQ(second->status, 200);
  EXPECT_EQ(body(second)["client"]["pending"], true);
  json borisEdit = {{"id", gone}, {"name", "Борис"}, {"phone", "9"}};
  ASSERT_EQ(a.call("PUT", "/api/clients/" + gone, tok, borisEdit)->status, 200);

  json info = a.offlineInfo();
  EXPECT_EQ(info["queue"], 3);
  EXPECT_EQ(info["names"], json({"Вера", "Анна", "Борис"}));
  json queue = json::parse(test::readAll(a.d.file(kQueueFile)));
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0]["kind"], "post");
  EXPECT_EQ(queue[0]["body"]["phone"], "6");
  EXPECT_EQ(queue[0]["token"], tok);
  EXPECT_EQ(queue[1]["kind"], "put");
  EXPECT_EQ(queue[1]["base"]["phone"], "1");
  EXPECT_EQ(queue[1]["base"]["note"], "n");
  EXPECT_FALSE(queue[1]["base"].contains("pending"));
  EXPECT_EQ(queue[1]["body"]["city"], "Ташкент");
  struct stat st {};
  ASSERT_EQ(stat(a.d.file(kQueueFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);  // its items carry session tokens
  // The offline list shows the changes at once.
  json offList = body(a.call("GET", "/api/clients", tok));
  EXPECT_EQ(clientById(offList, anna)["city"], "Ташкент");
  EXPECT_EQ(clientById(offList, temp)["pending"], true);

  a.cloud.start();
  // The list first sends the queue, then comes fresh from the server into the copy.
  auto fresh = a.call("GET", "/api/clients", tok);
  ASSERT_EQ(fresh->status, 200);
  EXPECT_EQ(fresh->get_header_value("X-Offline"), "");
  json server = body(a.cloud.call("GET", "/api/clients", a.head));
  EXPECT_EQ(body(fresh)["clients"], server["clients"]);
  json merged = clientById(server, anna);
  EXPECT_EQ(merged["phone"], "2");        // changed offline
  EXPECT_EQ(merged["city"], "Ташкент");   // added offline
  EXPECT_EQ(merged["email"], "a@b.uz");   // changed on the server meanwhile
  EXPECT_FALSE(merged.contains("note"));  // removed offline
  EXPECT_FALSE(merged.contains("pending"));
  auto vera = clientsNamed(server, "Вера");
  ASSERT_EQ(vera.size(), 1u);
  EXPECT_EQ(vera[0]["phone"], "6");
  EXPECT_FALSE(vera[0]["id"].get<std::string>().starts_with("off"));
  EXPECT_TRUE(clientById(server, gone).is_null());
  EXPECT_TRUE(clientsNamed(body(fresh), "Борис").empty());

  info = a.offlineInfo("?ack=1");
  EXPECT_EQ(info["queue"], 0);
  EXPECT_EQ(info["offline"], false);
  EXPECT_EQ(info["sent"], 2);
  EXPECT_EQ(info["lastErr"],
            "Клиент «Борис» уже удалён на главном компьютере — изменения не отправлены");
  EXPECT_EQ(a.offlineInfo()["sent"], 0);
  EXPECT_FALSE(test::exists(a.d.file(kQueueFile)));
}

// The page syncs through the agent computer with change lists; the copy follows them, so the
// offline list afterwards is the server's latest.
TEST(agentOffline, ChangeListsPassThroughAndKeepTheCopyCurrent) {
  AgentSetup a;
  std::string tok = a.login();
  std::string anna = a.addOnServer({{"name", "Анна"}});
  std::string boris = a.addOnServer({{"name", "Борис"}});
  a.addOnServer({{"name", "Вера"}});
  json first = body(a.call("GET", "/api/clients", tok));
  ASSERT_EQ(first["clients"].size(), 3u);
  EXPECT_FALSE(first.contains("full"));
  int64_t r1 = first["rev"];

  json annaNow = clientById(first, anna);
  annaNow["phone"] = "+998 90 000 00 01";
  ASSERT_EQ(a.cloud.call("PUT", "/api/clients/" + anna, a.head, annaNow)->status, 200);
  ASSERT_EQ(a.cloud.call("DELETE", "/api/clients/" + boris, a.head)->status, 200);
  a.addOnServer({{"name", "Дина"}});

  json changes = body(a.call("GET", "/api/clients?since=" + std::to_string(r1), tok));
  EXPECT_EQ(changes["full"], false);
  ASSERT_EQ(changes["clients"].size(), 2u);
  EXPECT_EQ(changes["clients"][0]["phone"], "+998 90 000 00 01");
  EXPECT_EQ(changes["clients"][1]["name"], "Дина");
  EXPECT_EQ(changes["deleted"], json::array({boris}));
  // A page whose list is not the copy's gets the whole list.
  json stale = body(a.call("GET", "/api/clients?since=5", tok));
  EXPECT_FALSE(stale.contains("full"));
  EXPECT_EQ(stale["clients"].size(), 3u);

  a.cloud.kill();
  auto off = a.call("GET", "/api/clients?since=" + changes["rev"].dump(), tok);
  ASSERT_EQ(off->status, 200);
  EXPECT_EQ(off->get_header_value("X-Offline"), "1");
  json copy = body(off);
  EXPECT_FALSE(copy.contains("full"));
  std::vector<std::string> names;
  for (const json& c : copy["clients"]) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Анна", "Вера", "Дина"}));
  EXPECT_EQ(clientById(copy, anna)["phone"], "+998 90 000 00 01");
  EXPECT_EQ(copy["rev"], changes["rev"]);
}

TEST(agentOffline, ClosedSessionStopsTheRunAndQueuedItemsShowOverTheList) {
  AgentSetup a;
  std::string tok = a.login();
  std::string other = a.login();
  std::string anna = a.addOnServer({{"name", "Анна"}});
  ASSERT_EQ(a.call("GET", "/api/clients", tok)->status, 200);
  // The session is closed on the server; the agent computer still knows its profile.
  ASSERT_EQ(a.cloud.call("POST", "/api/logout", tok)->status, 204);

  a.cloud.kill();
  json edit = clientById(body(a.call("GET", "/api/clients", tok)), anna);
  edit["phone"] = "7";
  ASSERT_EQ(a.call("PUT", "/api/clients/" + anna, tok, edit)->status, 200);
  ASSERT_EQ(a.call("POST", "/api/clients", tok, {{"name", "Вера"}})->status, 200);

  a.cloud.start();
  auto list = a.call("GET", "/api/clients", other);
  ASSERT_EQ(list->status, 200);
  EXPECT_EQ(list->get_header_value("X-Offline"), "");
  json shown = body(list);
  EXPECT_EQ(clientById(shown, anna)["phone"], "7");
  EXPECT_EQ(clientById(shown, anna)["pending"], true);
  auto vera = clientsNamed(shown, "Вера");
  ASSERT_EQ(vera.size(), 1u);
  EXPECT_EQ(vera[0]["pending"], true);
  // Nothing reached the server.
  json server = body(a.cloud.call("GET", "/api/clients", a.head));
  EXPECT_FALSE(clientById(server, anna).contains("phone"));
  EXPECT_TRUE(clientsNamed(server, "Вера").empty());
  json info = a.offlineInfo();
  EXPECT_EQ(info["queue"], 2);
  EXPECT_EQ(info["sent"], 0);
  EXPECT_EQ(info["lastErr"],
            "Войдите в программу заново, чтобы отправить изменения, сделанные без связи");
}

TEST(agentProxy, ForwardsAsTheDesktopProgramAndStreamsFiles) {
  AgentSetup a;
  std::string tok = a.login();
  // Attendance is marked only from desktop programs: a forwarded call without the header is not.
  httplib::Headers page = {{"X-KR-Web", "1"}};
  auto direct = a.cloud.call("POST", "/api/att/in", tok, {{"reason", "пробки"}},
                             {{"X-KR-Web", "1"}, {"X-Forwarded-For", "10.0.0.7"}});
  EXPECT_EQ(direct->status, 403);
  auto marked = a.call("POST", "/api/att/in", tok, {{"reason", "пробки"}}, page);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->status, 200) << marked->body;

  // A file larger than the proxy's buffer, up and down, and a byte range of it.
  std::string pdf = "%PDF-1.7\n" + std::string(3 << 20, 'x');
  for (size_t i = 4096; i < pdf.size(); i += 4096) pdf[i] = static_cast<char>('a' + i / 4096 % 26);
  auto up = a.d.client->Post("/api/files", {{"X-Token", tok}, {"X-Name", "big.pdf"}}, pdf,
                             "application/octet-stream");
  ASSERT_TRUE(up);
  ASSERT_EQ(up->status, 200) << up->body;
  std::string id = body(up)["id"];
  auto got = a.d.get("/api/files/" + id + "?t=" + tok);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/pdf");
  EXPECT_TRUE(got->body == pdf);
  auto part = a.d.get("/api/files/" + id + "?t=" + tok, {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "%PDF");

  // Without the server and without a copy of the list: the lost-link code.
  a.cloud.kill();
  auto lost = a.d.get("/api/files/" + id + "?t=" + tok);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 502);
  EXPECT_EQ(body(lost), json({{"error", "offline"}}));
}

}  // namespace
}  // namespace kr

#include "server/files_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/datadir.h"
#include "core/patterns.h"
#include "core/users.h"
#include "server/router.h"
#include "tests/test_util.h"

namespace kr {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kHex = "0123456789abcdef01234567";
constexpr const char* kNotAllowed =
    "Такой файл нельзя прикрепить. Можно: PDF, JPEG, PNG, Word, Excel";
constexpr int64_t kMtime = 1'700'000'000;
constexpr const char* kMtimeText = "Tue, 14 Nov 2023 22:13:20 GMT";

const std::string kPng = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01"s;
const std::string kZip = "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00"s;

std::string folder() {
  return dataPath("Скриншоты");
}

size_t filesIn(const std::string& dir) {
  if (!fs::exists(dir)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

int modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Puts a file straight into the attachments folder with a known modification time.
void plant(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  test::writeText(path, bytes);
  timespec times[2] = {{kMtime, 0}, {kMtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A reply as it came over the wire. httplib's client decodes percent escapes in header values,
// which would hide the very encoding Content-Disposition is tested for.
struct RawReply {
  std::string head, body;
  std::string header(const std::string& name) const {
    std::string key = "\r\n" + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return head.substr(at, head.find("\r\n", at) - at);
  }
};

RawReply rawGet(int port, const std::string& target) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  RawReply out;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(s, req.data(), req.size(), MSG_NOSIGNAL);
    std::string in;
    char buf[4096];
    for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
    size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      out.head = in.substr(0, end + 2);
      out.body = in.substr(end + 4);
    }
  }
  close(s);
  return out;
}

std::string percentEncode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The file routes on a real server, called the way the router calls them: with the {id}
// wildcard in the call's parameters and a signed-in account.
struct FileRoutes;
FileRoutes* current = nullptr;  // the running fixture, for the routes below

struct FileRoutes : ::testing::Test {
  test::DataDirFixture data;
  User user{.id = "a1b2c3d4e5", .name = "Агент", .role = kRoleAgent};
  std::mutex seenMu;
  std::string seenId;  // the last id a handler was given
  Router router = fileRouter();
  std::optional<test::RouterServer> server;
  int port = 0;

  FileRoutes() {
    current = this;
    server.emplace(router);
    port = server->port;
  }
  ~FileRoutes() override {
    server.reset();
    current = nullptr;
  }

  static void run(Handler handler, Call& call) {
    call.user = &current->user;
    {
      std::lock_guard<std::mutex> lock(current->seenMu);
      current->seenId = call.param("id");
    }
    handler(call);
  }
  static Router fileRouter() {
    Router r;
    addRoute(r, {"POST", "/api/files", Access::open, [](Call& c) { run(handleFileUpload, c); },
                 kAttachmentBodyLimit});
    addRoute(r, {"GET", "/api/files/{id}", Access::open, [](Call& c) { run(handleFileGet, c); }});
    addRoute(
        r, {"DELETE", "/api/files/{id}", Access::open, [](Call& c) { run(handleFileDelete, c); }});
    return r;
  }
  std::string lastSeenId() {
    std::lock_guard<std::mutex> lock(seenMu);
    return seenId;
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port); }
  httplib::Result upload(const std::string& bytes, const std::string& name) {
    return client().Post("/api/files", {{"X-Name", name}}, bytes, "application/octet-stream");
  }
  std::string uploadedId(const std::string& bytes, const std::string& name) {
    auto res = upload(bytes, name);
    if (!res || res->status != 200) return "";
    return nlohmann::json::parse(res->body).value("id", "");
  }
};

std::string errorOf(const httplib::Result& res) {
  auto j = nlohmann::json::parse(res->body, nullptr, false);
  return j.is_object() ? j.value("error", "") : "";
}

TEST_F(FileRoutes, UploadStoresTheBytesUnderTheSniffedExtension) {
  struct Case {
    std::string bytes;
    std::string name;
    int status;
    std::string extOrError;
  };
  const Case cases[] = {
      {kPng, "фото.jpg", 200, "png"},
      {kZip, "Договор.DOCX", 200, "docx"},
      {kZip, "Договор.zip", 400, kNotAllowed},
      {"Паспорт: AA1234567\n", "письмо.doc", 400, kNotAllowed},
      {"", "пусто.pdf", 400, "Пустой файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = upload(c.bytes, c.name);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, c.status) << res->body;
    if (c.status != 200) {
      EXPECT_EQ(errorOf(res), c.extOrError);
      continue;
    }
    auto reply = nlohmann::json::parse(res->body);
    ASSERT_EQ(reply.size(), 2u) << res->body;
    std::string id = reply.at("id");
    EXPECT_TRUE(isFileId(id)) << id;
    EXPECT_TRUE(id.ends_with("." + c.extOrError)) << id;
    EXPECT_EQ(reply.at("size"), c.bytes.size());
    EXPECT_TRUE(test::readAll(folder() + "/" + id) == c.bytes);
    EXPECT_EQ(modeOf(folder() + "/" + id), 0600);
  }
  EXPECT_EQ(modeOf(folder()), 0700);
  EXPECT_EQ(filesIn(folder()), 2u);  // nothing of the refused uploads, no temporary files
}

TEST_F(FileRoutes, UploadTakesAtMost25MB) {
  std::string pdf = "%PDF-1.4\n" + std::string(26'214'400 - 9, 'x');
  auto ok = upload(pdf, "скан.pdf");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->status, 200) << ok->body;
  EXPECT_EQ(nlohmann::json::parse(ok->body).at("size"), 26'214'400);

  pdf += 'x';
  auto tooBig = upload(pdf, "скан.pdf");
  ASSERT_TRUE(tooBig);
  EXPECT_EQ(tooBig->status, 400);
  EXPECT_EQ(errorOf(tooBig), "Слишком большой файл (больше 25 МБ)");
  EXPECT_EQ(filesIn(folder()), 1u);
}

TEST_F(FileRoutes, UploadReportsAFailedWrite) {
  test::writeText(folder(), "a file where the folder should be");
  auto res = upload(kPng, "фото.png");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  std::string err = errorOf(res);
  EXPECT_TRUE(err.starts_with("Не удалось сохранить: ")) << err;
  EXPECT_GT(err.size(), std::string("Не удалось сохранить: ").size());
}

TEST_F(FileRoutes, DownloadSendsNameTypeAndCachingHeaders) {
  struct Case {
    std::string ext, n, dl;
    std::string disposition;  // "{id}" stands for the file id
    std::string type;
  };
  const Case cases[] = {
      {"pdf", "Паспорт", "",
       "inline; filename*=UTF-8''%D0%9F%D0%B0%D1%81%D0%BF%D0%BE%D1%80%D1%82.pdf",
       "application/pdf"},
      {"pdf", "Паспорт", "1",
       "attachment; filename*=UTF-8''%D0%9F%D0%B0%D1%81%D0%BF%D0%BE%D1%80%D1%82.pdf",
       "application/pdf"},
      {"pdf", "  Скан.PDF \n", "", "inline; filename*=UTF-8''%D0%A1%D0%BA%D0%B0%D0%BD.PDF",
       "application/pdf"},
      {"png", "Скан", "", "inline; filename*=UTF-8''%D0%A1%D0%BA%D0%B0%D0%BD.png", "image/png"},
      {"jpg", "", "", "inline; filename*=UTF-8''{id}", "image/jpeg"},
      {"gif", " ", "", "inline; filename*=UTF-8''{id}", "image/gif"},
      {"webp", "pic", "yes", "attachment; filename*=UTF-8''pic.webp", "image/webp"},
      {"docx", "", "", "attachment; filename*=UTF-8''{id}",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "a\"b\\c\rd\ne", "", "attachment; filename*=UTF-8''abcde.xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"doc", "Договор", "",
       "attachment; filename*=UTF-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.doc",
       "application/msword"},
      {"xls", "Отчёт 2024 (итог)&$+:=@~!", "",
       "attachment; filename*=UTF-8''"
       "%D0%9E%D1%82%D1%87%D1%91%D1%82%202024%20%28%D0%B8%D1%82%D0%BE%D0%B3%29&$+:=@~%21.xls",
       "application/vnd.ms-excel"},
      {"heic", "IMG_0001", "", "attachment; filename*=UTF-8''IMG_0001.heic", "image/heic"},
  };
  for (const Case& c : cases) {
    std::string id = kHex + "."s + c.ext;
    SCOPED_TRACE(id + " n=" + c.n);
    plant(folder() + "/" + id, "bytes of " + id);
    std::string target = "/api/files/" + id + "?n=" + percentEncode(c.n);
    if (!c.dl.empty()) target += "&dl=" + percentEncode(c.dl);
    RawReply res = rawGet(port, target);
    EXPECT_TRUE(res.head.starts_with("HTTP/1.1 200 OK\r\n")) << res.head;
    EXPECT_EQ(res.body, "bytes of " + id);
    std::string disposition = c.disposition;
    if (size_t at = disposition.find("{id}"); at != std::string::npos)
      disposition.replace(at, 4, id);
    EXPECT_EQ(res.header("Content-Disposition"), disposition);
    EXPECT_EQ(res.header("Content-Type"), c.type);
    EXPECT_EQ(res.header("Cache-Control"), "private, max-age=31536000, immutable");
    EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res.header("Last-Modified"), kMtimeText);
  }
}

TEST_F(FileRoutes, DownloadAnswersConditionalAndRangeRequests) {
  std::string id = kHex + ".pdf"s;
  plant(folder() + "/" + id, "%PDF-1.4 contract");

  auto fresh = client().Get("/api/files/" + id + "?dl=1", {{"If-Modified-Since", kMtimeText}});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 304);
  EXPECT_EQ(fresh->body, "");
  EXPECT_EQ(fresh->get_header_value("Cache-Control"), "private, max-age=31536000, immutable");

  auto part = client().Get("/api/files/" + id, {{"Range", "bytes=9-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "contract");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 9-16/17");
  EXPECT_EQ(part->get_header_value("Content-Disposition"), "inline; filename*=UTF-8''" + id);
}

TEST_F(FileRoutes, DownloadOfAMissingFileIsThePlainNotFound) {
  auto res = client().Get("/api/files/"s + kHex + ".pdf?n=x");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body, "404 page not found\n");
  EXPECT_FALSE(res->has_header("Content-Disposition"));
  EXPECT_FALSE(res->has_header("Cache-Control"));
}

TEST_F(FileRoutes, MalformedIdsNeverReachTheDisk) {
  struct Case {
    std::string id;
    std::string planted;  // a file the id would name if it were used as a path
  };
  const Case cases[] = {
      {"../x", dataPath("x")},
      {"0123456789ABCDEF01234567.pdf", folder() + "/0123456789ABCDEF01234567.pdf"},
      {kHex + ".txt"s, folder() + "/" + kHex + ".txt"},
      {kHex + ".PDF"s, folder() + "/" + kHex + ".PDF"},
      {"0123456789abcdef0123456.pdf", folder() + "/0123456789abcdef0123456.pdf"},
      {kHex + ".pdf.tmp"s, folder() + "/" + kHex + ".pdf.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    plant(c.planted, "secret");
    std::string url = "/api/files/" + c.id;
    if (size_t slash = url.find("../"); slash != std::string::npos)
      url.replace(slash + 2, 1, "%2F");

    auto got = client().Get(url, {{"Range", "bytes=0-2"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(lastSeenId(), c.id);  // the handler really was asked for this id
    EXPECT_EQ(got->status, 404);
    EXPECT_EQ(got->body, "404 page not found\n");

    auto deleted = client().Delete(url);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 204);
    EXPECT_EQ(test::readAll(c.planted), "secret");
  }
}

TEST_F(FileRoutes, DeleteRemovesTheFileForWhoMayAndAlways204) {
  std::string id = uploadedId(kPng, "фото.png");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(test::exists(folder() + "/" + id));

  // No client holds it, so it is not the agent's to delete.
  auto refused = client().Delete("/api/files/" + id);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_NE(refused->body.find("Удалить этот файл может только руководитель"), std::string::npos);
  EXPECT_TRUE(test::exists(folder() + "/" + id));

  user.role = kRoleAdmin;
  auto first = client().Delete("/api/files/" + id);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 204);
  EXPECT_FALSE(test::exists(folder() + "/" + id));
  EXPECT_EQ(client().Get("/api/files/" + id)->status, 404);

  user.role = kRoleAgent;
  auto again = client().Delete("/api/files/" + id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 204);
}

TEST(storeAttachment, StoredBytesReadBackByIdAndOnlyByValidIds) {
  test::DataDirFixture data;
  std::string id;
  ASSERT_TRUE(storeAttachment("%PDF-1.4 ticket", "pdf", &id).isOk());
  EXPECT_TRUE(isFileId(id) && id.ends_with(".pdf")) << id;
  EXPECT_EQ(attachmentPath(id), dataPath("Скриншоты") + "/" + id);
  std::string bytes;
  ASSERT_TRUE(readAttachment(id, &bytes));
  EXPECT_EQ(bytes, "%PDF-1.4 ticket");

  std::string other;
  EXPECT_FALSE(storeAttachment("MZ", "exe", &other).isOk());
  EXPECT_EQ(other, "");
  EXPECT_EQ(filesIn(folder()), 1u);

  test::writeText(dataPath("x"), "secret");
  EXPECT_EQ(attachmentPath("../x"), "");
  std::string err;
  EXPECT_FALSE(readAttachment("../x", &bytes, &err));
  EXPECT_FALSE(err.empty());

  deleteAttachment(id);
  EXPECT_FALSE(readAttachment(id, &bytes));
}

}  // namespace
}  // namespace kr

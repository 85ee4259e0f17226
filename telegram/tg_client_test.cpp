/*
 * Checks the Bot API client at two levels. The decoding and waiting rules run on literal reply
 * bodies with no network, while the BotClient tests make real requests to a local fake and then
 * inspect what it recorded. The fixture starts a bot and points the API setting at the fake, so a
 * test only has to arrange refusals, make its calls and read them back. Recorded calls add up
 * within a test until clearCalls, which the expected counts depend on.
 */
#include "telegram/tg_client.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/attachments.h"
#include "core/config.h"
#include "telegram/bot.h"
#include "telegram/sale.h"
#include "tests/fakes/bot_api.h"
#include "tests/test_util.h"

namespace kr {
namespace {

const std::string kToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw1";

TEST(decodeTg, TheBodyAloneDecides) {
  TgResult ok = decodeTg(R"({"ok":true,"result":{"username":"b"}})");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.result["username"], "b");
  TgResult refused = decodeTg(
      R"({"ok":false,"error_code":403,"description":"Forbidden: bot was blocked by the user"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Forbidden: bot was blocked by the user");
  EXPECT_EQ(refused.errorCode, 403);
  // A refusal may carry no description, so callers have to test `ok`, not whether the error is
  // empty.
  TgResult bare = decodeTg(R"({"ok":false})");
  EXPECT_FALSE(bare.ok);
  EXPECT_EQ(bare.error, "");
  // An HTML page, as a gateway in between might return, must give a decoding error rather than an
  // empty refusal.
  TgResult page = decodeTg("<html><body>502 Bad Gateway</body></html>");
  EXPECT_FALSE(page.ok);
  EXPECT_NE(page.error.find("decoding"), std::string::npos);
  EXPECT_FALSE(decodeTg(R"({"ok":"yes"})").ok);
}

// The code decides; the description only where one code has several causes.
TEST(decodeTg, RefusalFromCodeNotText) {
  // Some rows set code and text against each other: a 400 that speaks of blocking stays other, and
  // a missing or quoted 429 is not a rate limit whatever the description says.
  struct Case {
    const char* body;
    TgRefusal want;
  } cases[] = {
      {R"({"ok":false,"error_code":403,"description":"Forbidden: bot was blocked by the user"})",
       TgRefusal::blocked},
      {R"({"ok":false,"error_code":403,"description":"Forbidden: user is deactivated"})",
       TgRefusal::chatGone},
      {R"({"ok":false,"error_code":403,"description":"Forbidden: bot was kicked"})",
       TgRefusal::forbidden},
      {R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})",
       TgRefusal::chatGone},
      {R"({"ok":false,"error_code":400,"description":"Forbidden: bot was blocked by the user"})",
       TgRefusal::other},
      {R"({"ok":false,"error_code":429,"description":"Flood"})", TgRefusal::rateLimited},
      {R"({"ok":false,"description":"Too Many Requests: retry after 5"})", TgRefusal::other},
      {R"({"ok":false,"error_code":"429"})", TgRefusal::other},
      {R"({"ok":true,"result":true})", TgRefusal::none},
      {"not json", TgRefusal::other},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeTg(c.body).refusal, c.want) << c.body;
}

// The bodies pass through decodeTg first, so the table covers both the reading of retry_after and
// its range check. A 7 in the description or in quotes does not count and gives the default 3.
TEST(rateLimitWaitSec, RetryAfterPlusOneElseThree) {
  struct Case {
    const char* body;
    int64_t wait;
  } cases[] = {
      {R"({"ok":false,"error_code":429,"parameters":{"retry_after":7}})", 8},
      {R"({"ok":false,"error_code":429,"parameters":{"retry_after":0}})", 1},
      {R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 7"})", 3},
      {R"({"ok":false,"error_code":429,"parameters":{"retry_after":"7"}})", 3},
      {R"({"ok":false,"error_code":429,"parameters":{"retry_after":-2}})", 3},
      {R"({"ok":false,"error_code":429,"parameters":{"retry_after":9000000000}})", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(rateLimitWaitSec(decodeTg(c.body)), c.wait) << c.body;
}

// A fresh bot pointed at the fake, with a data folder for attachments.
struct BotClient : test::DataDirFixture, ::testing::Test {
  // The body runs after the members below are built, so the bot state, the fake and the setting
  // are in place when the bot begins.
  BotClient() { beginBot(kToken); }

  // Returns the stored id that SaleFile needs. It uses EXPECT because a gtest ASSERT returns
  // without a value and so cannot stand in a function that returns a string.
  std::string attach(const std::string& bytes, const std::string& ext) {
    std::string id;
    EXPECT_TRUE(storeAttachment(bytes, ext, &id).isOk());
    return id;
  }

  Owned<BotState> bot;
  test::FakeBotApi api;
  // Has to stay below `api`: members are initialised in the order they are declared, and this one
  // reads its url().
  test::SettingsScope apiSetting{test::settingsOf({{"KR_TG_API", api.url() + "/"}})};
};

// The fixture's address ends with a slash, so this covers joining it to the method path without
// doubling the slash.
TEST_F(BotClient, CallsGoToTheBaseAddressWithOneSlash) {
  TgResult r = tgCall("getMe", json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.result["username"], "kalmorin_test_bot");
  auto calls = api.calls("getMe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].token, kToken);
}

TEST_F(BotClient, NoTokenNoRequest) {
  stopBot();
  TgResult r = tgCall("getMe", json::object());
  EXPECT_EQ(r.error, "bot not configured");
  // The file is not stored, so this also fixes the order of the checks: looking at files before
  // the token would find nothing to send and return success.
  EXPECT_EQ(sendGroup(1, {{"x.jpg", "x.jpg", true}}, "photo", "").error, "bot not configured");
  EXPECT_TRUE(api.calls().empty());
}

TEST_F(BotClient, TransportErrorsNeverShowTheToken) {
  // Nothing is expected to listen on this port, so the call fails in transport, where the error
  // text can include the address.
  int closed = test::freePort();
  test::SettingsScope closedApi(Settings{.tgApi = "http://127.0.0.1:" + std::to_string(closed)});
  beginBot(kToken);
  TgResult r = tgCall("getMe", json::object());
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error.find(kToken), std::string::npos) << r.error;
  // Finding the masked form shows that the error did quote the address; without this, the check
  // above would also pass on an empty text.
  EXPECT_NE(r.error.find("/bot***/getMe"), std::string::npos) << r.error;
}

TEST_F(BotClient, RefusalTextIsTelegramsDescription) {
  api.refuse("sendMessage", "Forbidden: bot was blocked by the user");
  TgResult r = tgCall("sendMessage", {{"chat_id", 5}, {"text", "x"}});
  EXPECT_EQ(r.error, "Forbidden: bot was blocked by the user");
  // The HTTP status is 200 here, yet the call must fail, because only the body is judged.
  api.answerRaw("sendMessage", 200, "<html>oops</html>");
  EXPECT_NE(tgCall("sendMessage", {{"chat_id", 5}}).error.find("decoding"), std::string::npos);
}

TEST_F(BotClient, SendTextFieldsAndButtonOnlyWithHttpsAddress) {
  // A plain http address gives a null button, and sendText must then leave reply_markup out
  // altogether rather than send null.
  setPublicURL("http://crm.local");
  EXPECT_TRUE(openButton().is_null());
  sendText(7, "<b>привет</b>", openButton());
  setPublicURL("https://crm.example.test");
  sendText(7, "второе", openButton());
  auto calls = api.calls("sendMessage");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].fields["chat_id"], 7);
  EXPECT_EQ(calls[0].fields["parse_mode"], "HTML");
  EXPECT_EQ(calls[0].fields["disable_web_page_preview"], true);
  EXPECT_FALSE(calls[0].fields.contains("reply_markup"));
  json button = calls[1].fields["reply_markup"]["inline_keyboard"][0][0];
  EXPECT_EQ(button["text"], "📋 Открыть CRM");
  EXPECT_EQ(button["web_app"]["url"], "https://crm.example.test/m");
}

TEST_F(BotClient, SendDocumentIsMultipartWithPlainCaption) {
  TgResult r = sendDocument(-100, "копия.json", "[]", "💾 caption");
  ASSERT_TRUE(r.ok) << r.error;
  auto c = api.calls("sendDocument").at(0);
  EXPECT_TRUE(c.multipart);
  // Form fields travel as text, so the number comes back as a string, unlike in the JSON calls
  // above.
  EXPECT_EQ(c.fields["chat_id"], "-100");
  EXPECT_EQ(c.fields["caption"], "💾 caption");
  // Without parse_mode Telegram shows the caption literally, so backup captions need no HTML
  // escaping.
  EXPECT_FALSE(c.fields.contains("parse_mode"));
  ASSERT_EQ(c.files.size(), 1u);
  EXPECT_EQ(c.files[0].field, "document");
  EXPECT_EQ(c.files[0].fileName, "копия.json");
  EXPECT_EQ(c.files[0].data, "[]");
}

TEST_F(BotClient, TgSendWaitsOutRateLimits) {
  // One refusal and then a normal answer make two calls, with a pause of 1 + 1 = 2 seconds between
  // them.
  api.refuse("sendMessage", "Too Many Requests: retry after 1", 1, 429, 1);
  TgResult r = tgSend("sendMessage", {{"chat_id", 1}, {"text", "a"}});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(api.calls("sendMessage").size(), 2u);

  api.clearCalls();
  // Three refusals use up every attempt, and the error is then tgSend's own text, not Telegram's.
  // A retry_after of 0 keeps each wait to one second.
  api.refuse("sendMessage", "Too Many Requests: retry after 0", 3, 429, 0);
  r = tgSend("sendMessage", {{"chat_id", 1}, {"text", "a"}});
  EXPECT_EQ(r.error, "Telegram просит подождать");
  EXPECT_EQ(api.calls("sendMessage").size(), 3u);

  api.clearCalls();
  // A refusal other than a rate limit is returned at once, so a single call is recorded.
  api.refuse("sendMessage", "Forbidden: bot was blocked by the user", 1, 403);
  r = tgSend("sendMessage", {{"chat_id", 1}, {"text", "a"}});
  EXPECT_EQ(r.error, "Forbidden: bot was blocked by the user");
  EXPECT_EQ(api.calls("sendMessage").size(), 1u);
}

TEST_F(BotClient, TgSendWithPhotoUploadsFieldsAsText) {
  // These bytes are not valid UTF-8, so the comparison at the end shows that the photo is carried
  // as raw data.
  std::string photo = "\xff\xd8\xff jpeg";
  json markup = {{"inline_keyboard", json::array()}};
  TgResult r =
      tgSend("sendPhoto", {{"chat_id", 42}, {"caption", "c"}, {"reply_markup", markup}}, &photo);
  ASSERT_TRUE(r.ok) << r.error;
  auto c = api.calls("sendPhoto").at(0);
  EXPECT_EQ(c.fields["chat_id"], "42");
  EXPECT_EQ(c.fields["caption"], "c");
  // The nested value arrives as JSON text, while the caption above arrives without quotes.
  EXPECT_EQ(c.fields["reply_markup"], markup.dump());
  ASSERT_EQ(c.files.size(), 1u);
  EXPECT_EQ(c.files[0].field, "photo");
  EXPECT_EQ(c.files[0].fileName, "photo.jpg");
  EXPECT_EQ(c.files[0].data, photo);
}

TEST_F(BotClient, SendGroupSkipsMissingFilesAndCaptionsTheFirstReadable) {
  std::string a = attach("A", "jpg"), b = attach("B", "png");
  // The first id was never stored, so the file is skipped. The other two keep their list positions
  // as part names, f1 and f2, and the caption moves to f1.
  std::vector<SaleFile> files = {
      {"0123456789abcdef01234567.jpg", "gone.jpg", true}, {a, "a.jpg", true}, {b, "b.png", true}};
  ASSERT_TRUE(sendGroup(9, files, "photo", "<b>cap</b>").ok);
  auto c = api.calls("sendMediaGroup").at(0);
  json media = json::parse(c.fields["media"].get<std::string>());
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0]["media"], "attach://f1");
  EXPECT_EQ(media[0]["caption"], "<b>cap</b>");
  EXPECT_EQ(media[0]["parse_mode"], "HTML");
  EXPECT_FALSE(media[1].contains("caption"));
  EXPECT_EQ(media[1]["media"], "attach://f2");
  ASSERT_EQ(c.files.size(), 2u);
  EXPECT_EQ(c.files[0].field, "f1");
  EXPECT_EQ(c.files[0].fileName, "a.jpg");
  EXPECT_EQ(c.files[1].data, "B");

  // One readable file of three: a single sendPhoto with the caption.
  ASSERT_TRUE(sendGroup(9, {files[0], files[1], {"fedcba9876543210fedcba98.png", "x", true}},
                        "photo", "cap")
                  .ok);
  // Of the three files only files[1] can be read, so its name is the one expected.
  auto single = api.calls("sendPhoto").at(0);
  EXPECT_EQ(single.fields["caption"], "cap");
  EXPECT_EQ(single.files.at(0).field, "photo");
  EXPECT_EQ(single.files.at(0).fileName, "a.jpg");

  // Nothing readable: nothing sent, success.
  EXPECT_TRUE(sendGroup(9, {files[0]}, "document", "cap").ok);
  // The album and the single photo from the steps above; the last sendGroup added no request.
  EXPECT_EQ(api.calls().size(), 2u);
}

TEST_F(BotClient, SendFilesMakesPhotoAlbumsThenDocumentGroups) {
  std::vector<SaleFile> files;
  // Twelve photos are more than one album holds, so they must split into 10 and 2.
  for (int i = 0; i < 12; i++) files.push_back({attach("p" + std::to_string(i), "jpg"), "", true});
  files.push_back({attach("%PDF-1", "pdf"), "a.pdf", false});
  files.push_back({attach("%PDF-2", "pdf"), "b.pdf", false});
  // 15 << 20 is 15728640 bytes. Though marked as a photo, this file is expected among the
  // documents.
  files.push_back({attach(std::string(15 << 20, 'x'), "jpg"), "big.jpg", true});
  // Never stored, so it must not appear in any group or change the counts.
  files.push_back({"0123456789abcdef01234567.jpg", "gone.jpg", true});
  sendFiles(3, files, "CAP");
  auto groups = api.calls("sendMediaGroup");
  ASSERT_EQ(groups.size(), 3u);
  auto media = [&](size_t i) { return json::parse(groups[i].fields["media"].get<std::string>()); };
  EXPECT_EQ(media(0).size(), 10u);
  // The caption belongs to the first item of the first album only; the later groups are checked to
  // have none.
  EXPECT_EQ(media(0)[0]["caption"], "CAP");
  EXPECT_EQ(media(0)[0]["type"], "photo");
  EXPECT_EQ(media(1).size(), 2u);
  EXPECT_FALSE(media(1)[0].contains("caption"));
  EXPECT_EQ(media(2).size(), 3u);  // two PDFs and the 15 MiB photo
  EXPECT_EQ(media(2)[0]["type"], "document");
  EXPECT_FALSE(media(2)[0].contains("caption"));
  // The large photo follows the two PDFs, keeping its place from the input list.
  EXPECT_EQ(groups[2].files[2].fileName, "big.jpg");
}

TEST_F(BotClient, SendFilesWithOnePhotoSendsASinglePhoto) {
  sendFiles(3, {{attach("p", "jpg"), "scan.jpg", true}}, "CAP");
  auto photos = api.calls("sendPhoto");
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].fields["caption"], "CAP");
  // The caption is sent as HTML here, unlike the plain one of sendDocument.
  EXPECT_EQ(photos[0].fields["parse_mode"], "HTML");
  EXPECT_TRUE(api.calls("sendMediaGroup").empty());
}

}  // namespace
}  // namespace kr

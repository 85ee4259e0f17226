/*
 * Builds Bot API requests, sends them and turns the replies into TgResult. Plain calls go out as
 * JSON through tgCall and files as multipart forms; both meet in post, which sets the address and
 * time limit, has decodeTg read the body and masks the token in the error. Each call takes the
 * bot's target once, so the token it checks is the one it uses. refusalOf sorts the refusals, and
 * tgSend retries by that result alone. Once cancelTelegramCalls has raised the shared flag it
 * stays up, and later requests fail without reaching the network.
 */
#include "telegram/tg_client.h"

#include <chrono>
#include <thread>

#include "core/attachments.h"
#include "core/config.h"
#include "core/http_client.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/text.h"

namespace kr {
namespace {

constexpr const char* kNoBot = "bot not configured";

// Raised once, at quit.
std::atomic<bool> quitting{false};

// Callers fill in only the content and, if they have one, a cancel flag; method, address and time
// limit are overwritten here.
TgResult post(const BotTarget& target, std::string_view method, HttpRequest req) {
  req.method = "POST";
  req.url = target.url(method);
  req.timeoutSec = kTgTimeoutSec;
  // Checked here as well as during the request, so a call that brings its own flag is also refused
  // once quitting is raised.
  if (quitting) return TgResult::fail("cancelled");
  if (!req.cancel) req.cancel = &quitting;
  HttpReply reply = httpDo(req);
  // With a transport error there is no reply to decode. Only that case becomes unreachable; a body
  // that arrived but could not be decoded stays other.
  TgResult r = reply.error.empty() ? decodeTg(reply.body) : TgResult::fail(reply.error);
  if (!reply.error.empty()) r.refusal = TgRefusal::unreachable;
  // The address contains the token, and a transport error may quote the address.
  r.error = maskToken(r.error, target.token);
  return r;
}

TgResult postJSON(const BotTarget& target, std::string_view method, const json& params,
                  const std::atomic<bool>* cancel = nullptr) {
  HttpRequest req;
  req.cancel = cancel;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = dumpJSON(params);
  return post(target, method, std::move(req));
}

// Strings go in raw because dumping them would put JSON quotes around the text the user sees.
MultipartPart textPart(const std::string& name, const json& value) {
  return {name, value.is_string() ? value.get<std::string>() : dumpJSON(value), "", ""};
}

// 400 and 403 each cover several causes that only the description tells apart.
TgRefusal refusalOf(int64_t code, std::string_view description) {
  auto says = [&](std::string_view s) { return description.find(s) != std::string_view::npos; };
  if (code == 429) return TgRefusal::rateLimited;
  // Must come before the general 403 line, which would report a deactivated account as merely
  // forbidden.
  if ((code == 400 && says("chat not found")) || (code == 403 && says("deactivated"))) {
    return TgRefusal::chatGone;
  }
  if (code == 403) return says("blocked") ? TgRefusal::blocked : TgRefusal::forbidden;
  return TgRefusal::other;
}

}  // namespace

TgResult decodeTg(std::string_view body) {
  json env = parseJSON(body);
  if (env.is_discarded()) return TgResult::fail("decoding Bot API reply: not JSON");
  if (!env.is_object()) return TgResult::fail("decoding Bot API reply: not an object");
  auto ok = env.find("ok");
  auto desc = env.find("description");
  // Null counts as absent for both fields; any other wrong type, such as "ok":"yes", is a decoding
  // error.
  if ((ok != env.end() && !ok->is_boolean() && !ok->is_null()) ||
      (desc != env.end() && !desc->is_string() && !desc->is_null())) {
    return TgResult::fail("decoding Bot API reply: ok or description of the wrong type");
  }
  // A missing or null `ok` is not success: it falls through to the refusal below.
  if (ok != env.end() && ok->is_boolean() && ok->get<bool>()) {
    auto result = env.find("result");
    return {true, "", result == env.end() ? json(nullptr) : std::move(*result)};
  }
  TgResult r =
      TgResult::fail(desc != env.end() && desc->is_string() ? desc->get<std::string>() : "");
  // A code sent as text, such as "429", is ignored and leaves 0, which refusalOf sorts as other.
  if (auto code = env.find("error_code"); code != env.end() && code->is_number_integer()) {
    r.errorCode = code->get<int64_t>();
  }
  if (auto params = env.find("parameters"); params != env.end() && params->is_object()) {
    auto after = params->find("retry_after");
    // Stored as received, even when negative or huge; rateLimitWaitSec checks the range.
    if (after != params->end() && after->is_number_integer()) r.retryAfter = after->get<int64_t>();
  }
  r.refusal = refusalOf(r.errorCode, r.error);
  return r;
}

TgResult tgCall(std::string_view method, const json& params, const std::atomic<bool>* cancel) {
  BotTarget target = botTarget();
  if (target.token.empty()) return TgResult::fail(kNoBot);
  return postJSON(target, method, params, cancel);
}

void cancelTelegramCalls() {
  quitting = true;
}

void sendText(int64_t chat, const std::string& text, const json& markup) {
  // Telegram parses the text as HTML, so callers pass names and other free text through html()
  // first.
  json params = {{"chat_id", chat},
                 {"text", text},
                 {"parse_mode", "HTML"},
                 {"disable_web_page_preview", true}};
  if (!markup.is_null()) params["reply_markup"] = markup;
  TgResult r = tgCall("sendMessage", params);
  if (!r.ok) logLine("telegram sendMessage: " + r.error);
}

TgResult sendDocument(int64_t chat, const std::string& fileName, const std::string& bytes,
                      const std::string& caption) {
  BotTarget target = botTarget();
  if (target.token.empty()) return TgResult::fail(kNoBot);
  HttpRequest req;
  req.parts = {{"chat_id", std::to_string(chat), "", ""},
               {"caption", caption, "", ""},
               {"document", bytes, fileName, ""}};
  return post(target, "sendDocument", std::move(req));
}

TgResult tgUpload(std::string_view method, const json& params, const std::string& field,
                  const std::string& fileName, const std::string& bytes) {
  BotTarget target = botTarget();
  if (target.token.empty()) return TgResult::fail(kNoBot);
  HttpRequest req;
  for (const auto& [key, value] : params.items()) req.parts.push_back(textPart(key, value));
  req.parts.push_back({field, bytes, fileName, ""});
  return post(target, method, std::move(req));
}

int64_t rateLimitWaitSec(const TgResult& r) {
  // A day at most: a wrong number must not stop the mailing for good.
  if (!r.retryAfter || *r.retryAfter < 0 || *r.retryAfter >= 86400) return 3;
  // Accepted values run from 0 to 86399, so the wait is 1 to 86400 seconds; a reply of 7 waits 8.
  return *r.retryAfter + 1;
}

TgResult tgSend(std::string_view method, const json& params, const std::string* photo) {
  for (int attempt = 0; attempt < 3; attempt++) {
    TgResult r =
        photo ? tgUpload(method, params, "photo", "photo.jpg", *photo) : tgCall(method, params);
    if (r.ok || r.refusal != TgRefusal::rateLimited) return r;
    // Blocks the calling thread, possibly for long, so it must not be reached with the store lock
    // held.
    std::this_thread::sleep_for(std::chrono::seconds(rateLimitWaitSec(r)));
  }
  return TgResult::fail("Telegram просит подождать");
}

// Does not check the token: sendGroup has done so before it passes its target on.
TgResult sendSingle(int64_t chat, const BotTarget& target, const std::vector<SaleFile>& files,
                    const std::string& mediaType, const std::string& caption) {
  for (const SaleFile& f : files) {
    std::string bytes;
    if (!readAttachment(f.id, &bytes)) continue;
    HttpRequest req;
    req.parts.push_back({"chat_id", std::to_string(chat), "", ""});
    if (!caption.empty()) {
      req.parts.push_back({"caption", caption, "", ""});
      req.parts.push_back({"parse_mode", "HTML", "", ""});
    }
    req.parts.push_back({mediaType, std::move(bytes), f.name, ""});
    return post(target, mediaType == "photo" ? "sendPhoto" : "sendDocument", std::move(req));
  }
  // A default TgResult is a success, so having nothing readable to send is not reported as a
  // failure.
  return {};
}

TgResult sendGroup(int64_t chat, const std::vector<SaleFile>& files, const std::string& mediaType,
                   const std::string& caption) {
  BotTarget target = botTarget();
  if (target.token.empty()) return TgResult::fail(kNoBot);
  HttpRequest req;
  req.parts.push_back({"chat_id", std::to_string(chat), "", ""});
  json media = json::array();
  for (size_t i = 0; i < files.size(); i++) {
    std::string bytes;
    if (!readAttachment(files[i].id, &bytes)) continue;
    std::string part = "f" + std::to_string(i);
    json entry = {{"type", mediaType}, {"media", "attach://" + part}};
    // An empty `media` marks the first readable file, which need not be files[0].
    if (media.empty() && !caption.empty()) {
      entry["caption"] = caption;
      entry["parse_mode"] = "HTML";
    }
    media.push_back(entry);
    req.parts.push_back({part, std::move(bytes), files[i].name, ""});
  }
  if (media.empty()) return {};
  // An album needs at least two items. The parts built so far are shaped for an album, so
  // sendSingle reads the file again and builds its own.
  if (media.size() == 1) return sendSingle(chat, target, files, mediaType, caption);
  req.parts.push_back({"media", dumpJSON(media), "", ""});
  return post(target, "sendMediaGroup", std::move(req));
}

std::string appURL() {
  std::string url = getPublicURL();
  // Telegram opens web apps only over https.
  return url.starts_with("https://") ? url + "/m" : "";
}

json openButton() {
  std::string app = appURL();
  if (app.empty()) return nullptr;
  json button = {{"text", "📋 Открыть CRM"}, {"web_app", {{"url", app}}}};
  // The keyboard is an array of rows, each an array of buttons. Spelling out json::array keeps the
  // nested braces from being taken for an object.
  return {{"inline_keyboard", json::array({json::array({button})})}};
}

}  // namespace kr

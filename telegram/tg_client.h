// The Telegram Bot API client: JSON calls, multipart uploads, media groups, the reply rules,
// the retry on rate limits and the CRM button. Every request goes through http_client with one
// 80-second limit; the bot token never appears in an error text or a log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "telegram/bot_state.h"

namespace kr {

// Long enough for the 25-second long poll.
inline constexpr long kTgTimeoutSec = 80;

// Why Telegram refused. Decided once where the reply is read, from `error_code` and, where one
// code covers several causes, the description; callers look at this, never at the text.
enum class TgRefusal {
  none,
  other,        // any other refusal, or a reply that is not the Bot API's
  unreachable,  // no reply arrived
  rateLimited,  // 429 Too Many Requests
  blocked,      // 403: the person stopped or blocked the bot
  forbidden,    // 403 for another reason (never started, removed from a group)
  chatGone,     // the chat is not found or its account was deleted
};

// The outcome of one Bot API request. A refusal keeps Telegram's `description` as its error,
// which may be empty; transport and decoding errors keep their own texts, token masked.
struct TgResult {
  bool ok = true;
  std::string error;
  json result;                        // the method's raw `result` on success
  int64_t errorCode = 0;              // Telegram's `error_code`; 0 when the reply had none
  std::optional<int64_t> retryAfter;  // `parameters.retry_after`, seconds
  TgRefusal refusal = TgRefusal::none;

  static TgResult fail(std::string why) {
    return {false, std::move(why), nullptr, 0, std::nullopt, TgRefusal::other};
  }
};

// One stored attachment to send to a chat.
struct SaleFile {
  std::string id;    // stored name in the attachments folder
  std::string name;  // file name shown in Telegram
  bool photo = false;
};

// The reply rules: the body alone decides, never the HTTP status.
TgResult decodeTg(std::string_view body);

// JSON POST of `params` to the method; "bot not configured" without a request while no token.
// A raised `cancel` (the long poll's task stopping) ends the request at once.
TgResult tgCall(std::string_view method, const json& params,
                const std::atomic<bool>* cancel = nullptr);
// At quit: every Bot API request under way or to come ends at once with an error.
void cancelTelegramCalls();
// sendMessage with HTML, no link previews and the markup when it is not null; a failure is
// only logged ("telegram sendMessage: …").
void sendText(int64_t chat, const std::string& text, const json& markup = nullptr);
// Multipart sendDocument with a plain-text caption.
TgResult sendDocument(int64_t chat, const std::string& fileName, const std::string& bytes,
                      const std::string& caption);
// Multipart call: one text field per parameter (strings as they are, other values as JSON
// text), then the file part.
TgResult tgUpload(std::string_view method, const json& params, const std::string& field,
                  const std::string& fileName, const std::string& bytes);
// tgCall, or tgUpload of "photo.jpg" when photo bytes are given, repeated up to three times
// while Telegram answers 429 (waiting `retry_after` + 1 s, or 3 s).
TgResult tgSend(std::string_view method, const json& params, const std::string* photo = nullptr);
// How long tgSend waits after a rate-limit refusal.
int64_t rateLimitWaitSec(const TgResult& r);

// sendMediaGroup of the readable files among `files` (at most 10), the caption on the first
// readable one; sendSingle when only one is readable, nothing when none is.
TgResult sendGroup(int64_t chat, const std::vector<SaleFile>& files, const std::string& mediaType,
                   const std::string& caption);
// sendPhoto or sendDocument with the first readable file of the list.
TgResult sendSingle(int64_t chat, const BotTarget& target, const std::vector<SaleFile>& files,
                    const std::string& mediaType, const std::string& caption);

// The public address + "/m" when it is an https address; "" otherwise.
std::string appURL();
// The "📋 Открыть CRM" web-app button as reply markup; null without a web-app address.
json openButton();

}  // namespace kr

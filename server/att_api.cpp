// The attendance routes. Marks are timed by the corrected clock and refused from phones and
// ordinary browsers; lateness and early departure need a reason and are told to the heads.
#include "server/att_api.h"

#include <fmt/format.h>

#include "core/journal.h"
#include "core/log.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "office/attendance.h"
#include "office/decode.h"
#include "office/netclock.h"
#include "office/num_text.h"
#include "server/body.h"
#include "server/caller.h"
#include "telegram/bot_state.h"
#include "telegram/sends.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

constexpr size_t kBodyLimit = 8192;
// Highest corrected fine that handleAttFine accepts, the limit itself included.
constexpr double kMaxFine = 10000000000;
constexpr const char* kNotHere =
    "Отметить приход и уход можно только в программе на рабочем компьютере";
// knownCurrency() falls back to "сум", so that entry has to stay in this list.
constexpr const char* kCurrencies[] = {"$", "сум", "€", "₽"};

// The month asked for, or the current one when the text does not have the length of YYYY-MM.
std::string monthParam(const Request& req, int64_t now) {
  std::string month = req.queryValue("month");
  return month.size() == 7 ? month : zoneDate(now).substr(0, 7);
}

// Writes the file; a failure keeps the change in memory for the next save.
void saveOrLog() REQUIRES(store().mu) {
  logIfFailed(attSave(), "табель");
}

// Turns "2024-03-07" into "07.03.2024". The text must have at least 8 characters, or substr
// throws; handleAttFine lets through only dates of length 10.
std::string dmyDate(const std::string& date) {
  return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4);
}

// An unknown currency is replaced by "сум" rather than refused, so saving the settings does not
// fail because of it.
std::string knownCurrency(const std::string& cur) {
  for (const char* c : kCurrencies) {
    if (cur == c) return cur;
  }
  return "сум";
}

bool validClock(int64_t h, int64_t m) {
  return h >= 0 && h <= 23 && m >= 0 && m <= 59;
}

// Works the day out afresh from the stored record, so call it after the mark has been written.
// `now` is the time of the mark itself, which keeps the reply in step with the record.
void replyMark(Call& call, int64_t now) REQUIRES(store().mu) {
  ojson reply;
  reply["ok"] = true;
  reply["today"] = encodeDayView(attDay(*call.user, zoneDate(now), now));
  reply["now"] = now;
  writeJSON(call.res, reply);
}

// `amount` is optional because 0 is a real correction (a fine of nothing), while no amount leaves
// the automatic fine in place unless it is pardoned.
struct FineRequest {
  std::string user, date, kind, note;
  std::optional<double> amount;
  bool pardon = false;
};

// Stops at the first field that does not read. Earlier fields may already be filled by then, so
// the result is usable only when this returns true.
bool readFineRequest(const json& body, FineRequest* f) {
  return body.is_object() && readText(body, "user", &f->user) && readText(body, "date", &f->date) &&
         readText(body, "kind", &f->kind) && readOptNumber(body, "amount", &f->amount) &&
         readBool(body, "pardon", &f->pardon) && readText(body, "note", &f->note);
}

// "помилован", "изменён на 12.5" or "вернул автоматический", and the note in brackets.
std::string fineChangeText(const std::optional<AttFine>& change, const std::string& kind,
                           const std::string& date) {
  std::string text = "💰 Штраф за " + std::string(kind == "late" ? "опоздание" : "пропуск") + " " +
                     dmyDate(date) + ": ";
  if (!change) return text + "вернул автоматический";
  // A pardon is tested first: when a request carries both a pardon and an amount, the journal
  // reports the pardon.
  if (change->pardon) {
    text += "помилован";
  } else if (change->amount) {
    text += "изменён на " + plainDecimal(*change->amount);
  }
  if (!change->note.empty()) text += " (" + change->note + ")";
  return text;
}

}  // namespace

// The first test that matches decides. The desktop header or a local call is accepted before
// X-KR-Web and the User-Agent are looked at; the words are matched as case-sensitive substrings.
bool fromDesktop(const Request& req) {
  if (req.header("X-KR-Client") == "desktop" || isLocal(req)) return true;
  if (!req.header("X-KR-Web").empty()) return false;
  std::string ua = req.header("User-Agent");
  for (const char* w : {"Mobile", "Android", "iPhone", "iPad", "Telegram"}) {
    if (ua.find(w) != std::string::npos) return false;
  }
  return true;
}

// Reads the staff list, so the caller must hold store().mu. Without a bot name or a head with a
// linked chat nothing is queued.
void attNotify(const std::string& text) {
  if (botUsername().empty()) return;
  std::vector<int64_t> heads;
  for (const User& u : store().staff.users) {
    if (u.role == kRoleAdmin && u.tgId != 0) heads.push_back(u.tgId);
  }
  if (heads.empty()) return;
  // The job owns its copies of the chat ids and the text, so it needs neither the staff list nor
  // the caller's string when it runs.
  sendLater([heads = std::move(heads), text] {
    for (int64_t chat : heads) sendText(chat, text);
  });
}

void handleAttMe(Call& call) REQUIRES(store().mu) {
  int64_t now = nowT();
  std::string today = zoneDate(now);
  const User& u = *call.user;
  ojson reply;
  reply["now"] = now;
  reply["timeOk"] = timeOk();
  reply["settings"] = encodeAttSettings(attSettings());
  reply["today"] = encodeDayView(attDay(u, today, now));
  reply["workday"] = !isOff(today);
  reply["tracked"] = u.role == kRoleAgent;
  // The same test that guards the marks in handleAttIn and handleAttOut, so the page can tell
  // beforehand whether a mark would be refused.
  reply["canMark"] = fromDesktop(call.req);
  reply["month"] = attUserMonth(u, monthParam(call.req, now), now);
  writeJSON(call.res, reply);
}

void handleAttIn(Call& call) REQUIRES(store().mu) {
  if (!fromDesktop(call.req)) return jsonError(call.res, 403, kNotHere);
  const User& u = *call.user;
  const AttSettings& s = attSettings();
  // Read once and used for the date, the lateness, the record and the reply; a second reading
  // could fall past midnight and disagree with the key.
  int64_t now = nowT();
  std::string today = zoneDate(now);
  std::string key = attKey(u.id, today);
  auto found = attRecs().find(key);
  // A record without an arrival can already exist, since handleAttFine creates one when it
  // corrects a fine for a day with no mark.
  if (found != attRecs().end() && found->second.in) {
    return jsonError(call.res, 400, "Вы уже отметили приход сегодня в " + fmtHM(found->second.in));
  }
  std::string reason = trimSpace(fieldText(bodyObject(call.req, kBodyLimit), "reason"));
  int64_t lateMin = minutesBetween(dayAt(today, s.start), now);
  // Minutes count from the start of the day, and the grace only decides whether they matter. With
  // a 09:00 start and a grace of 10, arriving at 09:10 is not late, while 09:11 is late by 11
  // minutes, not 1. A day off is never late.
  bool late = !isOff(today) && lateMin > s.grace;
  // Nothing is stored yet: the 409 tells the page the minutes and the fine, and the mark has to be
  // sent again with a reason. That second call reads the clock anew, so the minutes may have
  // grown.
  if (late && reason.empty()) {
    ojson reply;
    reply["error"] = "need_reason";
    reply["lateMin"] = lateMin;
    reply["fine"] = plainNumber(lateFineFor(lateMin, s));
    reply["cur"] = s.lateCur;
    call.res.status = 409;
    return writeJSON(call.res, reply);
  }
  // Created only after the refusals above, so a refused mark leaves no empty record. An existing
  // one keeps its fine corrections.
  AttRec& rec = attRecs()[key];
  rec.in = now;
  rec.inOk = timeOk();
  // A reason is kept even when the arrival is on time; only the journal text and the message to
  // the heads depend on lateness.
  rec.inReason = cutChars(reason, kReasonChars);
  saveOrLog();
  std::string text = "Пришёл на работу в " + fmtHM(now);
  if (late) text += fmt::format(" — опоздание {} мин. Причина: {}", lateMin, rec.inReason);
  addLog({0, u.name, "update", "att", "", u.name, text});
  if (late) {
    // The message carries markup, so the name and reason go through html(); the journal line above
    // takes them as they are.
    attNotify(fmt::format("⏰ <b>{}</b> опоздал(а) на {} мин (пришёл в {})\nПричина: {}",
                          html(u.name), lateMin, fmtHM(now), html(rec.inReason)));
  }
  replyMark(call, now);
}

void handleAttOut(Call& call) REQUIRES(store().mu) {
  if (!fromDesktop(call.req)) return jsonError(call.res, 403, kNotHere);
  const User& u = *call.user;
  const AttSettings& s = attSettings();
  int64_t now = nowT();
  std::string today = zoneDate(now);
  auto found = attRecs().find(attKey(u.id, today));
  if (found == attRecs().end() || !found->second.in) {
    return jsonError(call.res, 400, "Сначала отметьте приход");
  }
  AttRec& rec = found->second;
  if (rec.out) return jsonError(call.res, 400, "Вы уже отметили уход сегодня в " + fmtHM(rec.out));
  std::string reason = trimSpace(fieldText(bodyObject(call.req, kBodyLimit), "reason"));
  int64_t earlyMin = minutesBetween(now, dayAt(today, s.end));
  // Leaving has no grace: with an 18:00 end, 17:59 is one minute early and needs a reason, while
  // 18:00 does not.
  bool early = !isOff(today) && earlyMin > 0;
  if (early && reason.empty()) {
    ojson reply;
    reply["error"] = "need_reason";
    reply["earlyMin"] = earlyMin;
    call.res.status = 409;
    return writeJSON(call.res, reply);
  }
  rec.out = now;
  rec.outOk = timeOk();
  rec.outReason = cutChars(reason, kReasonChars);
  saveOrLog();
  std::string text = "Ушёл с работы в " + fmtHM(now);
  if (early) text += fmt::format(" — раньше на {} мин. Причина: {}", earlyMin, rec.outReason);
  addLog({0, u.name, "update", "att", "", u.name, text});
  if (early) {
    attNotify(fmt::format("🚪 <b>{}</b> ушёл(ла) раньше на {} мин (в {})\nПричина: {}", html(u.name),
                          earlyMin, fmtHM(now), html(rec.outReason)));
  }
  replyMark(call, now);
}

void handleAttMonth(Call& call) REQUIRES(store().mu) {
  int64_t now = nowT();
  std::string month = monthParam(call.req, now);
  ojson users = ojson::array();
  for (const User& u : store().staff.users) {
    if (u.role == kRoleAgent) users.push_back(attUserMonth(u, month, now));
  }
  ojson reply;
  reply["month"] = month;
  reply["now"] = now;
  reply["timeOk"] = timeOk();
  reply["settings"] = encodeAttSettings(attSettings());
  reply["users"] = std::move(users);
  reply["today"] = zoneDate(now);
  writeJSON(call.res, reply);
}

void handleAttFine(Call& call) REQUIRES(store().mu) {
  FineRequest f;
  if (!readFineRequest(parseBody(call.req, kBodyLimit), &f)) {
    return jsonError(call.res, 400, "Неверные данные");
  }
  const User* member = findUser(f.user);
  if (!member || f.date.size() != 10 || (f.kind != "late" && f.kind != "absent")) {
    return jsonError(call.res, 400, "Неверные данные");
  }
  if (f.amount && (*f.amount < 0 || *f.amount > kMaxFine)) {
    return jsonError(call.res, 400, "Неверная сумма");
  }
  // Creates the record when the day has none, which is what allows a fine for an absence to be
  // corrected.
  AttRec& rec = attRecs()[attKey(member->id, f.date)];
  std::string note = cutChars(trimSpace(f.note), kFineNoteChars);
  std::optional<AttFine> change;
  // With no amount, pardon or note, `change` stays empty, and storing it clears the earlier
  // correction so the automatic fine applies again. An amount of 0 still counts as a correction,
  // because the test is whether an amount was given.
  if (f.amount || f.pardon || !note.empty()) {
    change = AttFine{f.amount, f.pardon, note, call.user->name, nowT()};
  }
  (f.kind == "late" ? rec.late : rec.absent) = change;
  saveOrLog();
  addLog({0, call.user->name, "price", "att", "", member->name,
          fineChangeText(change, f.kind, f.date)});
  ojson reply;
  reply["ok"] = true;
  reply["day"] = encodeDayView(attDay(*member, f.date, nowT()));
  writeJSON(call.res, reply);
}

// Works on a separate copy and touches the live settings only after the checks pass, so a refused
// request changes nothing.
void handleAttSettings(Call& call) REQUIRES(store().mu) {
  json body = parseBody(call.req, kBodyLimit);
  AttSettings s;
  if (!decodeAttSettings(body, &s)) return jsonError(call.res, 400, "Неверные данные");
  int64_t sh, sm, eh, em;
  hm(s.start, &sh, &sm);
  hm(s.end, &eh, &em);
  // Compared as minutes of one day: 09:00 to 18:00 is 540 against 1080 and passes, while 22:00 to
  // 06:00 is 1320 against 360 and is refused, as are equal times.
  if (!validClock(sh, sm) || !validClock(eh, em) || sh * 60 + sm >= eh * 60 + em) {
    return jsonError(call.res, 400, "Проверьте время начала и конца рабочего дня");
  }
  if (s.grace < 0 || s.grace > 180 || s.lateFine < 0 || s.absFine < 0) {
    return jsonError(call.res, 400, "Проверьте суммы штрафов");
  }
  // Day numbers outside 1 to 7 are dropped silently instead of refusing the settings.
  std::erase_if(s.off, [](int d) { return d < 1 || d > 7; });
  // Rewritten with two digits each, so hour 9 and minute 5 are stored as "09:05".
  s.start = fmt::format("{:02d}:{:02d}", sh, sm);
  s.end = fmt::format("{:02d}:{:02d}", eh, em);
  s.lateCur = knownCurrency(s.lateCur);
  s.absCur = knownCurrency(s.absCur);
  AttSettings& stored = attSettings();
  // The start date is not editable here: the stored one replaces whatever the body held. This must
  // come before the next line, which overwrites the stored settings whole.
  s.startDate = stored.startDate;
  stored = s;
  saveOrLog();
  addLog(
      {0, call.user->name, "update", "att", "", "Табель",
       fmt::format("График {}–{}, опоздание без штрафа до {} мин, штраф {} {}/час, пропуск {} {}",
                   s.start, s.end, s.grace, generalNumber(s.lateFine), s.lateCur,
                   generalNumber(s.absFine), s.absCur)});
  writeJSON(call.res, encodeAttSettings(stored));
}

}  // namespace kr

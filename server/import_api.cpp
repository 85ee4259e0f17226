/*
 * Turns an uploaded sheet into new and updated client cards, or into a preview of them. The
 * handler checks the query under the store lock, copies the user and the client list, then gives
 * up the lock while the file is parsed and a plan is built against that copy. With the lock back,
 * a dry run or a sheet without a name column is only described. Otherwise cards changed in the
 * meantime leave the plan, the rest goes into the store, and one commit and one journal entry
 * cover the whole import.
 */
#include "server/import_api.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/client_import.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "core/tz.h"
#include "server/reply.h"
#include "server/store_reply.h"

namespace kr {
namespace {

constexpr size_t kSampleRows = 10;
// Caps only the notes listed in the reply; `notesTotal` still carries the full count, so a cut
// list can be recognised.
constexpr size_t kNotesShown = 500;

// A missing choice means skip, which leaves found clients alone; an unknown word gives nullopt,
// which the handler answers with 400.
std::optional<OnMatch> readOnMatch(const std::string& text) {
  if (text.empty() || text == "skip") return OnMatch::skip;
  if (text == "fill") return OnMatch::fillEmpty;
  if (text == "add") return OnMatch::add;
  return std::nullopt;
}

// The columns the page chose, "name,phone,,tour"; false with `bad` set to a key that is not one.
bool readColumns(const std::string& text, std::vector<std::string>* out, std::string* bad) {
  // An empty key is accepted and kept, because position ties a key to its column:
  // "name,phone,,tour" gives four entries with "tour" at index 3. A trailing comma adds one last
  // empty entry.
  size_t at = 0;
  for (;;) {
    size_t comma = text.find(',', at);
    std::string key = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    bool known = key.empty() || std::find(std::begin(kImportKeys), std::end(kImportKeys), key) !=
                                    std::end(kImportKeys);
    if (!known) {
      *bad = key;
      return false;
    }
    out->push_back(key);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

std::string_view outcomeText(RowOutcome o) {
  switch (o) {
    case RowOutcome::added:
      return "added";
    case RowOutcome::updated:
      return "updated";
    // Leaves the switch for the shared return below, so a value outside the enum also gets a text.
    case RowOutcome::skipped:
      break;
  }
  return "skipped";
}

// Drops the cards that changed while the file was read without the lock: their fill is reported
// instead of written over someone's save.
void dropChangedMeanwhile(ImportPlan& plan, const ClientList& read) REQUIRES(store().mu) {
  if (plan.updated.empty()) return;
  std::unordered_map<std::string_view, int64_t> verThen;
  for (size_t j = 0; j < read.size(); j++) verThen.emplace(read.id(j), read.ver(j));
  // Walks backwards so that erasing entry i moves only entries already checked. `updated` and
  // `filledKeys` run parallel, so both lose the same index.
  for (size_t i = plan.updated.size(); i-- > 0;) {
    std::string id = textAt(plan.updated[i], "id");
    long now = store().findClient(id);
    auto then = verThen.find(id);
    // A card stays only if it still exists, was in the copy, and has the same version in both.
    // `now` is tested first because a negative one cannot serve as an index.
    if (now >= 0 && then != verThen.end() && store().clients().ver(now) == then->second) continue;
    for (ImportRowNote& n : plan.notes) {
      if (n.clientId == id && n.outcome == RowOutcome::updated) {
        n.outcome = RowOutcome::skipped;
        n.why = "карточку изменили во время импорта";
      }
    }
    plan.updated.erase(plan.updated.begin() + static_cast<std::ptrdiff_t>(i));
    plan.filledKeys.erase(plan.filledKeys.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

json planReply(const SheetTable& table, const std::vector<std::string>& columns,
               const ImportPlan& plan) {
  json sample = json::array();
  // Row 0 is the header, so the sample is rows 1 to 10 at most. The caller must have ruled out an
  // empty table, since `rows[0]` and `size() - 1` are used below.
  for (size_t r = 1; r < table.rows.size() && r <= kSampleRows; r++)
    sample.push_back(table.rows[r]);
  json notes = json::array();
  for (size_t i = 0; i < plan.notes.size() && i < kNotesShown; i++) {
    const ImportRowNote& n = plan.notes[i];
    notes.push_back({{"line", n.line},
                     {"outcome", outcomeText(n.outcome)},
                     {"why", n.why},
                     {"id", n.clientId},
                     {"name", n.clientName}});
  }
  // Counted over all notes, not just those shown, so rows that dropChangedMeanwhile() turned to
  // skipped drop out of the number.
  size_t updated = 0;
  for (const ImportRowNote& n : plan.notes) updated += n.outcome == RowOutcome::updated;
  return json{{"header", table.rows[0]},        {"sample", sample},
              {"rows", table.rows.size() - 1},  {"columns", columns},
              {"added", plan.added.size()},     {"updated", updated},
              {"skipped", plan.skipped},        {"notes", notes},
              {"notesTotal", plan.notes.size()}};
}

}  // namespace

void handleImportSheet(Call& call) REQUIRES(store().mu) {
  if (call.req.body.empty()) return jsonError(call.res, 400, "Файл пуст");
  std::optional<OnMatch> onMatch = readOnMatch(call.req.queryValue("onMatch"));
  if (!onMatch) return jsonError(call.res, 400, "Неизвестное действие для найденных клиентов");
  bool dry = call.req.queryValue("dry") == "1";
  ImportOptions options;
  options.onMatch = *onMatch;
  options.visa = call.req.queryValue("visa") == "1";
  std::string chosen = call.req.queryValue("columns");
  if (!chosen.empty()) {
    std::string bad;
    if (!readColumns(chosen, &options.columns, &bad)) {
      return jsonError(call.res, 400, "Неизвестное поле клиента: " + bad);
    }
  }
  const User u = *call.user;  // a copy: the staff may change while the file is read
  options.by = u.name;
  options.now = nowMs();
  // The file is read and matched without the lock, against the list as it was: a copy shares
  // its buffer.
  ClientList read = store().clients();
  SheetTable table;
  Status st;
  ImportPlan plan;
  bool named = false;  // a column holds the name: without one the file is shown, not imported
  {
    // Until this block closes the store may be changed by others, so the code inside uses only the
    // request and local values. The results are declared outside to outlive it.
    StoreUnlocked unlocked(call);
    st = readSheet(call.req.body, &table);
    if (st.isOk() && !table.rows.empty()) {
      if (options.columns.empty()) options.columns = guessImportColumns(table.rows[0]);
      named = std::find(options.columns.begin(), options.columns.end(), "name") !=
              options.columns.end();
      if (named) plan = planImport(table.rows, options, read);
    }
  }
  if (!st.isOk()) return replyError(call.res, st);
  if (table.rows.empty()) return jsonError(call.res, 400, "В таблице нет ни одной строки");
  // Without a name column planImport() never ran, so the reply describes an empty plan, and
  // `named` tells the page why.
  if (dry || !named) {
    json reply = planReply(table, options.columns, plan);
    reply["named"] = named;
    return writeJSON(call.res, reply);
  }
  // Must come before planReply(), which reads the notes and counts corrected here.
  dropChangedMeanwhile(plan, read);
  json reply = planReply(table, options.columns, plan);
  if (!plan.added.empty() || !plan.updated.empty()) {
    for (const json& card : plan.updated) {
      // Positions are looked up afresh by id, as those in the copy may no longer match the store.
      long at = store().findClient(textAt(card, "id"));
      if (at >= 0) store().replaceClient(static_cast<size_t>(at), card);
    }
    for (const json& card : plan.added) store().appendClient(card);
    // On failure the handler stops here, so the journal gets no line for an import that was not
    // committed.
    if (!commit(call)) return;
    std::string file = cutChars(trimSpace(call.req.queryValue("name")), 80);
    std::string text = "Импорт из таблицы" + (file.empty() ? "" : " «" + file + "»") +
                       ": добавлено " + std::to_string(plan.added.size()) + ", дополнено " +
                       std::to_string(reply["updated"].get<size_t>()) + ", пропущено " +
                       std::to_string(plan.skipped);
    addLog({0, u.name, "import", options.visa ? "visa" : "tour", "", "", text});
  }
  reply["rev"] = store().rev;
  writeJSON(call.res, reply);
}

}  // namespace kr

// The journal's memory and its file: loading once, appending one line per entry, the entry's
// JSON form and the money rule.
#include "core/journal.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/record_codec.h"
#include "core/text.h"
#include "core/tz.h"

namespace kr {

namespace {

// A longer line ends the reading, like a line reader with a fixed buffer.
constexpr size_t kMaxLine = 1048576;

// Every key of an entry is refused when its value has another type: such a line is not ours.
constexpr Omit kOmit = Omit::whenEmpty;
constexpr Wrong kRefuse = Wrong::refuse;
const Field<LogEntry> kLogFields[] = {
    {"t", &LogEntry::t, Omit::never, kRefuse},    {"u", &LogEntry::user, Omit::never, kRefuse},
    {"a", &LogEntry::act, Omit::never, kRefuse},  {"k", &LogEntry::kind, Omit::never, kRefuse},
    {"id", &LogEntry::id, kOmit, kRefuse},        {"n", &LogEntry::name, kOmit, kRefuse},
    {"d", &LogEntry::text, Omit::never, kRefuse}, {"sub", &LogEntry::sub, kOmit, kRefuse},
};

// Entries written before the act "price" marked every money change carry it only in their
// text: these are the labels those versions wrote.
bool oldMoneyText(std::string_view text) {
  static constexpr std::string_view kMoneyTexts[] = {
      "Цена:", "Цена по прайсу:", "Себестоимость:", "Стоимость:", "Комиссия:", "Удалена оплата"};
  return std::any_of(std::begin(kMoneyTexts), std::end(kMoneyTexts),
                     [&](std::string_view m) { return text.find(m) != std::string_view::npos; });
}

// Fills an entry straight from the parser's events: the journal can hold hundreds of
// thousands of lines and a document tree per line would double the load time.
// Depth 1 is the entry object; anything deeper belongs to a key we do not know.
struct EntryReader {
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  enum class Slot { unknown, time, text };

  LogEntry* e;
  int depth = 0;
  Slot slot = Slot::unknown;  // what the value after the last top-level key goes into
  std::string* text = nullptr;
  int64_t* time = nullptr;

  // A scalar that is not what a known field holds makes the line invalid.
  bool scalar(Slot fits) const {
    if (depth == 0) return false;
    return depth > 1 || slot == Slot::unknown || slot == fits;
  }
  bool null() { return depth > 0; }  // a null field stays empty
  bool boolean(bool) { return scalar(Slot::unknown); }
  bool number_integer(number_integer_t v) {
    if (!scalar(Slot::time)) return false;
    if (depth == 1 && slot == Slot::time) *time = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) {
    if (!scalar(Slot::time)) return false;
    if (depth > 1 || slot != Slot::time) return true;
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) return false;
    *time = static_cast<int64_t>(v);
    return true;
  }
  bool number_float(number_float_t, const string_t&) { return scalar(Slot::unknown); }
  bool string(string_t& v) {
    if (!scalar(Slot::text)) return false;
    if (depth == 1 && slot == Slot::text) *text = v;  // a copy leaves the parser its buffer
    return true;
  }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return depth > 0 && open(); }
  bool end_object() { return --depth, true; }
  bool end_array() { return --depth, true; }
  bool key(string_t& k) {
    if (depth == 1) pick(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool open() {
    if (depth == 1 && slot != Slot::unknown) return false;
    if (depth >= kMaxJSONDepth) return false;  // the same limit as every other outside JSON
    depth++;
    return true;
  }
  // The table says which member a key fills; its type says which values fit.
  void pick(const std::string& k) {
    slot = Slot::unknown;
    for (const Field<LogEntry>& f : kLogFields) {
      if (k != f.key) continue;
      if (auto m = std::get_if<int64_t LogEntry::*>(&f.member)) {
        slot = Slot::time;
        time = &(e->**m);
      } else if (auto m = std::get_if<std::string LogEntry::*>(&f.member)) {
        slot = Slot::text;
        text = &(e->**m);
      }
      return;
    }
  }
};

// Runs work(begin, end) over [0, n) on several threads. Decoding and lower-casing a journal of
// hundreds of thousands of entries is CPU-bound, and every entry is independent of the others.
void forChunks(size_t n, const std::function<void(size_t, size_t)>& work) {
  constexpr size_t kMinChunk = 8192;  // below this a thread costs more than it saves
  size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads = std::clamp<size_t>(n / kMinChunk, 1, threads);
  std::vector<std::thread> pool;
  for (size_t i = 1; i < threads; i++) {
    size_t begin = n * i / threads, end = n * (i + 1) / threads;
    try {
      pool.emplace_back(work, begin, end);
    } catch (const std::system_error&) {
      work(begin, end);  // no thread to be had: the work is done all the same
    }
  }
  work(0, n / threads);
  for (std::thread& t : pool) t.join();
}

// The lines of a file's text, up to the first that is too long.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.size() > kMaxLine) break;
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// One write per line: a line is never interleaved with or split from another.
void appendLine(std::string line) REQUIRES(store().mu) {
  bool& needNewline = store().journalIndex.needNewline;
  if (needNewline) line.insert(line.begin(), '\n');
  int64_t n = appendToFile(dataPath(kJournalFile), line);
  if (n < 0) return;  // the entry stays in memory for this run
  if (n > 0) needNewline = line[static_cast<size_t>(n) - 1] != '\n';
}

}  // namespace

bool decodeLog(std::string_view line, LogEntry* e) {
  *e = LogEntry{};
  EntryReader reader{e};
  bool ok = json::sax_parse(line.data(), line.data() + line.size(), &reader);
  e->money = e->act == kMoneyAct || oldMoneyText(e->text);
  return ok && e->t >= 1;
}

ojson encodeLog(const LogEntry& e) {
  return encodeRecord(kLogFields, e);
}

void loadLog() {
  JournalIndex& index = store().journalIndex;
  if (index.loaded) return;
  index.loaded = true;
  std::vector<LogEntry>& journal = store().journal;
  std::string text;
  if (!readFile(dataPath(kJournalFile), &text)) return;
  index.needNewline = !text.empty() && text.back() != '\n';
  std::vector<std::string_view> lines = splitLines(text);
  // Entries are decoded in place, then the lines that did not decode are closed up.
  size_t base = journal.size();
  journal.resize(base + lines.size());
  std::vector<char> ok(lines.size());  // not vector<bool>: threads write neighbouring flags
  // The workers run while this task holds the lock.
  forChunks(lines.size(), [&](size_t begin, size_t end) REQUIRES(store().mu) {
    for (size_t i = begin; i < end; i++) ok[i] = decodeLog(lines[i], &journal[base + i]);
  });
  size_t kept = base;
  for (size_t i = 0; i < lines.size(); i++) {
    if (!ok[i]) continue;
    if (kept != base + i) journal[kept] = std::move(journal[base + i]);
    kept++;
  }
  journal.resize(kept);
}

void addLog(LogEntry e) {
  loadLog();
  if (e.t == 0) e.t = nowMs();
  if (e.act == kMoneyAct) e.money = true;
  std::string line = dumpJSON(encodeLog(e));
  line.push_back('\n');
  store().journal.push_back(std::move(e));
  appendLine(std::move(line));
}

bool isMoneyLog(const LogEntry& e) {
  return e.money;
}

const std::vector<std::string>& logSearchTexts() {
  std::vector<std::string>& searchTexts = store().journalIndex.searchTexts;
  size_t count = store().journal.size();
  // A journal emptied behind our back invalidates the whole index.
  if (searchTexts.size() > count) searchTexts.clear();
  size_t from = searchTexts.size();
  searchTexts.resize(count);
  forChunks(count - from, [&](size_t begin, size_t end) REQUIRES(store().mu) {
    std::string joined;
    for (size_t i = from + begin; i < from + end; i++) {
      const LogEntry& e = store().journal[i];
      joined.assign(e.name).append(" ").append(e.text).append(" ").append(e.user);
      searchTexts[i] = toLower(joined);
    }
  });
  return searchTexts;
}

}  // namespace kr

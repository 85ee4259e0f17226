// Reading a client list sent for import: 50,000 rows of 12 columns as .xlsx and as CSV. Prints
// the time per read and, as counters, the peak memory one read adds to the process and the
// file's size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "core/spreadsheet.h"

namespace kr {
namespace {

constexpr int kRows = 50000;

std::vector<SheetOut> clientSheet() {
  SheetOut sheet{"Клиенты", {}, {}};
  for (const char* title : {"Имя", "Телефон", "Telegram", "Откуда", "Что хотел", "Хештеги",
                            "Статус", "Тур", "Продали за", "Комиссия", "Вылет", "Заметки"}) {
    sheet.columns.push_back({title, 0});
  }
  for (int i = 0; i < kRows; i++) {
    auto text = [](std::string t) { return SheetCell{SheetCellKind::text, std::move(t), 0}; };
    sheet.rows.push_back({text("Клиент Тестовый " + std::to_string(i)),
                          text("+998 90 " + std::to_string(1000000 + i)),
                          text("@client" + std::to_string(i)),
                          text("Instagram"),
                          text("Турция, 5 звёзд, всё включено, вылет из Ташкента"),
                          text("#турция #семья"),
                          text("Купил"),
                          text("Анталья, Rixos Premium Belek 5*"),
                          {SheetCellKind::number, "", 2500.5 + i},
                          {SheetCellKind::number, "", 120},
                          {SheetCellKind::date, "2027-05-" + std::to_string(10 + i % 20), 0},
                          text("Перезвонить после обеда. Интересуется ранним бронированием.")});
  }
  return {sheet};
}

std::string csvOf(const SheetOut& sheet) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  for (const auto& c : sheet.columns) header.push_back(c.title);
  rows.push_back(header);
  for (const auto& row : sheet.rows) {
    std::vector<std::string> cells;
    for (const auto& cell : row) {
      cells.push_back(cell.kind == SheetCellKind::number ? std::to_string(cell.number) : cell.text);
    }
    rows.push_back(std::move(cells));
  }
  return writeCsv(rows);
}

// The process's resident memory now and at its peak, in KB (Linux).
size_t statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::string(field).size()));
  }
  return 0;
}

// Peak memory one read adds: memory freed earlier goes back to the system (or the read would
// reuse it unseen) and the kernel's peak is reset to the current size first.
double peakGrowthMb(std::string_view bytes) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  size_t before = statusKb("VmRSS:");
  SheetTable table;
  if (!readSheet(bytes, &table).isOk()) return -1;
  return static_cast<double>(statusKb("VmHWM:") - before) / 1024;
}

void readBench(benchmark::State& state, const std::string& bytes) {
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["peak_MB"] = peakGrowthMb(bytes);
  for (auto _ : state) {
    SheetTable table;
    Status s = readSheet(bytes, &table);
    if (!s.isOk() || table.rows.size() != kRows + 1) state.SkipWithError(s.message.c_str());
    benchmark::DoNotOptimize(table.rows.data());
  }
}

const std::vector<SheetOut>& sheets() {
  static const std::vector<SheetOut> s = clientSheet();
  return s;
}

void BM_readXlsx(benchmark::State& state) {
  static const std::string bytes = [] {
    std::string b;
    if (!writeXlsx(sheets(), &b).isOk()) b.clear();
    return b;
  }();
  readBench(state, bytes);
}
BENCHMARK(BM_readXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_readCsv(benchmark::State& state) {
  static const std::string bytes = csvOf(sheets()[0]);
  readBench(state, bytes);
}
BENCHMARK(BM_readCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_writeXlsx(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes;
    if (!writeXlsx(sheets(), &bytes).isOk()) state.SkipWithError("writeXlsx failed");
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  }
}
BENCHMARK(BM_writeXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kr

BENCHMARK_MAIN();

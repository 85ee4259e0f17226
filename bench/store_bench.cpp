// In-process costs of the store: encoding and decoding the clients list.
#include <benchmark/benchmark.h>

#include <random>

#include "core/client_list.h"
#include "core/store.h"

namespace kr {
namespace {

// Only the id, the number in the name and the two timestamps vary with `i`; the other texts repeat
// in each record, and every id has 12 digits for the sizes used here.
std::vector<json> makeClients(int n) {
  std::vector<json> list;
  for (int i = 0; i < n; i++) {
    list.push_back(
        {{"id", std::to_string(100000000000 + i)},
         {"name", "Клиент Тестовый " + std::to_string(i)},
         {"phone", "+998 90 123 45 67"},
         {"status", "bought"},
         {"wish", "Турция, 5 звёзд, всё включено, вылет из Ташкента, двое взрослых и ребёнок"},
         {"notes", "Перезвонить после обеда. Интересуется ранним бронированием на май."},
         {"tour", "Анталья, Rixos Premium Belek 5*"},
         {"price", "2 500"},
         {"created", 1760000000000LL + i},
         {"owner", "Агент 1"},
         {"agent", "Агент 2"},
         {"tags", "#турция #семья"},
         {"source", "Instagram"},
         {"buyDate", "2026-10-12"},
         {"from", "2027-05-01"},
         {"to", "2027-05-10"},
         {"basePrice", "2 300"},
         {"commission", "120"},
         {"currency", "$"},
         {"createdBy", "Агент 1"},
         {"updated", 1760000000000LL + i},
         {"updatedBy", "Агент 2"},
         {"remind", "2026-12-20"},
         {"called", "2026-11-20"},
         {"tg", "client"}});
  }
  return list;
}

void BM_encodeClients(benchmark::State& state) {
  auto list = makeClients(static_cast<int>(state.range(0)));
  // Holds the size of the last encoding. The list does not change between passes, so that size
  // times the iteration count gives the total for the throughput figure.
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = encodeClients(list);
    bytes = s.size();
    // Without this the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_encodeClients)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_decodeClients(benchmark::State& state) {
  // Built and encoded once before the loop, so the timing covers decoding alone.
  std::string text = encodeClients(makeClients(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // A new list in each pass, so no load meets records left by the one before; creating and
    // destroying it is timed as well.
    ClientList out;
    benchmark::DoNotOptimize(out.load(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_decodeClients)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kr

BENCHMARK_MAIN();

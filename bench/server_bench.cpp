// Whole-process figures of the CRM server: the store at 10,000 to 100,000 clients (start-up,
// first list, saves against the fsync floor, memory), concurrent writers, a lead delivery's hold
// on the store lock, list reads, start-up with a large journal, journal queries. Run by
// bench/run (Release build).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/datadir.h"
#include "core/files.h"
#include "core/store.h"
#include "core/users.h"
#include "leads/incoming.h"
#include "tests/test_util.h"

namespace kr {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string hexId(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%012x", i);
  return buf;
}

// A client as agencies keep them: about 25 keys of realistic sizes.
json realisticClient(int i, std::mt19937& rng) {
  auto num = [&](int lo, int hi) { return std::to_string(lo + rng() % (hi - lo)); };
  return {{"id", hexId(i)},
          {"name", "Клиент Тестовый " + std::to_string(i)},
          {"phone", "+998 90 " + num(100, 999) + " " + num(10, 99) + " " + num(10, 99)},
          {"tg", "client_" + std::to_string(i)},
          {"status", i % 3 == 0 ? "bought" : "new"},
          {"owner", "Агент " + num(1, 6)},
          {"agent", "Агент " + num(1, 6)},
          {"remind", "2026-12-" + num(10, 28)},
          {"called", "2026-11-" + num(10, 28)},
          {"wish", "Турция, 5 звёзд, всё включено, вылет из Ташкента, двое взрослых и ребёнок"},
          {"tags", "#турция #семья"},
          {"notes", "Перезвонить после обеда. Интересуется ранним бронированием на май."},
          {"source", "Instagram"},
          {"tour", "Анталья, Rixos Premium Belek 5*"},
          {"buyDate", "2026-10-" + num(10, 28)},
          {"from", "2027-05-01"},
          {"to", "2027-05-10"},
          {"price", num(1000, 5000) + " 000"},
          {"basePrice", num(900, 1000) + " 000"},
          {"commission", num(50, 300)},
          {"currency", "$"},
          {"created", 1760000000000LL + i},
          {"createdBy", "Агент 1"},
          {"updated", 1760000000000LL + i},
          {"updatedBy", "Агент 2"}};
}

struct Server {
  test::TempDir dir;
  int port = test::freePort();
  test::Child proc;
  std::string bin;

  Server(const std::string& binDir, int clientsCount, int journalLines) {
    bin = binDir + "/kalmorin-crm";
    std::mt19937 rng(1);
    std::string list = "[";
    for (int i = 0; i < clientsCount; i++) {
      if (i) list += ",";
      list += realisticClient(i, rng).dump();
    }
    list += "]";
    test::writeText(dir.file(kClientsFile), list);
    UsersFile staff;
    User head;
    head.id = "aaaaaaaaaa";
    head.name = "Руководитель";
    head.role = "admin";
    head.created = 1;
    staff.users.push_back(head);
    staff.sessions[kToken] = Session{head.id};  // in clear, as older versions kept it
    staff.avaInit = true;
    test::writeText(dir.file(kStaffFile), encodeUsersFile(staff));
    std::ofstream log(dir.file("Лавента - журнал.jsonl"));
    for (int i = 0; i < journalLines; i++) {
      log << json{{"t", 1760000000000LL + i},
                  {"u", "Агент " + std::to_string(i % 5)},
                  {"a", "update"},
                  {"k", "tour"},
                  {"id", hexId(i % 5000)},
                  {"n", "Клиент Тестовый " + std::to_string(i % 5000)},
                  {"d", "Телефон: — → +998 90 123 45 67; Заметки изменены"}}
                 .dump()
          << "\n";
    }
  }
  double start() {
    auto t0 = Clock::now();
    proc = test::spawn(
        {bin, "serve"},
        {"KR_DATA=" + dir.path, "KR_LISTEN=127.0.0.1:" + std::to_string(port),
         "KR_TIME_TRACE_URL=http://127.0.0.1:9/", "KR_TIME_DATE_URL=http://127.0.0.1:9/"},
        dir.path);
    test::waitForPort(port, 120);
    return msSince(t0);
  }
  // A line of the process's status in KiB: "VmHWM" (peak) or "VmRSS" (now).
  long statusKiB(const std::string& key) {
    std::ifstream st("/proc/" + std::to_string(proc.pid) + "/status");
    std::string line;
    while (std::getline(st, line)) {
      if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
  }
  long peakKiB() { return statusKiB("VmHWM"); }
  ~Server() { proc.kill(); }
};

// Writing the same bytes as a save does: the clients file and the backup, each through
// write, fsync and rename.
double floorMs(const std::string& bytes, const std::string& dir, int rounds) {
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    for (const char* name : {"/a.json", "/b.json"}) {
      if (!writeAtomic(dir + name, bytes).isOk()) std::printf("floor write failed\n");
    }
  }
  return msSince(t0) / rounds;
}

// The floor of a list reply: the same bytes sent as a file by a plain loopback HTTP server, the
// mean of five fetches after one to warm up.
double fileFloorMs(const std::string& bytes) {
  test::TempDir dir;
  test::writeText(dir.file("list.json"), bytes);
  httplib::Server srv;
  srv.set_mount_point("/", dir.path);
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  httplib::Client c("127.0.0.1", port);
  c.set_decompress(false);
  c.Get("/list.json");
  auto t0 = Clock::now();
  for (int i = 0; i < 5; i++) c.Get("/list.json");
  double ms = msSince(t0) / 5;
  srv.stop();
  t.join();
  return ms;
}

// Pages reloading the list together after a change, each accepting gzip: the slowest answer.
double reloadTogether(int port, const httplib::Headers& h, int pages) {
  auto t0 = Clock::now();
  std::vector<std::thread> all;
  for (int i = 0; i < pages; i++) {
    all.emplace_back([&] {
      httplib::Client w("127.0.0.1", port);
      w.set_decompress(false);
      httplib::Headers wh = h;
      wh.emplace("Accept-Encoding", "gzip");
      w.Get("/api/clients", wh);
    });
  }
  for (std::thread& t : all) t.join();
  return msSince(t0);
}

// Saves the client `rounds` times with a changed note; the mean time of one save.
double timedSaves(httplib::Client& c, const httplib::Headers& h, json client, int rounds) {
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    client["notes"] = "правка " + std::to_string(i);
    auto r = c.Put("/api/clients/" + client["id"].get<std::string>(), h, client.dump(),
                   "application/json");
    if (!r || r->status != 200) std::printf("save failed\n");
  }
  return msSince(t0) / rounds;
}

void saves(const std::string& binDir, int n) {
  Server s(binDir, n, 0);
  s.start();
  httplib::Client c("127.0.0.1", s.port);
  httplib::Headers h = {{"X-Token", kToken}};
  auto list = c.Get("/api/clients", h);
  json client = json::parse(list->body)["clients"][n / 2];
  const int rounds = n >= 50000 ? 10 : 30;
  double save = timedSaves(c, h, client, rounds);
  std::string bytes = test::readAll(s.dir.file(kClientsFile));
  double floor = floorMs(bytes, s.dir.path, rounds);
  std::printf("save of one client, %6d clients (%5.1f MB): %7.2f ms; floor %7.2f ms; ratio %.2f\n",
              n, bytes.size() / 1e6, save, floor, save / floor);
  if (n == 10000) {
    const int reads = 50;
    auto t0 = Clock::now();
    for (int i = 0; i < reads; i++) c.Get("/api/clients", h);
    std::printf("GET /api/clients, %d clients: %.2f ms\n", n, msSince(t0) / reads);
  }
}

void startup(const std::string& binDir) {
  const int clients = 100000, lines = 200000;
  Server s(binDir, clients, lines);
  size_t fileSize = std::filesystem::file_size(s.dir.file(kClientsFile));
  double up = s.start();
  httplib::Client c("127.0.0.1", s.port);
  httplib::Headers h = {{"X-Token", kToken}};
  auto t0 = Clock::now();
  c.Get("/api/rev", h);
  double firstCall = msSince(t0);
  t0 = Clock::now();
  c.Get("/api/log?limit=50", h);
  double journalLoad = msSince(t0);
  std::printf(
      "start-up, %d clients (%.1f MB) + %d journal lines: port open after %.0f ms, "
      "first call %.1f ms (first answer %.0f ms, goal 400), first journal read (loads it) %.0f ms, peak memory %.1f MB\n",
      clients, fileSize / 1e6, lines, up, firstCall, up + firstCall, journalLoad, s.peakKiB() / 1024.0);
  const int queries = 20;
  t0 = Clock::now();
  for (int i = 0; i < queries; i++)
    c.Get("/api/log?q=%D0%BA%D0%BB%D0%B8%D0%B5%D0%BD%D1%82%204999", h);
  std::printf("GET /api/log with a text filter over %d entries: %.1f ms\n", lines,
              msSince(t0) / queries);
  std::printf("(server for wrk: port %d, token %s)\n", s.port, kToken);
  if (std::getenv("KR_BENCH_WRK")) {
    std::string cmd = "wrk -t2 -c64 -d5s -H 'X-Token: " + std::string(kToken) +
                      "' http://127.0.0.1:" + std::to_string(s.port) + "/api/rev";
    std::fflush(stdout);
    std::system(cmd.c_str());
  }
}

// The store at an agency's size: start-up to the first answer, the first whole list, one save
// against its fsync floor, peak memory and memory at rest, each beside the file's size; answers
// the memory at rest in MB.
double scale(const std::string& binDir, int n) {
  Server s(binDir, n, 0);
  double fileMB = std::filesystem::file_size(s.dir.file(kClientsFile)) / 1e6;
  auto t0 = Clock::now();
  s.proc =
      test::spawn({s.bin, "serve"},
                  {"KR_DATA=" + s.dir.path, "KR_LISTEN=127.0.0.1:" + std::to_string(s.port),
                   "KR_TIME_TRACE_URL=http://127.0.0.1:9/", "KR_TIME_DATE_URL=http://127.0.0.1:9/"},
                  s.dir.path);
  httplib::Headers h = {{"X-Token", kToken}};
  double firstAnswer = -1;
  while (msSince(t0) < 120000) {
    httplib::Client probe("127.0.0.1", s.port);
    probe.set_connection_timeout(0, 20000);
    if (auto r = probe.Get("/api/rev", h); r && r->status == 200) {
      firstAnswer = msSince(t0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  httplib::Client c("127.0.0.1", s.port);
  c.set_decompress(false);  // else the client asks for gzip, and the first GET would time that
  t0 = Clock::now();
  json client;
  double firstList = 0;
  {
    // Counted, not kept: a first body kept by this process would time its own memory growing.
    size_t got = 0;
    c.Get("/api/clients", h, [&](const char*, size_t size) { return (got += size) > 0; });
    firstList = msSince(t0);
    client = json::parse(c.Get("/api/clients", h)->body)["clients"][n / 2];
  }
  // The list again at the same revision, as many pages reload it: plain and gzip, each beside
  // the same bytes sent as a file.
  auto warm = [&](bool gzip, double* floor) {
    httplib::Client w("127.0.0.1", s.port);
    w.set_decompress(false);
    httplib::Headers wh = h;
    if (gzip) wh.emplace("Accept-Encoding", "gzip");
    std::string body = w.Get("/api/clients", wh)->body;
    auto t1 = Clock::now();
    for (int i = 0; i < 5; i++) w.Get("/api/clients", wh);
    double ms = msSince(t1) / 5;
    *floor = fileFloorMs(body);
    return ms;
  };
  double plainFloor = 0, gzipFloor = 0;
  double warmPlain = warm(false, &plainFloor), warmGzip = warm(true, &gzipFloor);
  const int rounds = 5;
  double save = timedSaves(c, h, client, rounds);
  const int pages = 8;
  double together = reloadTogether(s.port, h, pages);
  // A rule that reads every whole card under the store lock: the mailing's recipient count.
  auto t2 = Clock::now();
  c.Post("/api/broadcast/preview", h, "{}", "application/json");
  double preview = msSince(t2);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double idleMB = s.statusKiB("VmRSS") / 1024.0, peakMB = s.peakKiB() / 1024.0;
  std::string bytes = test::readAll(s.dir.file(kClientsFile));
  double floor = floorMs(bytes, s.dir.path, rounds);
  std::printf(
      "%6d clients, file %5.1f MB: first answer %6.0f ms (goal 400 at 100000); first GET "
      "/api/clients %5.0f ms, again %5.0f ms (the same bytes as a file %5.0f ms, %.2fx, goal "
      "1.2x), again with gzip %5.0f ms (as a file %5.0f ms, %.2fx); one save %6.1f ms "
      "(floor %6.1f, %.2fx); after it, %d pages reload with gzip together %5.0f ms; mailing preview (every card read) %5.0f ms; peak memory "
      "%5.0f MB (%.1fx the file, goal 2.5x); at rest %5.0f MB "
      "(%.1fx, goal 2x + base)\n",
      n, fileMB, firstAnswer, firstList, warmPlain, plainFloor, warmPlain / plainFloor, warmGzip,
      gzipFloor, warmGzip / gzipFloor, save, floor, save / floor, pages, together, preview, peakMB,
      peakMB / fileMB, idleMB, idleMB / fileMB);
  std::fflush(stdout);
  return idleMB;
}

// Sixteen staff saving different clients at once: saves per second and the median wait.
void concurrentWriters(const std::string& binDir, int n) {
  Server s(binDir, n, 0);
  s.start();
  httplib::Headers h = {{"X-Token", kToken}};
  json all = json::parse(httplib::Client("127.0.0.1", s.port).Get("/api/clients", h)->body);
  auto revNow = [&] {
    return json::parse(httplib::Client("127.0.0.1", s.port).Get("/api/rev", h)->body)["rev"]
        .get<int64_t>();
  };
  int64_t rev0 = revNow();
  const int writers = 16, each = 5;
  std::vector<std::vector<double>> waits(writers);
  std::atomic<int> failed{0};
  auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; w++) {
    threads.emplace_back([&, w] {
      httplib::Client c("127.0.0.1", s.port);
      c.set_read_timeout(300, 0);
      json client = all["clients"][w * (n / writers)];
      for (int i = 0; i < each; i++) {
        client["notes"] = "правка " + std::to_string(i);
        auto t1 = Clock::now();
        auto r = c.Put("/api/clients/" + client["id"].get<std::string>(), h, client.dump(),
                       "application/json");
        waits[w].push_back(msSince(t1));
        if (!r || r->status != 200)
          failed++;
        else
          client = json::parse(r->body)["client"];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  double total = msSince(t0);
  std::vector<double> all_waits;
  for (const auto& v : waits) all_waits.insert(all_waits.end(), v.begin(), v.end());
  std::sort(all_waits.begin(), all_waits.end());
  std::printf(
      "%d writers at once, %d clients: %.1f saves/s, median wait %.0f ms, %d failed, "
      "%lld writes of the file for %d saves\n",
      writers, n, writers * each / (total / 1000), all_waits[all_waits.size() / 2], failed.load(),
      static_cast<long long>(revNow() - rev0), writers * each);
  std::fflush(stdout);
}

// A Meta sync's delivery of 100 new leads at 50,000 clients, in this process: the time the
// store lock is held, lead by lead (one write each) and as one delivery.
void leadDelivery() {
  test::TempDir dir;
  dataDir = dir.path;
  std::mt19937 rng(1);
  std::string list = "[";
  for (int i = 0; i < 50000; i++) list += (i ? "," : "") + realisticClient(i, rng).dump();
  test::writeText(dir.file(kClientsFile), list + "]");
  auto leads = [](int from) {
    std::vector<IncomingLead> out;
    for (int i = from; i < from + 100; i++) {
      IncomingLead l;
      l.leadId = "meta-" + std::to_string(i);
      l.name = "Заявка " + std::to_string(i);
      l.phone = "+998 33 " + std::to_string(1000000 + i);
      l.source = "Instagram";
      l.created = 1765000000;
      out.push_back(std::move(l));
    }
    return out;
  };
  Store one;
  StoreInUse use(one);
  loadStore();
  auto t0 = Clock::now();
  for (const IncomingLead& l : leads(0)) addIncoming(l);
  double byLead = msSince(t0);
  t0 = Clock::now();
  addIncoming(leads(100));
  double together = msSince(t0);
  std::printf(
      "100 leads at 50000 clients, store lock held: lead by lead %.0f ms, as one delivery "
      "%.0f ms\n",
      byLead, together);
  std::fflush(stdout);
}

// A refused sign-in must take as long for a name that exists as for one that does not.
void signInTimes(const std::string& binDir) {
  Server s(binDir, 0, 0);
  s.start();
  httplib::Client c("127.0.0.1", s.port);
  auto median = [&](const std::string& name, int from) {
    std::vector<double> ms;
    for (int i = 0; i < 21; i++) {
      // Each from its own address, so that the per-address limit does not answer instead.
      httplib::Headers h = {{"X-Forwarded-For", "198.51.100." + std::to_string(from + i)}};
      json body = {{"name", name}, {"password", "wrong"}};
      auto t0 = Clock::now();
      c.Post("/api/login", h, body.dump(), "application/json");
      ms.push_back(msSince(t0));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  double known = median("Руководитель", 0);
  double unknown = median("Никто", 100);
  std::printf("refused sign-in, median of 21: known name %.1f ms, unknown name %.1f ms\n", known,
              unknown);
}

}  // namespace
}  // namespace kr

int main(int argc, char** argv) {
  std::string binDir = argc > 1 ? argv[1] : ".";
  if (argc > 2) {  // one size only: server_bench BIN_DIR CLIENTS
    kr::scale(binDir, std::atoi(argv[2]));
    return 0;
  }
  std::vector<double> rest;
  for (int n : {10000, 50000, 100000}) rest.push_back(kr::scale(binDir, n));
  // What 10,000 more clients add to an idle cloud server, beyond its fixed base.
  std::printf("idle memory per 10000 clients: %.1f MB (from 10000 to 100000 clients)\n",
              (rest[2] - rest[0]) / 9);
  kr::concurrentWriters(binDir, 50000);
  kr::leadDelivery();
  for (int n : {1000, 10000, 50000}) kr::saves(binDir, n);
  kr::startup(binDir);
  kr::signInTimes(binDir);
  return 0;
}

// The local store: a chat of 2 000 stored messages opened (its newest page
// read, taken into the screen and drawn; target 10 ms), all 2 000 read, a
// 60-message page written on the writer (target 2 ms), a reload of 10 000
// chats that changes 3 (target: 3 rows written), and the disk a stored
// message takes (target 700 bytes); finding words among 200 000 stored
// messages (a common word, a rare word, a word's start; target 20 ms to
// the first 50) and the size of the index (target 40 % of the texts).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <random>
#include <string>

#include "api/chats_reader.hpp"
#include "json/json.hpp"
#include "screens.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "stored_messages.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nemta;
using bench::message;
using bench::page;

// A store in a folder of its own, removed afterwards.
struct TempStore {
  TempStore() {
    std::random_device rd;
    dir = fs::temp_directory_path() / fmt::format("nemta-store-bench-{}", rd());
    store = store::Store::open(dir.string(), "u_me").store;
  }
  ~TempStore() {
    store.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<store::Store> store;
};

// A chat of 2 000 messages, stored page by page as paging back gives them.
void fill(store::Store& s, const std::string& cid) {
  s.writePage(cid, page(1940, 60, true), "");
  for (int from = 1880; from >= 0; from -= 60) {
    s.writePage(cid, page(from, 60, from > 0), fmt::format("m{}", from + 60));
  }
}

void BM_OpenStoredChat(benchmark::State& state) {
  TempStore t;
  fill(*t.store, "c0");
  for (auto _ : state) {
    state.PauseTiming();
    auto m = bench::screen(100);
    bench::update(*m, term::KeyMsg{"enter"});
    const std::uint64_t visit = m->conv.visit();
    state.ResumeTiming();
    std::optional<MessagesResp> p = t.store->latest("c0", 60);
    bench::update(*m, tui::storedMsg{"c0", visit, std::make_shared<MessagesResp>(std::move(*p))});
    benchmark::DoNotOptimize(m->View());
  }
  state.SetLabel("target <= 10 ms");
}

void BM_ReadAllOf2000(benchmark::State& state) {
  TempStore t;
  fill(*t.store, "c0");
  for (auto _ : state) {
    std::optional<MessagesResp> p = t.store->latest("c0", 2000);
    benchmark::DoNotOptimize(p->Messages.size());
  }
}

void BM_WritePage60(benchmark::State& state) {
  TempStore t;
  fill(*t.store, "c0");
  int from = 2000;
  for (auto _ : state) {
    // Each a newest page with 60 new messages: the oldest go past the
    // chat's bound.
    state.PauseTiming();
    MessagesResp p = page(from, 60, true);
    from += 60;
    state.ResumeTiming();
    t.store->writePage("c0", p, "");
  }
  state.SetLabel("target <= 2 ms");
}

// The same, into chats still under their bound: nothing leaves.
void BM_WritePage60UnderTheBound(benchmark::State& state) {
  TempStore t;
  fill(*t.store, "c0");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MessagesResp p = page(0, 60, true);
    const std::string cid = fmt::format("fresh{}", n++);
    state.ResumeTiming();
    t.store->writePage(cid, p, "");
  }
}

std::string body(const std::vector<Chat>& chats) {
  std::string out = R"({"ok":true,"chats":[)";
  for (std::size_t i = 0; i < chats.size(); ++i) {
    if (i) out += ',';
    out += json::encode(chats[i]);
  }
  return out + "]}";
}

void BM_ReloadThreeChanged(benchmark::State& state) {
  TempStore t;
  std::vector<Chat> chats = bench::chats(10000);
  ChatsReader reader;
  ChatList list;
  reader.read(body(chats), nullptr, list);
  t.store->writeChats(list);
  std::vector<std::string> bodies;
  for (int k = 0; k < 2; ++k) {
    for (const int i : {5, 500, 5000})
      chats[static_cast<std::size_t>(i)].Unread += 1;
    bodies.push_back(body(chats));
  }
  std::size_t n = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reader.read(bodies[n++ % 2], nullptr, list);
    state.ResumeTiming();
    t.store->writeChats(list);
    rows = t.store->rowsWritten();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel("target: 3 rows");
}

void BM_ReadTenThousandChats(benchmark::State& state) {
  TempStore t;
  t.store->writeChats(ChatList(bench::chats(10000)));
  for (auto _ : state)
    benchmark::DoNotOptimize(t.store->chats());
  state.SetLabel("at start, before the first frame");
}

void BM_DiskPerMessage(benchmark::State& state) {
  double perMessage = 0;
  for (auto _ : state) {
    TempStore t;
    for (int c = 0; c < 20; ++c)
      fill(*t.store, fmt::format("c{}", c));
    const std::int64_t count = t.store->messageCount();
    t.store.reset();  // the WAL goes into the file when the last connection closes
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(t.dir))
      bytes += e.file_size();
    perMessage = static_cast<double>(bytes) / static_cast<double>(count);
  }
  state.counters["bytes_per_message"] = perMessage;
  state.SetLabel("target <= 700 bytes");
}

const TempStore& twoHundredThousand() {
  static const TempStore* t = [] {
    auto* made = new TempStore;
    bench::storeTwoHundredThousand(*made->store);
    return made;
  }();
  return *t;
}

// A common word, a rare word and a word's start, to the first 50 and to
// the 201 the find line asks for (200 shown, one more to know of more).
void BM_Find(benchmark::State& state) {
  static const char* const kQueries[] = {"и", "аметист", "встр"};
  const char* query = kQueries[state.range(0)];
  const auto limit = static_cast<std::size_t>(state.range(1));
  const TempStore& t = twoHundredThousand();
  std::size_t found = 0;
  for (auto _ : state)
    found = t.store->find(query, limit).size();
  state.counters["found"] = static_cast<double>(found);
  state.SetLabel(fmt::format("\"{}\" in {} messages, first {}, target <= 20 ms to 50", query,
                             t.store->messageCount(), limit));
}

void BM_IndexSize(benchmark::State& state) {
  const TempStore& t = twoHundredThousand();
  double share = 0;
  for (auto _ : state) {
    auto db = store::Connection::open((t.dir / "store.db").string(), std::chrono::seconds(1));
    const std::int64_t index = db->number(
                                     "SELECT (SELECT sum(length(block)) FROM found_data) + "
                                     "(SELECT sum(length(term)) + 16 * count(*) FROM found_idx)")
                                   .value_or(0);
    const std::int64_t texts =
        db->number("SELECT sum(length(CAST(json_extract(body, '$.text') AS BLOB))) FROM messages")
            .value_or(1);
    share = static_cast<double>(index) / static_cast<double>(texts);
  }
  state.counters["index_share_of_texts"] = share;
  state.SetLabel("target <= 0.40");
}

BENCHMARK(BM_OpenStoredChat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllOf2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePage60)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_WritePage60UnderTheBound)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ReloadThreeChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenThousandChats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskPerMessage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Find)->ArgsProduct({{0, 1, 2}, {50, 201}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Decoding the service's largest answers: a chat list of 10 000 chats (about
// 4 MB) and a page of 60 messages. The baseline is nlohmann's own parse of
// the same text, so figures read as a ratio to it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/chats_reader.hpp"
#include "api/packed_chats.hpp"
#include "api/records.hpp"
#include "json/json.hpp"

namespace {

// Only the "chats" key is mapped, though the body also carries "ok" and "csrf". This is a local
// type, distinct from the nemta::ChatList that the reader fills further down.
struct ChatList {
  std::vector<nemta::Chat> Chats;
  static constexpr auto jsonFields() {
    return std::array{nemta::json::field<&ChatList::Chats>("chats")};
  }
};

// The text depends on n alone, so every benchmark asking for the same n works on identical bytes.
// Ids run from c0 to c(n-1), and a comma goes before each chat but the first.
std::string chatList(int n) {
  std::string out = R"({"ok":true,"csrf":"tok","chats":[)";
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    // Doubled braces are fmt's escape for literal ones. Arguments 2 and 3 each fill two fields:
    // is_group with muted, and online with last_mine. For i = 17 this gives kind "private",
    // is_group and muted false, online and last_mine true, last_ts 1700000017, unread 3 and an
    // empty draft; only multiples of 11 carry a draft.
    out += fmt::format(
        R"({{"id":"c{0}","title":"Чат номер {0} — команда разработки","kind":"{1}",)"
        R"("is_group":{2},"peer":{{"id":"u{0}","username":"user{0}","online":{3}}},)"
        R"("preview":"Последнее сообщение в чате {0}: встречаемся завтра в десять утра у входа, не опаздывайте 🙂",)"
        R"("last_id":"m{0}","last_mine":{3},"last_ts":{4},"unread":{5},"muted":{2},)"
        R"("pinned":false,"draft":"{6}","can_send":true,"avatar":"https://cdn.example/a/{0}.jpg",)"
        R"("extra":{{"color":"#aabbcc","flags":[1,2,3]}}}})",
        i, i % 3 ? "private" : "group", i % 3 ? "false" : "true", i % 2 ? "true" : "false",
        1700000000 + i, i % 7, i % 11 ? "" : "черновик");
  }
  return out + "]}";
}

// Senders cycle through u0 to u4 by i % 5, and the users object at the end holds exactly those
// five keys, so each sender has an entry. Each message replies to the one before it, except
// message 0, which names itself.
std::string messagePage() {
  std::string out = R"({"chat":{"id":"c1","title":"Команда","is_group":true,"members":12,)"
                    R"("can_send":true},"messages":[)";
  for (int i = 0; i < 60; ++i) {
    if (i) out += ',';
    out += fmt::format(
        R"({{"id":"m{0}","sender_id":"u{1}","mine":{2},"kind":"text",)"
        R"("text":"Сообщение {0}: длинный текст о планах на неделю, с эмодзи 🎉 и ссылкой https://example.org/{0}",)"
        R"("media":[{{"type":"image","name":"photo{0}.jpg","duration":0}}],)"
        R"("reply":{{"id":"m{3}","sender_id":"u2","text":"вопрос","kind":"text"}},)"
        R"("reactions":[{{"emoji":"👍","count":{0}}}],"ts":{4},"edited":false,)"
        R"("deleted":false,"forwarded":false}})",
        i, i % 5, i % 2 ? "true" : "false", i > 0 ? i - 1 : 0, 1700000000 + i * 60);
  }
  out += R"(],"users":{)";
  for (int u = 0; u < 5; ++u) {
    if (u) out += ',';
    out +=
        fmt::format(R"("u{0}":{{"id":"u{0}","username":"user{0}","name":"Пользователь {0}"}})", u);
  }
  return out + R"(},"peer_read_ts":1700000000,"has_more":true})";
}

void BM_ParseOnly_ChatList(benchmark::State& state) {
  const std::string body = chatList(10000);
  for (auto _ : state) {
    // With exceptions turned off, malformed text would yield a discarded value instead of
    // throwing. The value dies inside the loop, so freeing the tree is part of the measured time.
    auto v = nemta::json::Json::parse(body, nullptr, false);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

void BM_Decode_ChatList(benchmark::State& state) {
  const std::string body = chatList(10000);
  for (auto _ : state) {
    // A fresh list each round makes decode start from empty, and its destruction is timed as well.
    ChatList list;
    benchmark::DoNotOptimize(nemta::json::decode(body, list));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  state.counters["bytes"] = static_cast<double>(body.size());
}

// A list read again with three chats changed, one of them moved to the
// top, as a busy minute gives it: what the reader decodes and copies.
void BM_ReadAgain_ThreeChanged(benchmark::State& state) {
  const std::string before = chatList(10000);
  std::string after = before;
  // The closing quote in each id keeps "c17" from matching c170 or c1700.
  for (const char* id : {"c17\"", "c4242\"", "c9000\""}) {
    const std::size_t at = after.find(std::string("\"id\":\"") + id);
    // The word is 11 Cyrillic letters of two bytes each, hence 22 bytes. The search starts at the
    // chat's id, which comes before its preview, so the hit lies in that same chat.
    after.replace(after.find("встречаемся", at), 22, "НОВОЕ");
  }
  // c17 to the top.
  const std::size_t from = after.find(R"({"id":"c17")");
  // The range stops at the comma before c18, so the moved text is the bare object without
  // separators.
  const std::size_t to = after.find(R"(,{"id":"c18")");
  const std::string moved = after.substr(from, to - from);
  // Starting one byte early also removes the comma before c17, leaving c16 and c18 joined by a
  // single comma. The insertion then supplies its own comma after the object.
  after.erase(from - 1, to - from + 1);
  after.insert(after.find("[{") + 1, moved + ",");
  nemta::ChatsReader reader;
  nemta::ChatList list;
  // This first read gives the reader something to compare with. The loop then begins with the
  // altered body and alternates, so each read differs from the previous one in the same three
  // chats.
  reader.read(before, nullptr, list);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (!reader.read(flip ? after : before, nullptr, list) ||
        std::ranges::count(list.change.from, nemta::ChatsChange::kChanged) != 3) {
      state.SkipWithError("not read as three changed");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(before.size());
  state.SetLabel("target <= 4 ms with the screen's part");
}

void BM_ParseOnly_MessagePage(benchmark::State& state) {
  const std::string body = messagePage();
  for (auto _ : state) {
    auto v = nemta::json::Json::parse(body, nullptr, false);
    benchmark::DoNotOptimize(v);
  }
}

void BM_Decode_MessagePage(benchmark::State& state) {
  const std::string body = messagePage();
  for (auto _ : state) {
    nemta::MessagesResp page;
    benchmark::DoNotOptimize(nemta::json::decode(body, page));
  }
  state.counters["bytes"] = static_cast<double>(body.size());
}

// Far past the usual sizes: 100 000 chats (about 57 MB) decoded into the
// packed list, with how much the process's peak grows above the body it
// already holds.
std::int64_t statusKiB(const char* key) {
  // Gives 0 if the file can't be opened or no line starts with the key. The key should include its
  // colon, as in "VmRSS:"; atoll then skips the blanks and stops before the unit.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::int64_t value = 0;
  const std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, key, keyLength) == 0) value = std::atoll(line + keyLength);
  }
  std::fclose(f);
  return value;
}

struct PackedList {
  nemta::PackedChats Chats;
  static constexpr auto jsonFields() {
    return std::array{nemta::json::field<&PackedList::Chats>("chats")};
  }
};

void BM_Decode_HundredThousandChats(benchmark::State& state) {
  const std::string body = chatList(100000);
  double peakMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // What the last round freed goes back first, then writing 5 sets the
    // peak back to what is resident now.
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const std::int64_t before = statusKiB("VmRSS:");
    state.ResumeTiming();
    // The list is still alive when the peak is read, and it is destroyed after timing resumes, so
    // releasing it counts towards the time.
    PackedList list;
    benchmark::DoNotOptimize(nemta::json::decode(body, list));
    state.PauseTiming();
    // The body is already resident in `before`, so the subtraction leaves it out. A growth of
    // 51200 KiB comes out as 50 MiB, and the largest round is kept.
    peakMiB = std::max(peakMiB, static_cast<double>(statusKiB("VmHWM:") - before) / 1024);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(body.size());
  state.counters["peak_MiB_above_body"] = peakMiB;
  state.SetLabel("target <= 500 ms and <= 60 MiB");
}

BENCHMARK(BM_ParseOnly_ChatList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_ChatList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAgain_ThreeChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly_MessagePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_MessagePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_HundredThousandChats)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// The screen's own costs: View of a 200x60 screen with 100 and with 10 000
// chats (only the visible rows are built, so the two should match; target
// 0.7 ms), renderMsgs of 60 messages, one Update with a 10 000-chat list,
// a page of 50 000 messages: opening it, and a selection move in it with
// the frame after it (target 16 ms); and a history of 10 000: an older page
// put above it with the frame (target 5 ms), a selection move (target
// 1 ms), the memory a loaded message takes (target 1 KiB), finding a text
// in none of them (target 5 ms); and a letter typed into a field of five
// lines (target 1 ms, 8 bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "api/chats_reader.hpp"
#include "json/json.hpp"
#include "screens.hpp"
#include "term/renderer.hpp"

namespace {

using namespace nemta;
using bench::chats;
using bench::screen;

void BM_View(benchmark::State& state) {
  auto m = screen(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(m->View());
  state.SetLabel("target <= 0.7 ms");
}

void BM_RenderMsgs60(benchmark::State& state) {
  auto m = screen(10);
  m->openChat("c1");
  std::vector<Message> msgs;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (int i = 0; i < 60; ++i) {
    Message msg;
    msg.ID = "m" + std::to_string(i);
    msg.SenderID = i % 3 ? "u1" : "u_me";
    msg.Mine = i % 3 == 0;
    msg.TS = now - (60 - i) * 700;
    msg.Text = "Сообщение " + std::to_string(i) +
               ": длинный текст о планах на неделю, с эмодзи 🎉 "
               "и ещё немного слов, чтобы строка переносилась";
    if (i % 10 == 0) msg.Reactions = {{"👍", 3}};
    msgs.push_back(std::move(msg));
  }
  MessagesResp page;
  page.Messages = msgs;
  m->conv.open("c0", nullptr);
  m->conv.takePage(page, m->session.now());
  for (auto _ : state)
    m->renderMsgs(true);
}

void BM_UpdateWithTenThousandChats(benchmark::State& state) {
  auto m = screen(10000);
  const std::vector<Chat> list = chats(10000);
  for (auto _ : state) {
    state.PauseTiming();
    tui::chatsMsg msg{list, std::nullopt};
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench::update(*m, std::move(msg)));
  }
}

// A list reload with three of 10 000 chats changed, as the stream gives it:
// the reader's part on the worker, then the screen's update and frame.
void BM_ReloadWithThreeChanged(benchmark::State& state) {
  std::vector<Chat> list = chats(10000);
  const auto body = [](const std::vector<Chat>& l) {
    std::string out = R"({"csrf":"t","chats":[)";
    for (std::size_t i = 0; i < l.size(); ++i)
      out += (i > 0 ? "," : "") + json::encode(l[i]);
    return out + "]}";
  };
  const std::string before = body(list);
  for (const std::size_t i : {17u, 4242u, 9000u}) {
    list[i].Preview = "Новое сообщение";
    ++list[i].Unread;
  }
  std::rotate(list.begin(), list.begin() + 17, list.begin() + 18);  // to the top
  const std::string after = body(list);
  auto m = screen(10);
  ChatsReader reader;
  const auto reload = [&](const std::string& text) {
    ChatList read;
    reader.read(text, nullptr, read);
    bench::update(*m, tui::chatsMsg{std::move(read), std::nullopt});
    return m->View();
  };
  reload(before);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(reload(flip ? after : before));
  }
  state.SetLabel("target <= 4 ms");
}

MessagesResp longPage(int n) {
  MessagesResp page;
  page.Chat.ID = "c1";
  page.Chat.Title = "Чат номер 1";
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  page.Messages.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Message msg;
    msg.ID = "m" + std::to_string(i);
    msg.SenderID = i % 3 ? "u1" : "u_me";
    msg.Mine = i % 3 == 0;
    msg.TS = now - (n - i) * 97;
    msg.Text = "Сообщение " + std::to_string(i) + ": короткий текст о планах на неделю";
    page.Messages.push_back(std::move(msg));
  }
  return page;
}

void BM_OpenPageOf50000(benchmark::State& state) {
  const MessagesResp page = longPage(50000);
  for (auto _ : state) {
    state.PauseTiming();
    auto m = screen(100);
    m->openChat("c1");
    auto copy = std::make_shared<MessagesResp>(page);
    state.ResumeTiming();
    bench::update(*m, tui::msgsMsg{"c1", copy, std::nullopt});
    benchmark::DoNotOptimize(m->View());
  }
}

void BM_SelectionMoveInPageOf50000(benchmark::State& state) {
  auto m = screen(100);
  m->openChat("c1");
  bench::update(*m,
                tui::msgsMsg{"c1", std::make_shared<MessagesResp>(longPage(50000)), std::nullopt});
  bench::update(*m, term::KeyMsg{"tab"});
  int step = 0;
  for (auto _ : state) {
    // Up and down in turn, across the whole page's end.
    bench::update(*m, term::KeyMsg{(step++ / 100) % 2 ? "j" : "k"});
    benchmark::DoNotOptimize(m->View());
  }
  state.SetLabel("target <= 16 ms");
}

// What the program does between reading a "typing" event and writing its
// frame, with 10 000 chats and a chat of 60 messages open: Update, View
// and the renderer's diff (target 2 ms with the thread hand-over).
void BM_TypingEventToFrame(benchmark::State& state) {
  auto m = screen(10000);
  m->openChat("c1");
  MessagesResp page = longPage(60);
  bench::update(*m, tui::msgsMsg{"c1", std::make_shared<MessagesResp>(page), std::nullopt});
  term::Renderer renderer;
  (void)renderer.render(m->View(), 200, 60);
  int n = 0;
  for (auto _ : state) {
    tui::wsEventMsg ev;
    ev.Type = "typing";
    ev.CID = "c1";
    ev.UID = "u1";
    ev.Name = "Собеседник " + std::to_string(n++ % 10);
    bench::update(*m, ev);
    benchmark::DoNotOptimize(renderer.render(m->View(), 200, 60));
  }
  state.SetLabel("target <= 2 ms with the hand-over between threads (bench/memory.py)");
}

// Messages [from, to) of a long chat, each text 100 characters.
std::vector<Message> history(int from, int to) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const std::string text =
      "Договорились, тогда встречаемся у входа в половине седьмого, не опаздывай, "
      "возьми с собой зонт!";
  std::vector<Message> out;
  for (int i = from; i < to; ++i) {
    Message msg;
    msg.ID = "m" + std::to_string(i);
    msg.SenderID = i % 3 ? "u1" : "u_me";
    msg.Mine = i % 3 == 0;
    msg.TS = now - (20000 - i) * 61;
    msg.Text = text;
    out.push_back(std::move(msg));
  }
  return out;
}

std::shared_ptr<MessagesResp> pageOf(std::vector<Message> msgs, bool more) {
  auto page = std::make_shared<MessagesResp>();
  page->Chat.ID = "c1";
  page->Chat.Title = "Чат номер 1";
  page->Chat.CanSend = true;  // a chat one may write in: the field takes text
  page->Messages = std::move(msgs);
  page->HasMore = more;
  return page;
}

// An older page of 60 arriving above 9 940 loaded messages (10 000 after
// it), and the frame drawn then.
void BM_PrependPageTo10000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = screen(100);
    m->openChat("c1");
    bench::update(*m, tui::msgsMsg{"c1", pageOf(history(60, 10000), true), std::nullopt});
    m->conv.scrollBy(-1000000);
    bench::update(*m, term::KeyMsg{"pgup"});
    auto older = pageOf(history(0, 60), true);
    state.ResumeTiming();
    bench::update(*m, tui::olderMsg{"c1", m->conv.visit(), older, std::nullopt});
    benchmark::DoNotOptimize(m->View());
    state.PauseTiming();
    if (m->conv.messages().size() != 10000) state.SkipWithError("the page was not taken");
    m.reset();
    state.ResumeTiming();
  }
  state.SetLabel("target <= 5 ms");
}

void BM_SelectionMoveIn10000(benchmark::State& state) {
  auto m = screen(100);
  m->openChat("c1");
  bench::update(*m, tui::msgsMsg{"c1", pageOf(history(0, 10000), false), std::nullopt});
  bench::update(*m, term::KeyMsg{"tab"});
  int step = 0;
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{(step++ / 100) % 2 ? "j" : "k"});
    benchmark::DoNotOptimize(m->View());
  }
  state.SetLabel("target <= 1 ms");
}

// What a loaded message costs, laid out: heap in use with 10 000 messages
// of 100 characters minus heap in use with none.
void BM_MemoryPerLoadedMessage(benchmark::State& state) {
  double perMessage = 0;
  for (auto _ : state) {
    auto m = screen(100);
    m->openChat("c1");
    bench::update(*m, tui::msgsMsg{"c1", pageOf({}, false), std::nullopt});
    const std::size_t before = mallinfo2().uordblks;
    bench::update(*m, tui::msgsMsg{"c1", pageOf(history(0, 10000), false), std::nullopt});
    const std::size_t after = mallinfo2().uordblks;
    perMessage = static_cast<double>(after - before) / 10000;
  }
  state.counters["bytes_per_message"] = perMessage;
  state.SetLabel("target <= 1024 bytes");
}

// A frame in which the list did change: a move of its selection.
// A query found in none of 10 000 loaded messages of 100 characters: Enter
// in the find line looks through them all (the service has nothing older).
// Arg 0: its first letter is in no message, which are passed over unread;
// 1: it is in every one ("о"), which are all lowered and looked through.
void BM_FindAbsentIn10000(benchmark::State& state) {
  const std::vector<const char*> query =
      state.range(0) == 0 ? std::vector<const char*>{"ж", "и", "р", "а", "ф"}
                          : std::vector<const char*>{"о", "т", "п", "у", "с", "к"};
  const std::string notFound = state.range(0) == 0 ? "Не найдено: жираф" : "Не найдено: отпуск";
  auto m = screen(100);
  m->openChat("c1");
  bench::update(*m, tui::msgsMsg{"c1", pageOf(history(0, 10000), false), std::nullopt});
  for (auto _ : state) {
    state.PauseTiming();
    bench::update(*m, term::KeyMsg{"ctrl+f"});
    bench::update(*m, term::KeyMsg{"ctrl+u"});
    for (const char* k : query)
      bench::update(*m, term::KeyMsg{k});
    state.ResumeTiming();
    bench::update(*m, term::KeyMsg{"enter"});
    state.PauseTiming();
    if (m->status.text != notFound) {
      state.SkipWithError(("the query was found: " + m->status.text).c_str());
      break;
    }
    bench::update(*m, term::KeyMsg{"esc"});
    bench::update(*m, term::KeyMsg{"esc"});
    state.ResumeTiming();
  }
  state.SetLabel("target <= 5 ms");
}

// A frame after `n` or `N` with the query marked in the shown messages:
// "о", which every line holds several times over.
void BM_FrameWithTheQueryMarked(benchmark::State& state) {
  auto m = screen(100);
  m->openChat("c1");
  bench::update(*m, tui::msgsMsg{"c1", pageOf(history(0, 1000), false), std::nullopt});
  bench::update(*m, term::KeyMsg{"ctrl+f"});
  bench::update(*m, term::KeyMsg{"о"});
  bench::update(*m, term::KeyMsg{"enter"});
  int n = 0;
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{n++ % 2 ? "N" : "n"});
    benchmark::DoNotOptimize(m->View());
  }
  if (m->View().find("\x1b[7m") == std::string::npos) state.SkipWithError("nothing marked");
  state.SetLabel("target <= 0.7 ms, as a frame");
}

// A letter typed into a field of five lines, to the frame and the bytes
// written for it.
void BM_TypingInAFiveLineField(benchmark::State& state) {
  auto m = screen(100);
  m->openChat("c1");
  bench::update(*m, tui::msgsMsg{"c1", pageOf(history(0, 60), false), std::nullopt});
  bench::update(*m, term::KeyMsg{"[первая строка\nвторая\nтретья\nчетвёртая\nпятая: ]", true});
  term::Renderer renderer;
  (void)renderer.render(m->View(), 200, 60);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{n++ % 2 ? "backspace" : "ж"});
    bytes = renderer.render(m->View(), 200, 60).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel("target <= 1 ms and <= 8 bytes");
}

void BM_ListMoveAndView(benchmark::State& state) {
  auto m = screen(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{(step++ / 20) % 2 ? "k" : "j"});
    benchmark::DoNotOptimize(m->View());
  }
  state.SetLabel("target <= 0.7 ms");
}

BENCHMARK(BM_View)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListMoveAndView)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingEventToFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenPageOf50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectionMoveInPageOf50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMsgs60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateWithTenThousandChats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadWithThreeChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrependPageTo10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SelectionMoveIn10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAbsentIn10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameWithTheQueryMarked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingInAFiveLineField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryPerLoadedMessage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

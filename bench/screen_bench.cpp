// The screen's own costs: View of a 200x60 screen with 100 and with 10 000
// chats (only the visible rows are built, so the two should match),
// renderMsgs of 60 messages, and one Update with a 10 000-chat list.
#include <benchmark/benchmark.h>

#include <ctime>

#include "screens.hpp"

namespace {

using namespace nemta;
using bench::chats;
using bench::screen;

void BM_View(benchmark::State& state) {
  auto m = screen(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(m->View());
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
  m->conv.takePage(page, m->conversationContext());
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
    benchmark::DoNotOptimize(m->Update(std::move(msg)));
  }
}

BENCHMARK(BM_View)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderMsgs60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateWithTenThousandChats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The screen path: a 200x60 frame built with the styling kit and diffed by
// the renderer, the bytes written for typing one letter and for moving the
// list selection by one row (against a full repaint), and the input parser
// over a megabyte of mixed input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "style/caret.hpp"
#include "style/layout.hpp"
#include "style/style.hpp"
#include "style/text.hpp"
#include "term/input.hpp"
#include "term/renderer.hpp"

namespace {

using nemta::style::Color;
using nemta::style::Style;

// Measures the path from styled strings to terminal bytes, and the way back from input bytes to
// events. One function composes a full frame from a selection and a typed text, and the renderer
// compares each frame with the one it was given before, so every measured render needs an earlier
// one on the same object. Two benchmarks report the size of the returned output rather than time;
// the parser one is independent of the frames.
constexpr int kW = 200;
constexpr int kH = 60;

// Something shaped like the chat screen: a list of two-line rows with a
// selection bar, a divider, a conversation and a message field.
std::string frame(int selected, const std::string& typed) {
  const Style dim = Style().foreground(Color::adaptive("#6b7280", "#8b8fa3"));
  const Style bold = Style().bold();
  const Style sel = Style().background(Color::adaptive("#ede9fe", "#2e2550"));
  const Style header = Style().bold().foreground(Color("#ffffff")).background(Color("#6d28d9"));
  const int listW = 38;
  std::vector<std::string> list;
  // Each chat adds two lines, so the loop stops at 29 chats and 58 lines, which leaves one row
  // each for the header and the footer.
  for (int i = 0; list.size() + 2 <= static_cast<std::size_t>(kH - 2); ++i) {
    std::string title = bold.render("Чат номер " + std::to_string(i)) + "  " +
                        dim.render("12:4" + std::to_string(i % 10));
    std::string preview = dim.render("Последнее сообщение в чате " + std::to_string(i) + " 🙂");
    Style row = Style().width(listW);
    if (i == selected) row = sel.width(listW);
    // Cut before padding, so a long title cannot wrap onto a second line and push the rows below
    // out of step with the other columns.
    list.push_back(row.render(nemta::style::cut(title, listW)));
    list.push_back(row.render(nemta::style::cut(preview, listW)));
  }
  std::string divider;
  for (int i = 0; i < kH - 2; ++i)
    divider += (i ? "\n" : "") + std::string("│");
  std::vector<std::string> chat;
  // 56 messages, the rule and the field make 58 lines, level with the list. Across, 38 + 1 + 161
  // cells fill the 200.
  for (int i = 0; i < kH - 4; ++i) {
    chat.push_back(Style()
                       .width(kW - listW - 1)
                       .render((i % 3 == 0 ? bold.render("Аня") + " " +
                                                 dim.render("10:0" + std::to_string(i % 10)) + " "
                                           : std::string()) +
                               "Сообщение номер " + std::to_string(i) + " о планах на неделю"));
  }
  chat.push_back(std::string(kW - listW - 1, '-'));
  chat.push_back("› " + typed + std::string(nemta::style::kCaret));
  const std::string body = nemta::style::joinHorizontal(
      {nemta::style::joinLines(list), divider, nemta::style::joinLines(chat)});
  return header.width(kW).render("Nemta  @vanya") + "\n" + body + "\n" +
         dim.render(" ↑↓ — чаты · Enter — открыть");
}

void BM_FrameThroughStyleAndRenderer(benchmark::State& state) {
  nemta::term::Renderer r;
  r.render(frame(0, "abc"), kW, kH);
  int sel = 0;
  for (auto _ : state) {
    // The selection changes every round, so the renderer is never handed the frame it already
    // shows, and it stays below 20, within the 29 listed chats.
    sel = (sel + 1) % 20;
    benchmark::DoNotOptimize(r.render(frame(sel, "abc"), kW, kH));
  }
}

void BM_BytesTypingALetter(benchmark::State& state) {
  const std::string before = frame(3, "Привет");
  const std::string after = frame(3, "Привет!");
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new renderer each round starts from the same state: the first render only sets what is on
    // screen, and the second one's size is the answer.
    nemta::term::Renderer r;
    r.render(before, kW, kH);
    bytes = r.render(after, kW, kH).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel("target: no more than 5 bytes");
}

void BM_BytesMovingTheSelection(benchmark::State& state) {
  const std::string before = frame(3, "");
  const std::string after = frame(4, "");
  std::size_t bytes = 0, full = 0;
  for (auto _ : state) {
    nemta::term::Renderer r;
    r.render(before, kW, kH);
    bytes = r.render(after, kW, kH).size();
    // Makes the renderer drop what it knows of the screen; without this the same frame again would
    // have no differences to write.
    r.invalidate();
    full = r.render(after, kW, kH).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["full_repaint"] = static_cast<double>(full);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(full);
  state.SetLabel("target: no more than 434 bytes");
}

void BM_ParserOverAMegabyte(benchmark::State& state) {
  std::string input;
  const std::vector<std::string> pieces = {
      "hello ", "Привет ", "\x1b[A", "\x1b[<0;120;30M", "\x1b[1;5C",
      "\r",     "\x7f",    "😀",      "\x1bj",           "\x1b[200~вставка\nтекста\x1b[201~"};
  for (std::size_t i = 0; input.size() < (1 << 20); ++i)
    input += pieces[i % pieces.size()];
  for (auto _ : state) {
    // One parser takes all the chunks of a round, because a 4096-byte cut can fall inside an
    // escape sequence, a paste or a multi-byte character, whose start must be remembered until the
    // next feed.
    nemta::term::InputParser p;
    std::vector<nemta::term::InputEvent> events;
    for (std::size_t at = 0; at < input.size(); at += 4096) {
      p.feed(std::string_view(input).substr(at, 4096), events);
    }
    benchmark::DoNotOptimize(events.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

BENCHMARK(BM_FrameThroughStyleAndRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesTypingALetter)->Iterations(3);
BENCHMARK(BM_BytesMovingTheSelection)->Iterations(3);
BENCHMARK(BM_ParserOverAMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

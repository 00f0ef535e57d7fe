// Long pasted and remote texts: a 1 MiB paste into a 20-cell field and the
// key after it, the same through the search field of a 10 000-chat screen,
// and the text helpers that see such texts (wrap, cut, fit, clip). Each
// must cost in proportion to the text, never its square.
#include <benchmark/benchmark.h>

#include "screens.hpp"
#include "style/text.hpp"
#include "text/utf8.hpp"
#include "tui/styles.hpp"
#include "widget/textinput.hpp"

namespace {

using namespace nemta;
using bench::screen;

constexpr std::size_t kMiB = 1 << 20;

// Cyrillic words and blanks, cut to `bytes` on a character boundary.
std::string longText(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 32);
  while (out.size() < bytes)
    out += "привет мир, как дела ";
  out.resize(bytes);
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
    out.pop_back();
  if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  return out;
}

term::KeyMsg paste(const std::string& text) {
  return term::KeyMsg{"[" + text + "]", true};
}

void BM_PasteIntoField(benchmark::State& state) {
  const term::KeyMsg key = paste(longText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    widget::TextInput field;
    field.setWidth(20);
    field.focus();
    field.update(key);
    benchmark::DoNotOptimize(field.view());
  }
}

void BM_KeyAfterPaste(benchmark::State& state) {
  widget::TextInput field;
  field.setWidth(20);
  field.focus();
  field.update(paste(longText(kMiB)));
  for (auto _ : state) {
    field.update(term::KeyMsg{"ж"});
    field.update(term::KeyMsg{"left"});
    field.update(term::KeyMsg{"backspace"});
    benchmark::DoNotOptimize(field.view());
  }
}

// "/", the paste and the frame after it, with 10 000 chats to filter.
void BM_PasteIntoSearch(benchmark::State& state) {
  const term::KeyMsg key = paste(longText(kMiB));
  auto m = screen(10000);
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{"/"});
    bench::update(*m, key);
    benchmark::DoNotOptimize(m->View());
    state.PauseTiming();
    bench::update(*m, term::KeyMsg{"esc"});
    state.ResumeTiming();
  }
}

void BM_TypeAfterPasteIntoSearch(benchmark::State& state) {
  auto m = screen(10000);
  bench::update(*m, term::KeyMsg{"/"});
  bench::update(*m, paste(longText(kMiB)));
  for (auto _ : state) {
    bench::update(*m, term::KeyMsg{"ж"});
    benchmark::DoNotOptimize(m->View());
  }
}

void BM_WrapLongMessage(benchmark::State& state) {
  const std::string text = longText(kMiB);
  for (auto _ : state)
    benchmark::DoNotOptimize(style::Style().width(77).render(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CutFitClipLongText(benchmark::State& state) {
  const std::string text = longText(kMiB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(style::cut(text, 30));
    benchmark::DoNotOptimize(tui::fit(text, 30));
    benchmark::DoNotOptimize(text::clip(text, 30));
  }
}

BENCHMARK(BM_PasteIntoField)->Arg(64 << 10)->Arg(kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyAfterPaste)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteIntoSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAfterPasteIntoSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapLongMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFitClipLongText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A small full-screen program for the terminal tests: it shows the last key
// and ends on "q".
#include <cstdio>
#include <string>

#include "term/console.hpp"
#include "term/program.hpp"

namespace {

using nemta::term::Cmd;
using Msg = std::variant<nemta::term::KeyMsg, nemta::term::MouseMsg, nemta::term::WindowSizeMsg>;

struct Model {
  std::string last = "-";
  // Both stay 0 until a WindowSizeMsg arrives, so a view drawn before that reads "ready 0x0".
  int width = 0, height = 0;

  Cmd<Msg> Init() { return {}; }
  Cmd<Msg> Update(Msg msg) {
    if (auto* k = std::get_if<nemta::term::KeyMsg>(&msg)) {
      // Returns before `last` is set, so "q" itself is never shown as the last key.
      if (k->name() == "q") return Cmd<Msg>::quit();
      last = k->name();
    } else if (auto* s = std::get_if<nemta::term::WindowSizeMsg>(&msg)) {
      width = s->width;
      height = s->height;
    } else if (auto* m = std::get_if<nemta::term::MouseMsg>(&msg)) {
      // Shares `last` with the keys, so a mouse event at column 3, row 4 replaces the key shown
      // with "mouse 3,4".
      last = "mouse " + std::to_string(m->x) + "," + std::to_string(m->y);
    }
    return {};
  }
  std::string View() const {
    return "ready " + std::to_string(width) + "x" + std::to_string(height) + "\nlast: " + last;
  }
};

}  // namespace

int main() {
  Model model;
  nemta::term::Program<Model, Msg> program(model, nemta::term::LoopOptions{});
  // A failed run exits with 1 and never reaches "bye".
  if (auto r = program.run(); !r) {
    std::fprintf(stderr, "error: %s\n", r.error().c_str());
    return 1;
  }
  // Comes before the farewell: "bye" is printed only if this call returns.
  nemta::term::endAsSignalled();  // as nemta does
  std::printf("bye\n");
  return 0;
}

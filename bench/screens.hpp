// The screens the benchmarks draw: a signed-in model at 200x60 with a list
// of n chats of every look (online and offline peers, muted, unread).
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.hpp"
#include "tui/model.hpp"
#include "tui/runtime.hpp"

namespace nemta::bench {

inline std::vector<Chat> chats(int n) {
  std::vector<Chat> out;
  out.reserve(static_cast<std::size_t>(n));
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  for (int i = 0; i < n; ++i) {
    Chat c;
    c.ID = "c" + std::to_string(i);
    c.Title = "Чат номер " + std::to_string(i);
    c.Preview = "Последнее сообщение в чате " + std::to_string(i) + " 🙂";
    c.LastTS = now - i * 600;
    c.Unread = i % 7;
    c.Muted = i % 5 == 0;
    if (i % 3 == 0) c.Peer = Peer{"u" + std::to_string(i), "user" + std::to_string(i), i % 2 == 0};
    out.push_back(std::move(c));
  }
  return out;
}

// Carries out at once what an update's effects hand over, as the program
// does after each update: here, giving freed memory back.
inline void callHooks(const tui::Cmd& c) {
  static const tui::Runtime runtime = [] {
    tui::Hooks hooks;
    hooks.desktop.returnMemory = [] { platform::releaseFreeMemory(); };
    return tui::Runtime({}, std::move(hooks));
  }();
  if (const auto* b = std::get_if<tui::Cmd::Batch>(&c.kind())) {
    for (const tui::Cmd& member : b->members)
      callHooks(member);
  } else if (const auto* p = std::get_if<tui::Cmd::Perform>(&c.kind())) {
    if (std::holds_alternative<tui::ReturnMemory>(p->effect)) (void)runtime.perform(p->effect);
  }
}

// An update and what the program does with its effects at once.
inline tui::Cmd update(tui::model& m, tui::Msg msg) {
  tui::Cmd c = m.Update(std::move(msg));
  callHooks(c);
  return c;
}

inline std::unique_ptr<tui::model> screen(int n) {
  Me me;
  me.User = {"u_me", "vanya", "Ваня"};
  auto m = tui::newModel(me, true);
  update(*m, term::WindowSizeMsg{200, 60});
  update(*m, tui::chatsMsg{chats(n), std::nullopt});
  return m;
}

}  // namespace nemta::bench

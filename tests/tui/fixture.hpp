// A screen model for tests: no service behind it, a fixed clock in Moscow
// time, notifications and bells recorded, and helpers that read commands
// and drawn lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <limits>
#include <string>
#include <vector>

#include "style/color.hpp"
#include "style/theme.hpp"
#include "support/env.hpp"
#include "support/plain.hpp"
#include "text/width.hpp"
#include "tui/model.hpp"

namespace nemta::tui::testing {

// 2026-12-15 12:00 in Moscow (UTC+3), a Tuesday.
inline constexpr std::int64_t kNow = 1797325200;
inline constexpr std::int64_t kDay = 24 * 3600;

using nemta::testing::plain;

inline std::vector<std::string> plainLines(std::string_view s) {
  std::vector<std::string> out;
  std::string p = plain(s);
  std::size_t start = 0;
  for (;;) {
    auto nl = p.find('\n', start);
    out.push_back(p.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The labels of a command and of every member of a batch; "quit" for quit.
inline std::vector<std::string> labels(const Cmd& c) {
  if (!c) return {};
  if (c.isQuit()) return {"quit"};
  if (c.isBatch()) {
    std::vector<std::string> out;
    for (const auto& m : c.members()) {
      auto sub = labels(m);
      out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
  }
  return {c.label()};
}

inline Chat chat(std::string id, std::string title, std::int64_t unread = 0) {
  Chat c;
  c.ID = std::move(id);
  c.Title = std::move(title);
  c.Unread = unread;
  c.Preview = "привет";
  c.LastTS = kNow - 3600;
  return c;
}

inline Message message(std::string id, std::string sender, std::int64_t ts, std::string text) {
  Message m;
  m.ID = std::move(id);
  m.SenderID = std::move(sender);
  m.TS = ts;
  m.Text = std::move(text);
  return m;
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    nemta::testing::useMoscowTime();
    style::setProfile(style::Profile::kTrueColor);
    style::setDarkBackground(true);
    start();
  }

  // A new model, with the drafts kept from an earlier run.
  void start(Drafts drafts = {}) {
    Me me;
    me.User = {"u_me", "vanya", "Ваня"};
    Hooks hooks;
    hooks.saveNote = [this](bool on) { saved.push_back(on); };
    hooks.desktop.notify = [this](const std::string& t, const std::string& b) {
      notes.emplace_back(t, b);
    };
    hooks.desktop.bell = [] {
      return Cmd::work([]() -> std::optional<Msg> { return std::nullopt; }, "bell");
    };
    m = newModel({}, me, true, std::move(drafts), std::move(hooks));
    m->now = [] { return kNow; };
    m->clock = [this] { return clockNow; };
    m->conv.rememberUser({"u_anya", "anya", "Аня"});
  }

  Cmd size(int w, int h) { return m->Update(term::WindowSizeMsg{w, h}); }
  Cmd key(std::string name, bool paste = false) {
    return m->Update(term::KeyMsg{std::move(name), paste});
  }
  Cmd click(int x, int y, term::MouseButton b = term::MouseButton::kLeft) {
    term::MouseMsg e;
    e.x = x;
    e.y = y;
    e.button = b;
    return m->Update(e);
  }
  Cmd list(std::vector<Chat> chats) { return m->Update(chatsMsg{std::move(chats), std::nullopt}); }
  // A latest page, by default asked for after everything else.
  Cmd page(std::string cid, std::vector<Message> msgs, ChatHead head = {},
           std::uint64_t asked = std::numeric_limits<std::uint64_t>::max()) {
    auto resp = std::make_shared<MessagesResp>();
    if (head.ID.empty()) {
      head.ID = cid;
      head.Title = "Аня";
      head.CanSend = true;
    }
    resp->Chat = head;
    resp->Messages = std::move(msgs);
    return m->Update(msgsMsg{std::move(cid), resp, std::nullopt, 0, asked});
  }
  // Types `text` into an empty search line.
  void search(const std::string& text) {
    m->setSearching(false);
    m->list.clearSearch();
    key("/");
    m->Update(term::KeyMsg{"[" + text + "]", true});
  }
  std::vector<std::string> screen() { return plainLines(m->View()); }

  std::unique_ptr<model> m;
  // The monotonic clock of the load gates, moved by hand.
  LoadGate::Time clockNow = LoadGate::Time{} + std::chrono::hours(1);
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<bool> saved;
};

}  // namespace nemta::tui::testing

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
#include "tui/overload.hpp"
#include "tui/runtime.hpp"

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

// What a timer's message is for: "statusClear:1", "pageDue", …
inline std::string timerLabel(const Msg& msg) {
  return std::visit(
      Overload{
          [](const statusClearMsg& t) { return "statusClear:" + std::to_string(t.seq); },
          [](const typingClearMsg& t) { return "typingClear:" + std::to_string(t.seq); },
          [](const readDueMsg& t) { return "readDue:" + t.cid; },
          [](const loadDueMsg& t) {
            return std::string(t.kind == LoadKind::kList ? "listDue" : "pageDue");
          },
          [](const pollTickMsg&) { return std::string("pollTick"); },
          [](const auto&) { return std::string("timer"); },
      },
      msg);
}

// What an effect asks, in a line; "" for those that only hand something
// over (saves, notifications, the socket's nudges), which `Screen` carries
// out as the program does.
inline std::string effectLabel(const Effect& e) {
  return std::visit(
      Overload{
          [](const LoadChats&) { return std::string("loadChats"); },
          [](const LoadMsgs& l) { return (l.check ? "checkSent:" : "loadMsgs:") + l.cid; },
          [](const LoadOlder& l) { return "loadOlder:" + l.cid + "|" + l.before; },
          [](const LoadStored& l) { return "loadStored:" + l.cid; },
          [](const Send& s) {
            return "send:" + s.cid + "|" + s.text + "|" + (s.reply ? s.reply->ID : "");
          },
          [](const MarkRead& r) { return "markRead:" + r.cid; },
          [](const Logout&) { return std::string("logout"); },
          [](const Bell&) { return std::string("bell"); },
          [](const OpenLink& o) { return "open:" + o.url; },
          [](const CopyText&) { return std::string("copy"); },
          [](const OpenEditor&) { return std::string("editor"); },
          [](const auto&) { return std::string(); },
      },
      e);
}

// Calls `f` with each command a batch holds, batches within it opened, in
// the order the program starts them; a command that is no batch is its own.
template <class F>
void eachLeaf(const Cmd& c, F&& f) {
  if (const auto* b = std::get_if<Cmd::Batch>(&c.kind())) {
    for (const Cmd& member : b->members)
      eachLeaf(member, f);
  } else if (c) {
    f(c);
  }
}

// The labels of a command and of every member of a batch; "quit" for quit.
inline std::vector<std::string> labels(const Cmd& c) {
  std::vector<std::string> out;
  eachLeaf(c, [&](const Cmd& leaf) {
    const Cmd::Kind& k = leaf.kind();
    if (std::holds_alternative<Cmd::Quit>(k)) out.push_back("quit");
    if (std::holds_alternative<Cmd::Suspend>(k)) out.push_back("suspend");
    if (std::holds_alternative<Cmd::Work>(k)) out.push_back("work");
    if (const auto* t = std::get_if<Cmd::Tick>(&k)) out.push_back(timerLabel(t->make({})));
    if (const auto* p = std::get_if<Cmd::Perform>(&k)) {
      if (std::string label = effectLabel(p->effect); !label.empty()) out.push_back(label);
    }
  });
  return out;
}

// The effects of a command, in order, `E` ones only.
template <class E>
std::vector<E> effects(const Cmd& c) {
  std::vector<E> out;
  eachLeaf(c, [&](const Cmd& leaf) {
    if (const auto* p = std::get_if<Cmd::Perform>(&leaf.kind())) {
      if (const auto* e = std::get_if<E>(&p->effect)) out.push_back(*e);
    }
  });
  return out;
}

// The bytes a command sends to the terminal beside the frames.
inline std::string emitted(const Cmd& c) {
  std::string out;
  eachLeaf(c, [&](const Cmd& leaf) {
    if (const auto* e = std::get_if<Cmd::Emit>(&leaf.kind())) out += e->bytes;
  });
  return out;
}

// What the program does at once with a command's effects that only call
// hooks (saves, notifications, the socket's nudges): done through `runtime`.
inline void callHooks(const Runtime& runtime, const Cmd& c) {
  eachLeaf(c, [&](const Cmd& leaf) {
    const auto* p = std::get_if<Cmd::Perform>(&leaf.kind());
    if (p != nullptr && effectLabel(p->effect).empty()) (void)runtime.perform(p->effect);
  });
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
    hooks = {};
    hooks.saveNote = [this](bool on, std::int64_t until) {
      saved.push_back(on);
      quietSaved.push_back(until);
    };
    hooks.saveLevels = [this](const Levels& l) { levelsSaved.push_back(l); };
    hooks.desktop.notify = [this](const std::string& t, const std::string& b) {
      notes.emplace_back(t, b);
    };
    service = {};
    reader = std::make_unique<ChatsReader>();
    m = newModel(me, true, std::move(drafts));
    m->session.now = [] { return kNow; };
    m->session.clock = [this] { return clockNow; };
    m->conv.rememberUser({"u_anya", "anya", "Аня"});
  }

  // An update, and at once what its effects hand over (saves, notifications),
  // as the program does; the rest stays in the command to be looked at.
  Cmd update(Msg msg) {
    Cmd c = m->Update(std::move(msg));
    callHooks(Runtime(service, hooks), c);
    return c;
  }
  // What the command (the first member of a batch that gives anything)
  // gives back when carried out here and now, through `service` and
  // `hooks`.
  std::optional<Msg> outcome(const Cmd& c) {
    return std::visit(Overload{
                          [&](const Cmd::Perform& p) -> std::optional<Msg> {
                            return outcome(Runtime(service, hooks).perform(p.effect));
                          },
                          [](const Cmd::Work& w) { return w.run(); },
                          [](const Cmd::HandOver& o) { return o.run(); },
                          [](const Cmd::Tick& t) { return std::optional<Msg>(t.make({})); },
                          [&](const Cmd::Batch& b) -> std::optional<Msg> {
                            for (const Cmd& member : b.members) {
                              if (auto msg = outcome(member)) return msg;
                            }
                            return std::nullopt;
                          },
                          [](const auto&) -> std::optional<Msg> { return std::nullopt; },
                      },
                      c.kind());
  }

  // The command with each effect replaced by what the runtime makes of it.
  Cmd carried(const Cmd& c) {
    if (const auto* b = std::get_if<Cmd::Batch>(&c.kind())) {
      std::vector<Cmd> out;
      for (const Cmd& member : b->members)
        out.push_back(carried(member));
      return Cmd::batch(std::move(out));
    }
    if (const auto* p = std::get_if<Cmd::Perform>(&c.kind())) {
      return Runtime(service, hooks).perform(p->effect);
    }
    return c;
  }
  // The members of a batch; a command that is none is its only member.
  static std::vector<Cmd> members(const Cmd& c) {
    if (const auto* b = std::get_if<Cmd::Batch>(&c.kind())) return b->members;
    return {c};
  }

  Cmd size(int w, int h) { return update(term::WindowSizeMsg{w, h}); }
  Cmd key(std::string name, bool paste = false) {
    return update(term::KeyMsg{std::move(name), paste});
  }
  Cmd click(int x, int y, term::MouseButton b = term::MouseButton::kLeft) {
    term::MouseMsg e;
    e.x = x;
    e.y = y;
    e.button = b;
    return update(e);
  }
  // A list as the service's answer would carry it, read as the program
  // reads it: each against the one before, saying what changed (the first
  // after start is taken whole). With `wholeLists`, as from elsewhere: with
  // nothing to compare.
  Cmd list(std::vector<Chat> chats) {
    if (wholeLists) return update(chatsMsg{std::move(chats), std::nullopt});
    std::string body = R"({"chats":[)";
    for (std::size_t i = 0; i < chats.size(); ++i)
      body += (i > 0 ? "," : "") + json::encode(chats[i]);
    body += "]}";
    ChatList read;
    EXPECT_TRUE(reader->read(body, nullptr, read));
    return update(chatsMsg{std::move(read), std::nullopt});
  }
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
    return update(msgsMsg{std::move(cid), resp, std::nullopt, 0, asked});
  }
  // Types `text` into an empty search line.
  void search(const std::string& text) {
    m->setSearching(false);
    m->list.clearSearch();
    key("/");
    update(term::KeyMsg{"[" + text + "]", true});
  }
  std::vector<std::string> screen() { return plainLines(m->View()); }

  std::unique_ptr<model> m;
  std::unique_ptr<ChatsReader> reader;
  bool wholeLists = false;
  // What the runtime reaches: the fakes of the service and the hooks.
  Service service;
  Hooks hooks;
  // The monotonic clock of the load gates, moved by hand.
  LoadGate::Time clockNow = LoadGate::Time{} + std::chrono::hours(1);
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<bool> saved;
  std::vector<std::int64_t> quietSaved;
  std::vector<Levels> levelsSaved;
};

}  // namespace nemta::tui::testing

// Sending through the outbox: one send a chat at a time in the order Enter
// was pressed, the messages on their way shown below the history, failures
// giving every unsent text back, and a lost answer settled by a page.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/error.hpp"
#include "fixture.hpp"

namespace nemta::tui::testing {
namespace {

using V = std::vector<std::string>;

class Sending : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    size(100, 30);
    list({chat("a", "Аня"), chat("b", "Олег")});
    m->openChat("a");
    page("a", {message("m1", "u_anya", kNow - 600, "как дела?")});
  }

  Cmd write(const std::string& text) {
    m->conv.field().setValue(text);
    return key("enter");
  }
  Cmd sent(std::uint64_t id, std::optional<Error> err = {}, std::string cid = "a") {
    return update(sentMsg{std::move(err), std::move(cid), {}, id});
  }
  Message mine(std::string id, std::int64_t ts, std::string text) {
    Message msg = message(std::move(id), "u_me", ts, std::move(text));
    msg.Mine = true;
    return msg;
  }
  // The sends a command starts.
  static V sends(const Cmd& c) {
    V out;
    for (const std::string& l : labels(c))
      if (l.starts_with("send:")) out.push_back(l);
    return out;
  }
  // The shown lines that hold `text`.
  V linesWith(const std::string& text) {
    V out;
    for (const std::string& line : screen())
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }

  // A send under way that the service never answered.
  const Error lost = Error::tagged("нет связи с сервером", errAnswerLost());
};

TEST_F(Sending, OneAtATimeInTheOrderTyped) {
  EXPECT_EQ(labels(write("раз")), V{"send:a|раз|"});
  EXPECT_EQ(labels(write("два")), V{});  // behind the first
  EXPECT_EQ(labels(write("три")), V{});
  // All three show at once, at the end, marked as on their way.
  EXPECT_EQ(linesWith("отправляется…").size(), 3u);
  EXPECT_TRUE(m->conv.viewport().atBottom());

  EXPECT_EQ(sends(sent(1)), V{"send:a|два|"});
  EXPECT_EQ(linesWith("· отправлено").size(), 1u);
  EXPECT_EQ(sends(sent(2)), V{"send:a|три|"});
  // A page that holds the first two takes them out of the pending lines.
  page("a", {message("m1", "u_anya", kNow - 600, "как дела?"), mine("m2", kNow, "раз"),
             mine("m3", kNow, "два")});
  EXPECT_EQ(linesWith("отправл").size(), 1u);  // the third, still on its way
  EXPECT_EQ(linesWith("раз").size(), 1u);      // once: the page's
  EXPECT_EQ(sends(sent(3)), V{});
}

TEST_F(Sending, OtherChatsDoNotWait) {
  EXPECT_EQ(labels(write("Ане")), V{"send:a|Ане|"});
  m->openChat("b");
  EXPECT_EQ(linesWith("Ане").size(), 0u);  // another chat's
  EXPECT_EQ(labels(write("Олегу")), V{"send:b|Олегу|"});
  m->openChat("a");
  EXPECT_EQ(linesWith("Ане").size(), 1u);
}

TEST_F(Sending, AFailureGivesItAndThoseBehindItBack) {
  write("раз");
  write("два");
  write("три");
  sent(1);
  m->conv.field().setValue("начатое");
  sent(2, Error("нет связи с сервером"));
  // In the order written, before what the field had; the third never went.
  EXPECT_EQ(m->conv.field().value(), "два\nтри\nначатое");
  EXPECT_EQ(m->status.text, "⚠ не отправлено: нет связи с сервером · 2 сообщения");
  EXPECT_EQ(linesWith("отправляется").size(), 0u);
  EXPECT_EQ(linesWith("· отправлено").size(), 1u);  // the first stays until a page holds it
  EXPECT_EQ(labels(write("снова")), V{"send:a|снова|"});
}

// The run ends with texts still queued: they never went, and stay as the
// chat's draft; the one under way is the service's to keep.
TEST_F(Sending, TheEndOfTheRunKeepsWhatNeverWent) {
  write("раз");
  write("два");
  write("три");
  m->openChat("b");
  m->conv.field().setValue("Олегу");
  m->keepQueued();
  m->keepDraft();
  EXPECT_EQ(m->drafts().at("a").Text, "два\nтри");
  EXPECT_EQ(m->drafts().at("b").Text, "Олегу");
}

// Texts given back are never cut, though together they pass the field's
// limit.
TEST_F(Sending, WhatComesBackIsNeverCut) {
  const std::string long1(3000, 'a');
  const std::string long2(3000, 'b');
  write(long1);
  write(long2);
  sent(1, Error("нет связи с сервером"));
  EXPECT_EQ(m->conv.field().value(), long1 + "\n" + long2);
}

TEST_F(Sending, ALostAnswerWaitsForAPageAskedAfterIt) {
  write("раз");
  write("два");
  EXPECT_EQ(labels(sent(1, lost)), V{"checkSent:a"});
  EXPECT_EQ(m->status.text, "");  // nothing said failed
  EXPECT_EQ(linesWith("не подтверждено").size(), 1u);
  // Only one check a chat; a page asked for before the outcome decides
  // nothing against it.
  EXPECT_EQ(labels(update(wsStateMsg{true})), V{});
  page("a", {message("m1", "u_anya", kNow - 600, "как дела?")}, {}, 1);
  EXPECT_EQ(linesWith("не подтверждено").size(), 1u);
  EXPECT_EQ(m->conv.field().value(), "");

  // The check's page holds it (the service's clock a little behind): the
  // next one goes, and nothing is sent twice.
  auto resp = std::make_shared<MessagesResp>();
  resp->Chat.ID = "a";
  resp->Chat.CanSend = true;
  resp->Messages = {message("m1", "u_anya", kNow - 600, "как дела?"), mine("m2", kNow - 50, "раз")};
  EXPECT_EQ(labels(update(msgsMsg{"a", resp, std::nullopt, 0, 99, true})), V{"send:a|два|"});
  EXPECT_EQ(linesWith("не подтверждено").size(), 0u);
}

TEST_F(Sending, AnUnconfirmedSendThatDidNotArriveComesBack) {
  struct Row {
    const char* name;
    std::int64_t dated;  // the service's time of the user's "раз" on the page
  };
  for (const Row& row : {Row{"none", 0}, Row{"an older one of the same text", kNow - 61}}) {
    SetUp();
    write("раз");
    write("два");
    sent(1, lost);
    auto resp = std::make_shared<MessagesResp>();
    resp->Chat.ID = "a";
    resp->Messages = {message("m1", "u_anya", kNow - 600, "как дела?")};
    if (row.dated != 0) resp->Messages.push_back(mine("m0", row.dated, "раз"));
    update(msgsMsg{"a", resp, std::nullopt, 0, 99, true});
    EXPECT_EQ(m->conv.field().value(), "раз\nдва") << row.name;
    EXPECT_EQ(m->status.text, "⚠ не отправлено: сообщение не дошло до сервера · 2 сообщения")
        << row.name;
  }
}

TEST_F(Sending, AFailedCheckIsAskedAgainLater) {
  write("раз");
  sent(1, lost);
  EXPECT_EQ(labels(update(msgsMsg{"a", nullptr, Error("нет связи"), 0, 99, true})), V{});
  EXPECT_EQ(m->status.text, "");  // a check fails without a word
  const V asked = labels(update(pollTickMsg{}));
  EXPECT_EQ(std::ranges::count(asked, "checkSent:a"), 1) << asked.size();
}

// A request that found no service while the socket counts as up has the
// socket check its connection at once; other failures do not.
TEST_F(Screen, NoAnswerWhileOnlineChecksTheSocket) {
  int checks = 0;
  hooks.checkLive = [&] { ++checks; };
  const Error noAnswer = Error::tagged("нет связи с сервером", errNoAnswer());
  update(chatsMsg{{}, noAnswer, 0});
  EXPECT_EQ(checks, 0);  // offline: the socket is down already
  update(wsStateMsg{true});
  update(chatsMsg{{}, Error("ошибка сервера 500"), 0});
  EXPECT_EQ(checks, 0);
  update(chatsMsg{{}, noAnswer, 0});
  EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace nemta::tui::testing

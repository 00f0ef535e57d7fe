// Stored messages for the store's benchmarks: pages as the service gives
// them, and 200 000 messages in 100 chats whose texts are words of a small
// vocabulary ("и" in most, "аметист" in one in 20 000).
#pragma once

#include <fmt/format.h>

#include <random>
#include <string>

#include "api/records.hpp"
#include "store/store.hpp"

namespace nemta::bench {

inline Message message(int n) {
  Message m;
  m.ID = fmt::format("m{}", n);
  m.SenderID = n % 2 ? "u_anya" : "u_me";
  m.Mine = n % 2 == 0;
  m.Kind = "text";
  m.Text = fmt::format(
      "Сообщение {}: встречаемся завтра в десять у входа, не опаздывайте "
      "🙂",
      n);
  if (n % 10 == 0) m.Reactions.push_back({"👍", 2});
  if (n % 7 == 0) m.Reply = Reply{fmt::format("m{}", n - 1), "u_anya", "вопрос", "text", {}};
  m.TS = 1700000000 + n * 60;
  return m;
}

inline MessagesResp page(int from, int count, bool hasMore) {
  MessagesResp p;
  p.Chat.ID = "c0";
  p.Chat.Title = "Чат номер 0";
  p.Chat.CanSend = true;
  p.Users["u_anya"] = User{"u_anya", "anya", "Аня Смирнова"};
  for (int i = from; i < from + count; ++i)
    p.Messages.push_back(message(i));
  p.HasMore = hasMore;
  return p;
}

// 100 chats ("c0" to "c99") of 2 000 messages, stored page by page as
// paging back gives them.
inline void storeTwoHundredThousand(store::Store& s) {
  static const char* const kWords[] = {
      "встреча",  "встречаемся", "завтра", "сегодня", "проект", "документ", "ссылка", "привет",
      "спасибо",  "вечером",     "утром",  "обсудим", "книга",  "задача",   "готово", "посмотри",
      "отправил", "фото",        "ёлка",   "дача",    "работа", "созвон",   "отчёт",  "письмо"};
  std::mt19937 rng(42);
  for (int c = 0; c < 100; ++c) {
    const std::string cid = fmt::format("c{}", c);
    for (int from = 1940; from >= 0; from -= 60) {
      MessagesResp p = page(from, 60, from > 0);
      for (Message& m : p.Messages) {
        std::string text;
        const int n = 4 + static_cast<int>(rng() % 10);
        for (int w = 0; w < n; ++w) {
          text += kWords[rng() % std::size(kWords)];
          text += rng() % 3 ? " " : " и ";
        }
        text += fmt::format("{}", rng() % 100000);
        if (rng() % 20000 == 0) text += " аметист";
        m.Text = std::move(text);
      }
      s.writePage(cid, p, from == 1940 ? "" : fmt::format("m{}", from + 60));
    }
  }
}

}  // namespace nemta::bench

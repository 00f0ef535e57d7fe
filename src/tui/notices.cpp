// What reaches the user outside the screen, and the keys that set it: the
// one place where a decision becomes a notification and a bell, the
// chats' levels (`m`), the quiet periods (`N`) and `n`.
#include "style/symbols.hpp"
#include "tui/alerts.hpp"
#include "tui/clock.hpp"
#include "tui/model.hpp"
#include "tui/root.hpp"

namespace nemta::tui::root {
namespace {

std::string_view levelWord(NotifyLevel level) {
  switch (level) {
    case NotifyLevel::kMentions:
      return "только упоминания";
    case NotifyLevel::kNone:
      return "выключены";
    case NotifyLevel::kAll:
      break;
  }
  return "все";
}

// The quiet period's end, timed; a period that is over ends at once.
Cmd quietTimer(model& m) {
  const std::int64_t until = m.session.quietUntil;
  if (until == 0) return {};
  const std::int64_t left = std::max<std::int64_t>(until - m.session.now(), 0);
  return Cmd::tick(std::chrono::seconds(left), [until](auto) { return Msg(quietEndMsg{until}); });
}

Cmd saveNote(const model& m) {
  return Cmd::perform(SaveNote{m.session.notify, m.session.quietUntil});
}

}  // namespace

bool quiet(const model& m) {
  return m.session.quietUntil > m.session.now();
}

Cmd alert(const model& m, AlertFacts facts, std::string title, std::string body) {
  facts.notifyOn = m.session.notify;
  facts.quiet = quiet(m);
  const Alert a = decide(facts);
  std::vector<Cmd> out;
  if (a.notify) out.push_back(Cmd::perform(Notify{std::move(title), std::move(body)}));
  if (a.bell) out.push_back(Cmd::perform(Bell{}));
  return Cmd::batch(std::move(out));
}

Cmd toggleNotify(model& m) {
  bool& on = m.session.notify;
  on = !on;
  // On again is on: a quiet period ends with it.
  if (on) m.session.quietUntil = 0;
  using style::Symbol;
  return Cmd::batch(
      {saveNote(m),
       m.setStatus(std::string(style::symbol(on ? Symbol::kNotifyOn : Symbol::kNotifyOff)) +
                   (on ? " Уведомления включены" : " Уведомления выключены"))});
}

Cmd cycleQuiet(model& m) {
  const std::int64_t now = m.session.now();
  m.session.quietUntil = nextQuiet(now, m.session.quietUntil);
  const std::int64_t until = m.session.quietUntil;
  std::string said = "Уведомления снова со звуком";
  if (until != 0) {
    const std::tm t = localTime(until);
    said = std::string(style::symbol(style::Symbol::kNotifyOff)) + " Тишина до " +
           twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min);
  }
  return Cmd::batch({saveNote(m), quietTimer(m), m.setStatus(std::move(said))});
}

Cmd armQuiet(model& m) {
  if (m.session.quietUntil != 0 && !quiet(m)) m.session.quietUntil = 0;
  return quietTimer(m);
}

Cmd onQuietEnd(model& m, const quietEndMsg& msg) {
  if (msg.until != m.session.quietUntil || msg.until == 0) return {};
  // A timer that fired early (the clock was set back) waits on.
  if (quiet(m)) return quietTimer(m);
  // Back by itself, with nothing replayed: the counts went on meanwhile.
  m.session.quietUntil = 0;
  return saveNote(m);
}

Cmd cycleLevel(model& m) {
  const std::optional<std::pair<std::string, NotifyLevel>> next = m.list.cycleLevel();
  if (!next) return {};
  return Cmd::batch({Cmd::perform(SaveLevels{m.list.levels()}),
                     m.setStatus("Уведомления чата: " + std::string(levelWord(next->second)))});
}

}  // namespace nemta::tui::root

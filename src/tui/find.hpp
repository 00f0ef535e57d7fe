// The keys of finding in the conversation, and its going on as older pages
// come. Inside the screen only: the key tables bind these, and the answer
// to an older page hands a search that is loading back here.
#pragma once

#include "tui/bindings.hpp"
#include "tui/model.hpp"

namespace nemta::tui {

struct model::Find {
  // `/` in the messages, Ctrl+F in the field: the find line in place of
  // the field, with the last query.
  static Cmd start(model& m);
  static Cmd type(model& m, const term::KeyMsg& key);
  // Enter: the newest message older than the selected one (or than the
  // end) that holds the query, loading older pages while none does.
  static Cmd run(model& m);
  // Esc while typing: the find line goes, and a search that is loading
  // stops.
  static Cmd cancel(model& m);
  // n and N: the next older and the next newer match.
  static Cmd older(model& m);
  static Cmd newer(model& m);
  // Esc in the messages: the find line goes first, then the keys go back
  // to the field.
  static Cmd escape(model& m);
  // Goes to message i, or says that nothing was found.
  static Cmd found(model& m, int i);
  // Looks older than message `from`, then in the pages before the loaded
  // history (an older page that came in while a search was loading is
  // looked through from its newest message on).
  static Cmd searchOlder(model& m, int from);
  // The find line takes the keys, or gives them back to the pane.
  static void setFinding(model& m, bool on);

  static constexpr Binding kKeys[] = {
      {"enter", &run, "Enter — найти", "найти (n N — дальше, ближе)"},
      {"esc", &cancel, "Esc — закрыть", "закрыть поиск"},
  };
};

}  // namespace nemta::tui

// Key tables: a mode's bindings, each with its keys, what they do and,
// where the screen names them, its part of the bottom line; and the rows of
// the key help. Where keys are commands, not text, a key of the Russian
// layout stands for the Latin key on the same place, so commands work with
// either layout on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/events.hpp"
#include "widget/textinput.hpp"

namespace nemta::tui {

// What a key does, by name: the tables are data, and the pane (or the
// screen around the panes) whose table it is says what each act does.
enum class Act : unsigned char {
  // The chat list and its search line.
  kNextChat,
  kPreviousChat,
  kFirstChat,
  kLastChat,
  kChatPageUp,
  kChatPageDown,
  kOpenChat,
  kToField,
  kStartSearch,
  kClearKeptSearch,
  kOpenFromSearch,
  kCancelSearch,
  kStartFindAll,
  // The message field and the key after its Ctrl+X.
  kSend,
  kNewLine,
  kOpenEditor,
  kStartCtrlX,
  kStartFind,
  kToMessages,
  kLeaveField,
  kScrollUp,
  kScrollDown,
  kToNewest,
  kDropKey,
  // Message selection and finding.
  kNextMessage,
  kPreviousMessage,
  kReply,
  kEscapeMessages,
  kCopy,
  kOpenLink,
  kFindOlder,
  kFindNewer,
  kBackToField,
  kRunFind,
  kCancelFind,
  // What spans the panes: the screen's own.
  kNextUnread,
  kToggleNotify,
  kCycleLevel,
  kCycleQuiet,
  kRefresh,
  kAskSignOut,
  kShowHelp,
  kQuit,
  kSuspend,
  kRedraw,
  // The overlays.
  kHelpUp,
  kHelpDown,
  kHelpPageUp,
  kHelpPageDown,
  kCloseHelp,
  kConfirmSignOut,
  kCancelSignOut,
};

// What the system lets keys do, told by the program at start.
struct KeyFacts {
  bool suspends = true;  // job control: Ctrl+Z stops the program
  bool altEnter = true;  // Alt+Enter reaches the program (a Windows console keeps it)

  // Whether key `k` ever comes: not one the system keeps for itself.
  bool reaches(const term::Key& k) const;
};

// The keys that reach the program only where the system lets them.
struct KeptKey {
  term::Key key;
  bool KeyFacts::*comes;
};
inline constexpr KeptKey kKeptKeys[] = {
    {*term::keyNamed("alt+enter"), &KeyFacts::altEnter},
    {*term::keyNamed("ctrl+z"), &KeyFacts::suspends},
};

inline bool KeyFacts::reaches(const term::Key& k) const {
  for (const KeptKey& kept : kKeptKeys) {
    if (k == kept.key) return this->*kept.comes;
  }
  return true;
}

// A row that tells of the new-line keys one way or the other, where they
// differ per system; any row whose keys all stay with the system is gone.
enum class Needs : unsigned char { kNothing, kAltEnter, kNoAltEnter };

struct Binding {
  term::KeySet keys;  // written as names between spaces; "" for any other key
  Act act{};
  std::string_view hint = {};  // "key — what" on the bottom line
  std::string_view help = {};  // what the keys do, in the key help
  Needs needs = Needs::kNothing;
};

bool available(const Binding& b, const KeyFacts& facts);

// A group of the key help: where its keys work, and their table; or a
// text field's own editing keys, less those the table `takenBy` of the
// field's mode takes first.
struct HelpSection {
  std::string_view title;
  std::span<const Binding> bindings;
  std::span<const widget::TextInput::EditingKey> editing = {};
  std::span<const Binding> takenBy = {};
};

// The keys of `keys` that reach the program and that no row of `table`
// takes first.
std::vector<term::Key> keysLeft(const term::KeySet& keys, std::span<const Binding> table,
                                const KeyFacts& facts);

// The key help: every table, in the order a user meets them.
std::vector<HelpSection> helpSections();
// How the key help writes a binding's keys: "j ↓", "Ctrl+X", "Alt+Enter";
// the keys of the Russian layout, which stand for Latin ones, are left out.
std::string keyLabel(std::span<const term::Key> keys);

// The binding of key `k`, else the table's binding for any other key;
// only rows the system gives what they need. Where the keys are commands
// (`russianLayout`), a key of the Russian layout finds its Latin key's.
const Binding* find(std::span<const Binding> table, const term::Key& k, const KeyFacts& facts,
                    bool russianLayout = false);
// The Latin key on the place of a key of the Russian layout; any other
// key as it is.
term::Key latinKey(term::Key k);
// `lead`, then a table's hints, each after " " or " · ": as many as fit in
// `width` cells. The last go first, the key help's own ("? — …") last.
std::string hintLine(std::span<const Binding> table, int width = 1 << 20,
                     std::string_view lead = {});
// Every key of every mode's table, for checking them against what the
// input parser can give.
std::vector<term::Key> boundKeys();

}  // namespace nemta::tui

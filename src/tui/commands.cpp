#include "tui/commands.hpp"

#include <chrono>

namespace nemta::tui {
namespace {

using namespace std::chrono_literals;

}  // namespace

Cmd pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind, LoadGate::Time t,
             const std::function<Cmd(std::uint64_t)>& load) {
  const std::optional<LoadGate::Time> due = gate.due();
  if (!due) return {};
  if (*due <= t) return load(gate.start(t));
  // One timer a kind: a later due time is checked when it fires.
  if (timer && *timer <= *due) return {};
  timer = *due;
  return Cmd::tick(std::chrono::ceil<std::chrono::milliseconds>(*due - t), [kind, at = *due](auto) {
    return Msg(loadDueMsg{kind, at});
  });
}

Cmd pollTick() {
  return Cmd::tick(20s, [](auto) { return Msg(pollTickMsg{}); });
}

}  // namespace nemta::tui

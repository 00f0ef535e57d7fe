// The commands that ask the service on a worker thread, each answered by
// its message, and the timers that start the loads when their gates say.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api/records.hpp"
#include "tui/loads.hpp"
#include "tui/messages.hpp"
#include "tui/service.hpp"

namespace nemta::tui {

using ServiceRef = std::shared_ptr<const Service>;

Cmd loadChats(ServiceRef service, std::uint64_t seq = 0);
// `asked`: the count of latest pages asked for, this one included; a
// `check` settles a send whose answer was lost.
Cmd loadMsgs(ServiceRef service, const std::string& id, std::uint64_t seq = 0,
             std::uint64_t asked = 0, bool check = false);
Cmd loadOlder(ServiceRef service, const std::string& id, std::uint64_t visit,
              const std::string& before);
Cmd sendCmd(ServiceRef service, const std::string& cid, const std::string& text,
            const std::string& replyTo, std::optional<Message> reply = {}, std::uint64_t id = 0);
Cmd markReadCmd(ServiceRef service, const std::string& cid);
Cmd logoutCmd(ServiceRef service);
Cmd pollTick();

// When loads and read marks may go. The list's load: 250 ms after a burst's
// last event, within 1 s of its first. The open conversation's: at once,
// but 250 ms apart. Each waits on one timer at most.
struct LoadPlan {
  LoadGate list{{.quiet = std::chrono::milliseconds(250),
                 .ceiling = std::chrono::milliseconds(1000),
                 .spacing = {}}};
  LoadGate page{{.quiet = {}, .ceiling = {}, .spacing = std::chrono::milliseconds(250)}};
  std::optional<LoadGate::Time> listTimer, pageTimer;
  // Chats whose read mark went out within the last second: whether another
  // is due.
  std::map<std::string, bool, std::less<>> readDue;
};

// The load of `kind` when its gate lets it go at `now`, else a timer for
// when it will (none when one already waits long enough).
Cmd pumpLoad(LoadGate& gate, std::optional<LoadGate::Time>& timer, LoadKind kind,
             LoadGate::Time now, const std::function<Cmd(std::uint64_t)>& load);

}  // namespace nemta::tui

// What the screen asks of the service. The chat run fills it from the
// Client; tests fill it with fakes. Each call blocks and runs on a worker.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/records.hpp"
#include "tui/effects.hpp"

namespace nemta::tui {

struct Service {
  std::function<Result<ChatList>()> chats;
  // A page of a chat: the newest, or the one before message `before`.
  std::function<Result<MessagesResp>(const std::string& cid, const std::string& before)> messages;
  std::function<Result<void>(const std::string& cid, const std::string& text,
                             const std::string& replyTo)>
      send;
  // The newest stored page of a chat, or null; unset without a store.
  std::function<std::shared_ptr<MessagesResp>(const std::string& cid)> stored;
  // The newest stored messages whose texts hold the words typed, newest
  // first; unset without a store.
  std::function<std::vector<FoundMessage>(const std::string& text, std::size_t limit)> find;
  // Both are best-effort: nothing of them reaches the screen.
  std::function<void(const std::string& cid)> markRead;
  std::function<void()> logout;
};

Service serviceOf(std::shared_ptr<Client> client);

}  // namespace nemta::tui

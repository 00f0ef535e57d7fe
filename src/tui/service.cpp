/*
 * Wraps a shared Client in a Service: each closure holds its own reference, so the Client lives at
 * least as long as any closure, even one copied to a worker.
 */
#include "tui/service.hpp"

namespace nemta::tui {

Service serviceOf(std::shared_ptr<Client> client) {
  Service s;
  s.chats = [client] { return client->chats(); };
  s.messages = [client](const std::string& cid, const std::string& before) {
    return client->messages(cid, before);
  };
  s.send = [client](const std::string& cid, const std::string& text, const std::string& replyTo) {
    return client->send(cid, text, replyTo);
  };
  s.markRead = [client](const std::string& cid) { client->markRead(cid); };
  s.logout = [client] { client->logout(); };
  return s;
}

}  // namespace nemta::tui

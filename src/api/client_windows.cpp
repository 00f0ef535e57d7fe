// Requests on Windows, until they run on WinHTTP: every request fails with a
// clear error, so sign-in and the chat run end with it and status 1.
#ifdef _WIN32

#include <ctime>

#include "api/client.hpp"

namespace nemta {

struct Client::Transport {};

Client::Client(std::string base, std::string hostPort, ClientOptions options)
    : base_(std::move(base)),
      hostPort_(std::move(hostPort)),
      ua_(userAgent()),
      options_(options),
      transport_(std::make_unique<Transport>()) {}

Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create(std::string_view host,
                                               const std::vector<savedCookie>& cookies,
                                               ClientOptions options) {
  std::shared_ptr<Client> client(new Client(std::string(host), std::string(host), options));
  client->site_ = {std::string(host), "/", false};
  client->jar_.restore(cookies, client->site_, std::time(nullptr));
  return client;
}

Result<void> Client::perform(std::string_view, std::string_view, const Form*, const Decoder*) {
  return std::unexpected(Error("запросы к сервису в сборке для Windows пока не работают"));
}

}  // namespace nemta

#endif

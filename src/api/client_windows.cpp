// Requests on Windows, until they run on WinHTTP: every request fails with a
// clear error, so sign-in and the chat run end with it and status 1.
#ifdef _WIN32

#include "api/client.hpp"

namespace nemta {

struct Client::Transport {
  std::vector<savedCookie> cookies;
};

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
  client->transport_->cookies = cookies;
  return client;
}

std::vector<savedCookie> Client::cookies() const {
  return transport_->cookies;
}

Result<void> Client::perform(std::string_view, std::string_view, const Form*, const Decoder*) {
  return std::unexpected(Error("запросы к сервису в сборке для Windows пока не работают"));
}

}  // namespace nemta

#endif

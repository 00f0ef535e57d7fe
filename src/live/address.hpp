// The live socket's address, taken apart the same way on every system.
#pragma once

#include <optional>
#include <string>

namespace nemta::live {

struct Address {
  bool secure = false;
  std::string host;    // an IPv6 literal without its brackets
  std::string port;    // always set: 80 or 443 when the address has none
  std::string target;  // path and query, at least "/"

  // The Host header's value: the port only when it is not the scheme's,
  // an IPv6 literal in brackets so its colons do not read as a port.
  std::string hostHeader() const;
};

// ws://host[:port][/path][?query] and wss://…; nothing for other schemes
// or an empty host.
std::optional<Address> parseAddress(const std::string& url);

}  // namespace nemta::live

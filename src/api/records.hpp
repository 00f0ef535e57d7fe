// Records of the service, decoded from its JSON answers.
#pragma once

#include <array>
#include <string>

#include "api/json.hpp"

namespace nemta {

// A user of the service; also kept in the session file.
struct User {
  std::string ID;
  std::string Username;
  std::string Name;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&User::ID>("id"),
        json::field<&User::Username>("username"),
        json::field<&User::Name>("name"),
    };
  }
};

}  // namespace nemta

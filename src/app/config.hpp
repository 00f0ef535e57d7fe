// The session file: which server, its session cookies, who is signed in,
// whether desktop notifications are on and until when they are quiet. JSON in the user's
// configuration folder, nemta/session.json.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "json/json.hpp"

namespace nemta {

struct config {
  std::string Host;  // never empty after loadConfig
  std::vector<savedCookie> Cookies;
  nemta::User User;
  std::optional<bool> Notify;  // absent means on
  // Unix seconds until which nothing notifies (`N`); absent when not quiet.
  std::optional<std::int64_t> QuietUntil;

  // Written in this order.
  static constexpr auto jsonFields() {
    return std::array{
        json::field<&config::Host>("host"),
        json::field<&config::Cookies>("cookies"),
        json::field<&config::User>("user"),
        json::field<&config::Notify>("notify"),
        json::field<&config::QuietUntil>("quiet_until"),
    };
  }
};

// The service address used when neither NEMTA_HOST nor the file names one.
std::string_view defaultHost();

// Path of the session file; never fails.
std::string configPath();

// Reads the session file and applies NEMTA_HOST; never fails. A missing,
// unreadable or malformed file gives empty fields; the host is never empty.
config loadConfig();

// Writes the record to configPath() through session.json.tmp; failures are
// silent and leave the previous file. Callers hold the SessionFile lock.
void save(const config& cfg);

// The one record of the running program and the lock that guards it: every
// change after start-up and every save happen under it, so saves never
// overlap and never write a record that is being changed.
class SessionFile {
 public:
  explicit SessionFile(config cfg) : cfg_(std::move(cfg)) {}

  // Applies `change` to the record and saves it, as one serialized step.
  // Nothing happens once the file has been removed or closed.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    change(cfg_);
    write();
  }

  // Changes the record in memory only.
  template <class F>
  void change(F&& change) {
    std::lock_guard lock(mu_);
    change(cfg_);
  }

  // Deletes the session file; a missing file or a failed removal is ignored.
  // Later updates write nothing, so a request still under way cannot bring
  // back the session of a user who signed out.
  void remove();

  // No more saves: the program is ending with the file as it is now.
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
  }

  // A last change, saved, and no more saves, as one step: a request that
  // finishes meanwhile can neither undo the change nor write after it.
  template <class F>
  void updateAndClose(F&& change) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    change(cfg_);
    write();
    closed_ = true;
  }

  config snapshot() const {
    std::lock_guard lock(mu_);
    return cfg_;
  }

 private:
  // Saves the record, unless this program's last write put exactly the same
  // bytes there: most answers change no cookie, and a busy chat brings
  // several answers a second.
  void write();

  mutable std::mutex mu_;  // guards cfg_, closed_, written_ and every write of the file
  config cfg_;
  std::string written_;
  bool closed_ = false;
};

}  // namespace nemta

// Error values: a user-facing text, optionally wrapping the error it came
// from. Errors are compared by identity, never by text, so a sentinel such as
// errNeedLogin() is recognised however many times it was wrapped.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nemta {

class Error {
 public:
  explicit Error(std::string text);
  // An error that shows `inner` in place of the first "%w" in `format` and
  // keeps it recognisable through is().
  Error(std::string_view format, const Error& inner);

  const std::string& text() const { return rep_->text; }
  // The wrapped error, or null.
  const Error* inner() const { return rep_->inner.get(); }
  // True when this error or one it wraps is `target` itself.
  bool is(const Error& target) const;

 private:
  struct Rep {
    std::string text;
    std::shared_ptr<const Error> inner;
  };
  // Copies share the representation; its address is the error's identity.
  std::shared_ptr<const Rep> rep_;
};

template <class T>
using Result = std::expected<T, Error>;

// The service no longer accepts the session: "нужно войти заново".
const Error& errNeedLogin();

inline bool isNeedLogin(const Error& err) {
  return err.is(errNeedLogin());
}

}  // namespace nemta

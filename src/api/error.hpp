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
  // An error with its own text that is also `kind`: is(kind) holds while
  // the text stays what the user is shown anyway.
  static Error tagged(std::string text, const Error& kind);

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

// No answer head came back from the service, whatever the reason.
const Error& errNoAnswer();

inline bool isNoAnswer(const Error& err) {
  return err.is(errNoAnswer());
}

// The request went out whole but no answer head came back (a time-out, a
// connection cut): the service may have done what it asked. Its text is
// never shown; the error that carries it reads "нет связи с …". It is a
// kind of errNoAnswer.
const Error& errAnswerLost();

inline bool isAnswerLost(const Error& err) {
  return err.is(errAnswerLost());
}

}  // namespace nemta

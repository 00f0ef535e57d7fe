// Error values and the need-login sentinel.
#include "api/error.hpp"

namespace nemta {

// Builds chains of immutable errors: wrapping stores a copy of the inner error, which shares its
// representation and so keeps its address. is() walks the chain comparing those addresses, so
// equal texts do not match. Each sentinel is a function-local static, created once.
Error::Error(std::string text) : rep_(std::make_shared<const Rep>(Rep{std::move(text), nullptr})) {}

Error::Error(std::string_view format, const Error& inner) {
  std::string text(format);
  if (auto at = text.find("%w"); at != std::string::npos) {
    text.replace(at, 2, inner.text());
  }
  rep_ = std::make_shared<const Rep>(Rep{std::move(text), std::make_shared<const Error>(inner)});
}

Error Error::tagged(std::string text, const Error& kind) {
  Error e(std::move(text));
  // A new Rep is needed because the existing one is const and cannot take an inner error.
  e.rep_ = std::make_shared<const Rep>(Rep{e.text(), std::make_shared<const Error>(kind)});
  return e;
}

bool Error::is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->inner()) {
    if (e->rep_ == target.rep_) return true;
  }
  return false;
}

const Error& errNeedLogin() {
  static const Error err("нужно войти заново");
  return err;
}

const Error& errNoAnswer() {
  static const Error err("нет ответа");
  return err;
}

const Error& errAnswerLost() {
  static const Error err("ответ не пришёл: %w", errNoAnswer());
  return err;
}

}  // namespace nemta

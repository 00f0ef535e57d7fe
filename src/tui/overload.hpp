// One visitor of several lambdas, for std::visit over the screen's variants.
#pragma once

namespace nemta::tui {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace nemta::tui

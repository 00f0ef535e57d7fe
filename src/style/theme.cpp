// The dark-background flag.
#include "style/theme.hpp"

#include <atomic>

namespace nemta::style {
namespace {

// Dark until set; relaxed loads and stores are enough because the flag publishes no other data
// between threads.
std::atomic<bool> darkBackground{true};

}  // namespace

void setDarkBackground(bool dark) {
  darkBackground.store(dark, std::memory_order_relaxed);
}

bool hasDarkBackground() {
  return darkBackground.load(std::memory_order_relaxed);
}

}  // namespace nemta::style

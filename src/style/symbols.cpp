#include "style/symbols.hpp"

#include <atomic>

namespace nemta::style {
namespace {

struct Pair {
  std::string_view emoji;
  // From WGL4, which console fonts cover; on and off differ in shape.
  std::string_view standIn;
};

constexpr Pair kSymbols[] = {
    {"🔔", "♪"},  // kNotifyOn
    {"🔕", "×"},  // kNotifyOff
    {"📎", "≡"},  // kAttachment
    {"📌", "▲"},  // kPinned
    {"🔒", "■"},  // kEncrypted
    {"📞", "‼"},  // kCall
};

std::atomic<bool> standIns{false};

}  // namespace

std::string_view symbol(Symbol s) {
  const Pair& p = kSymbols[static_cast<int>(s)];
  return standIns.load(std::memory_order_relaxed) ? p.standIn : p.emoji;
}

void useStandInSymbols(bool on) {
  standIns.store(on, std::memory_order_relaxed);
}

bool standInSymbols() {
  return standIns.load(std::memory_order_relaxed);
}

}  // namespace nemta::style

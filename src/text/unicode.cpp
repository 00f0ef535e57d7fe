// Lookups in the generated tables and the grapheme cluster break rules.
#include "text/unicode.hpp"

#include <algorithm>

#include "text/unicode_data.hpp"

namespace nemta::text::unicode {
namespace {

// The break property values, in the generator's order.
enum Gcb : std::uint8_t {
  kOtherGcb,
  kCR,
  kLF,
  kControlGcb,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLV,
  kLVT
};

// Two-step lookup: the high bits of cp pick a block number in kStage1, and block and low byte
// together pick the kStage2 cell that indexes kProps. For U+0410 that is kStage1[4], then cell
// block * 256 + 0x10. Values past U+10FFFF read as U+FFFD, which keeps the first index inside the
// table.
std::uint16_t props(char32_t cp) {
  if (cp >= 0x110000) cp = 0xFFFD;
  const std::uint16_t block = detail::kStage1[cp >> 8];
  return detail::kProps[detail::kStage2[block * 256u + (cp & 0xFF)]];
}

// The packed word holds the break property in bits 0-3, the pictographic flag in bit 4, the width
// in bits 5-6 and the category in bits 7-9. The cast works only while Gcb and the generator agree
// on order.
Gcb gcb(std::uint16_t p) {
  return static_cast<Gcb>(p & 0xF);
}
bool pictographic(std::uint16_t p) {
  return (p >> 4) & 1;
}

bool isControl(Gcb g) {
  return g == kCR || g == kLF || g == kControlGcb;
}

}  // namespace

int charWidth(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return 1;
  return (props(cp) >> 5) & 3;
}

Category category(char32_t cp) {
  return static_cast<Category>((props(cp) >> 7) & 7);
}

char32_t toLower(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  const detail::LowerPair* begin = detail::kLower;
  const detail::LowerPair* end = detail::kLower + detail::kLowerCount;
  // The binary search needs kLower sorted by `from`.
  const auto* it = std::lower_bound(
      begin, end, cp, [](const detail::LowerPair& p, char32_t c) { return p.from < c; });
  return it != end && it->from == cp ? it->to : cp;
}

bool graphemeBreak(char32_t prevCp, char32_t nextCp, BreakState& state) {
  const std::uint16_t pp = props(prevCp);
  const std::uint16_t np = props(nextCp);
  const Gcb prev = gcb(pp);
  const Gcb next = gcb(np);

  // The state describes the text before `prev`; bring it up to `prev`.
  const bool zwjAfterPictographic = prev == kZWJ && state.pictographicRun;
  // A ZWJ ends the run here, so zwjAfterPictographic has to be read before this line.
  state.pictographicRun = pictographic(pp) || (prev == kExtend && state.pictographicRun);
  // Flips along a run of indicators. In A B C D it is true for the pair AB (no break), false for
  // BC (break) and true for CD, so flags pair up two by two.
  state.oddIndicators = prev == kRegionalIndicator && !state.oddIndicators;

  // Must come before the control rule, which would otherwise split CR LF.
  if (prev == kCR && next == kLF) return false;         // GB3
  if (isControl(prev) || isControl(next)) return true;  // GB4, GB5
  if (prev == kL && (next == kL || next == kV || next == kLV || next == kLVT)) {
    return false;  // GB6
  }
  if ((prev == kLV || prev == kV) && (next == kV || next == kT)) return false;  // GB7
  if ((prev == kLVT || prev == kT) && next == kT) return false;                 // GB8
  if (next == kExtend || next == kZWJ) return false;                            // GB9
  if (next == kSpacingMark || prev == kPrepend) return false;                   // GB9a, GB9b
  if (zwjAfterPictographic && pictographic(np)) return false;                   // GB11
  if (prev == kRegionalIndicator && next == kRegionalIndicator) {
    return !state.oddIndicators;  // GB12, GB13
  }
  return true;  // GB999
}

}  // namespace nemta::text::unicode

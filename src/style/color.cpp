// Colour parsing, profiles and reduction to 256 and 16 colours.
#include "style/color.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>

#include "style/theme.hpp"

namespace nemta::style {
namespace {

// Read and written with relaxed order, since no other data is published along with it; until
// setProfile() is called, colours are written as 24-bit.
std::atomic<Profile> currentProfile{Profile::kTrueColor};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `out` is assigned only once all six digits have parsed, so a failed parse leaves it as it was.
bool parseHex(std::string_view s, Rgb& out) {
  if (s.size() != 7 || s[0] != '#') return false;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hexDigit(s[static_cast<std::size_t>(i) + 1]);
    if (v[i] < 0) return false;
  }
  out = {static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
         static_cast<std::uint8_t>(v[4] * 16 + v[5])};
  return true;
}

// Squared, which orders colours the same as the true distance without a root. The bytes promote to
// int, so differences may be negative, and the largest sum, 3 * 255 * 255 = 195075, fits.
int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// xterm's values for the 16 basic colours.
constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0},
                                         {205, 0, 0},
                                         {0, 205, 0},
                                         {205, 205, 0},
                                         {0, 0, 238},
                                         {205, 0, 205},
                                         {0, 205, 205},
                                         {229, 229, 229},
                                         {127, 127, 127},
                                         {255, 0, 0},
                                         {0, 255, 0},
                                         {255, 255, 0},
                                         {92, 92, 255},
                                         {255, 0, 255},
                                         {0, 255, 255},
                                         {255, 255, 255}}};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The levels are unevenly spaced, so each is compared instead of dividing. A tie keeps the lower
// level: 115 is 20 away from both 95 and 135 and gives index 1.
int cubeIndex(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kCubeLevels[static_cast<std::size_t>(i)]) <
        std::abs(v - kCubeLevels[static_cast<std::size_t>(best)])) {
      best = i;
    }
  }
  return best;
}

// The nearest of the 6x6x6 cube and the 24 greys of the 256-colour palette.
int nearest256(Rgb c) {
  const int ri = cubeIndex(c.r), gi = cubeIndex(c.g), bi = cubeIndex(c.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(ri)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(gi)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(bi)])};
  const int average = (c.r + c.g + c.b) / 3;
  // The grey ramp runs from 8 to 238 in steps of 10, so averages outside it are held to its ends.
  // An average of 130 gives step 12, level 128.
  int grey = average > 238 ? 23 : (average < 8 ? 0 : (average - 8) / 10);
  const auto level = static_cast<std::uint8_t>(8 + grey * 10);
  const Rgb greyRgb{level, level, level};
  // A tie goes to the cube. For #808080 the cube offers 135 a channel (distance 147) and the ramp
  // exactly 128, so the result is 232 + 12 = 244.
  if (distance(c, greyRgb) < distance(c, cube)) return 232 + grey;
  return 16 + 36 * ri + 6 * gi + bi;
}

std::string params(const Color& c, bool foreground) {
  // An unset colour must stop here, because resolve() would return black for it.
  if (!c.isSet()) return {};
  const Rgb rgb = c.resolve();
  switch (profile()) {
    case Profile::kNoColor:
      return {};
    case Profile::kTrueColor:
      return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(rgb.r) + ";" +
             std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    case Profile::kAnsi256:
      return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(nearest256(rgb));
    case Profile::kAnsi16: {
      const int i = visibleBasic(rgb);
      // Indices 8 to 15 use the separate bright ranges, 90 to 97 and 100 to 107: index 9 becomes
      // 91 as foreground and 101 as background.
      const int base = foreground ? (i < 8 ? 30 : 90) : (i < 8 ? 40 : 100);
      return std::to_string(base + i % 8);
    }
  }
  return {};
}

}  // namespace

bool noColorAsked() {
  const char* noColor = std::getenv("NO_COLOR");
  return noColor != nullptr && *noColor != '\0';
}

Profile detectProfile(bool outputIsTerminal) {
  // Tested first, so NO_COLOR and redirected output win over whatever COLORTERM or TERM say.
  if (noColorAsked() || !outputIsTerminal) return Profile::kNoColor;
  // getenv() may return null, from which a string_view must not be built.
  const std::string_view colorterm = std::getenv("COLORTERM") ? std::getenv("COLORTERM") : "";
  if (colorterm == "truecolor" || colorterm == "24bit") return Profile::kTrueColor;
  const std::string_view term = std::getenv("TERM") ? std::getenv("TERM") : "";
  if (term.find("256color") != std::string_view::npos) return Profile::kAnsi256;
  return Profile::kAnsi16;
}

void setProfile(Profile p) {
  currentProfile.store(p, std::memory_order_relaxed);
}
Profile profile() {
  return currentProfile.load(std::memory_order_relaxed);
}

bool linuxConsole() {
  // The static's initialiser runs once, even with several threads calling; later changes to TERM
  // go unnoticed.
  static const bool found = [] {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term) == "linux";
  }();
  return found;
}

bool reverseSelection() {
  return profile() == Profile::kNoColor || linuxConsole();
}

Color::Color(std::string_view hex) {
  // Both variants get the value, so resolve() needs no case for plain colours. On failure the kind
  // stays kNone and the colour counts as unset.
  if (parseHex(hex, light_)) {
    dark_ = light_;
    kind_ = Kind::kPlain;
  }
}

Color Color::adaptive(std::string_view light, std::string_view dark) {
  Color c;
  // Both halves must parse, or the pair is no colour at all.
  if (parseHex(light, c.light_) && parseHex(dark, c.dark_)) c.kind_ = Kind::kAdaptive;
  return c;
}

Rgb Color::resolve() const {
  return hasDarkBackground() ? dark_ : light_;
}

int nearestBasic(Rgb c) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 16; ++i) {
    int d = distance(c, kBasic[static_cast<std::size_t>(i)]);
    // Strictly less, so of equally near entries the lowest index wins.
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

int visibleBasic(Rgb c) {
  const int i = nearestBasic(c);
  if (hasDarkBackground()) return i == 0 ? 8 : i;
  return i == 15 ? 7 : i;
}

Rgb paletteColor(int n) {
  n = std::clamp(n, 0, 255);
  if (n < 16) return kBasic[static_cast<std::size_t>(n)];
  if (n >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (n - 232));
    return {v, v, v};
  }
  // Undoes 16 + 36r + 6g + b from nearest256(): entry 208 leaves 192, which splits into 5, 2, 0
  // and gives (255, 135, 0).
  n -= 16;
  auto level = [](int i) {
    return static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(i)]);
  };
  return {level(n / 36), level(n / 6 % 6), level(n % 6)};
}

std::string foregroundParams(const Color& c) {
  return params(c, true);
}
std::string backgroundParams(const Color& c) {
  return params(c, false);
}

}  // namespace nemta::style

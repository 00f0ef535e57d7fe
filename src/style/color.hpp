// Colours of the styling kit: "#rrggbb" values, adaptive light/dark pairs
// and the colour profile of the terminal, which decides how a colour is
// written (24-bit, 256 colours, the 16 basic ones, or not at all).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nemta::style {

enum class Profile { kNoColor, kAnsi16, kAnsi256, kTrueColor };

// From the environment: no colour when NO_COLOR is non-empty or the output
// is not a terminal; 24-bit for COLORTERM truecolor or 24bit; 256 colours
// when TERM names 256color; else the 16 basic colours.
Profile detectProfile(bool outputIsTerminal);
// Whether NO_COLOR asks for no colour (it is set and not empty).
bool noColorAsked();

void setProfile(Profile p);
Profile profile();

// The Linux console (TERM=linux): eight dark backgrounds and a font of a
// few hundred glyphs, without emoji. Read from the environment once.
bool linuxConsole();
// Whether a selection is shown in reverse video rather than by its
// background: where colours are off (NO_COLOR forbids colour, not
// attributes) and on the Linux console.
bool reverseSelection();

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour: none, one "#rrggbb" value, or a light/dark pair resolved by the
// dark-background flag at the moment of drawing.
class Color {
 public:
  Color() = default;
  // "#rrggbb"; anything else is no colour.
  Color(std::string_view hex);  // NOLINT: colours are written as literals
  Color(const char* hex) : Color(std::string_view(hex)) {}
  static Color adaptive(std::string_view light, std::string_view dark);

  bool isSet() const { return kind_ != Kind::kNone; }
  Rgb resolve() const;
  bool operator==(const Color&) const = default;

 private:
  enum class Kind { kNone, kPlain, kAdaptive };
  Kind kind_ = Kind::kNone;
  Rgb light_;
  Rgb dark_;
};

// The index (0-15) of the basic colour nearest to `c`, in xterm's values.
int nearestBasic(Rgb c);
// The basic colour a colour is drawn in with 16 colours: the nearest, but
// never the terminal's own background, which would hide it (dark lines on
// a dark background, a dark selection behind dark rows): on a dark
// background black becomes bright black, on a light one bright white
// becomes white.
int visibleBasic(Rgb c);
// The colour of entry `n` (0-255) of xterm's 256-colour palette.
Rgb paletteColor(int n);

// SGR parameters ("38;2;r;g;b", "38;5;n", "31", …) for a colour in the
// current profile, or "" when colours are off.
std::string foregroundParams(const Color& c);
std::string backgroundParams(const Color& c);

}  // namespace nemta::style

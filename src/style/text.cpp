// Width, cut and wrap over styled text.
#include "style/text.hpp"

#include <algorithm>

#include "text/width.hpp"

namespace nemta::style {

// Gives one piece more than there are line feeds: empty text yields one empty line, and a final
// line feed yields an empty last line. The pieces are views into s.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    auto nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

int width(std::string_view s) {
  int widest = 0;
  for (auto line : splitLines(s))
    widest = std::max(widest, text::displayWidth(line));
  return widest;
}

int height(std::string_view s) {
  return static_cast<int>(splitLines(s).size());
}

std::string cut(std::string_view line, int cells) {
  std::string out;
  out.reserve(line.size());
  int used = 0;
  // Stays set once something did not fit, so a narrower character further on cannot slip in. With
  // 4 cells and a one-cell letter followed by two-cell ones, the result is 3 cells wide.
  bool full = false;
  for (std::size_t at = 0; at < line.size();) {
    // Checked before full, so sequences past the cut are still copied and a colour or link opened
    // earlier gets its end.
    if (std::size_t esc = text::escapeLength(line, at)) {
      out.append(line.substr(at, esc));
      at += esc;
      continue;
    }
    if (full) {
      // Only the escape sequences after the cut are kept: skip to the next.
      at = std::min(line.find('\x1b', at), line.size());
      continue;
    }
    text::Grapheme g = text::nextGrapheme(line, at);
    if (used + g.width <= cells) {
      out.append(line.substr(at, g.size));
      used += g.width;
    } else {
      full = true;
    }
    at += g.size;
  }
  return out;
}

namespace {

// Both an opening sequence and kLinkEnd are matched by this prefix; closeLinksPerLine tells them
// apart.
constexpr std::string_view kLinkStart = "\x1b]8;";

// Greedy word wrap of one line.
void wrapLine(std::string_view line, int cells, std::vector<std::string>& out) {
  // Text moves from word to current to out. The blanks wait separately because only the next
  // word's width decides whether they are kept. With 5 cells, "ab cd ef" gives "ab cd" (2 + 1 + 2
  // fits) and "ef".
  std::string current;
  int currentWidth = 0;
  std::string word;  // pending word, with its escape sequences
  int wordWidth = 0;
  std::string spaces;  // pending blanks before the word
  int spaceWidth = 0;

  auto flushLine = [&] {
    out.push_back(std::move(current));
    current.clear();
    currentWidth = 0;
  };
  auto placeWord = [&] {
    if (wordWidth == 0) {  // only escape sequences: they take no room
      // The blanks before them keep their place, unless a break drops them.
      if (currentWidth + spaceWidth <= cells) {
        current += spaces;
        currentWidth += spaceWidth;
      }
      spaces.clear();
      spaceWidth = 0;
      current += word;
      word.clear();
      return;
    }
    // The test on currentWidth avoids an empty line before a word that opens the line.
    if (currentWidth > 0 && currentWidth + spaceWidth + wordWidth > cells) {
      flushLine();  // blanks at a break are dropped
    } else {
      current += spaces;
      currentWidth += spaceWidth;
    }
    spaces.clear();
    spaceWidth = 0;
    current += word;
    currentWidth += wordWidth;
    word.clear();
    wordWidth = 0;
  };

  for (std::size_t at = 0; at < line.size();) {
    if (std::size_t esc = text::escapeLength(line, at)) {
      // Sequences travel with the pending word and add no width, so a colour set just before a
      // word moves to the next line with it.
      word.append(line.substr(at, esc));
      at += esc;
      continue;
    }
    text::Grapheme g = text::nextGrapheme(line, at);
    std::string_view piece = line.substr(at, g.size);
    at += g.size;
    if (piece == " ") {
      placeWord();
      spaces += ' ';
      spaceWidth += 1;
      continue;
    }
    // A word wider than the line is broken where it hits the edge.
    if (wordWidth + g.width > cells && wordWidth > 0) {
      // The part collected so far becomes the end of a line and the rest starts anew: "abcdefg" in
      // 3 cells gives "abc", "def", "g".
      placeWord();
      flushLine();
    }
    word.append(piece);
    wordWidth += g.width;
  }
  placeWord();
  if (spaceWidth > 0 && currentWidth + spaceWidth <= cells) current += spaces;
  // Runs even when nothing was collected, so empty input lines stay in the output.
  out.push_back(std::move(current));
}

}  // namespace

std::string wrap(std::string_view s, int cells) {
  if (cells < 1) return std::string(s);
  std::vector<std::string> out;
  for (auto line : splitLines(s))
    wrapLine(line, cells, out);
  // Breaking a line may split a link; the rebuild is skipped when the text has none.
  if (s.find(kLinkStart) != std::string_view::npos) out = closeLinksPerLine(std::move(out));
  return joinLines(out);
}

// The id is part of the opening sequence, so when a link is split over lines each piece repeats it
// and the terminal can treat them as one link.
std::string link(std::string_view url, std::string_view id, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(kLinkStart);
  out += "id=";
  out += id;
  out += ';';
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks, control bytes and non-ASCII bytes are percent-encoded, so none can end the sequence
    // early: a space becomes %20 and "é" becomes %C3%A9. A '%' passes unchanged, so encoded
    // addresses are not encoded twice.
    if (u > 0x20 && u < 0x7F) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  out += "\x1b\\";
  out += text;
  out += kLinkEnd;
  return out;
}

std::vector<std::string> closeLinksPerLine(std::vector<std::string> lines) {
  std::string open;  // the opening sequence of the link still open
  for (std::string& line : lines) {
    // Starts by reopening the link carried over from the line before, if there is one.
    std::string fixed = open;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t esc = text::escapeLength(line, at);
      if (esc == 0) {
        fixed += line[at++];
        continue;
      }
      const std::string_view seq(line.data() + at, esc);
      if (seq.starts_with(kLinkStart)) open = seq == kLinkEnd ? std::string() : std::string(seq);
      fixed.append(seq);
      at += esc;
    }
    // Closes the link for this line only; open keeps its value, so the next line starts with it
    // again.
    if (!open.empty()) fixed += kLinkEnd;
    line = std::move(fixed);
  }
  return lines;
}

namespace {

bool isSgr(std::string_view seq) {
  // The minimum of 3 is the bare "\x1b[m" and keeps the size - 3 in isReset from wrapping round.
  return seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm';
}

bool isReset(std::string_view sgr) {
  const std::string_view params = sgr.substr(2, sgr.size() - 3);
  // A sequence such as "0;31" does not count: it stays in the pen, and replaying it still gives
  // the right state.
  return params.empty() || params == "0";
}

}  // namespace

// Runs are half-open byte ranges counted without escape sequences, in ascending order and not
// overlapping, since next only moves forward. Run {1, 3} on a red "abcd" gives a, on, bc, reset,
// red again, d.
std::string highlight(std::string_view line,
                      std::span<const std::pair<std::size_t, std::size_t>> runs,
                      std::string_view on) {
  if (runs.empty() || on.empty()) return std::string(line);
  std::string out;
  out.reserve(line.size() + runs.size() * (on.size() + 16));
  // The line's own sequences since its last reset: a run ends with a reset
  // and these again.
  std::string pen;
  std::size_t plain = 0;  // where the text without sequences is
  std::size_t next = 0;   // the run ahead, or the one inside
  bool inside = false;
  auto boundaries = [&] {
    // Closing comes before opening, so of two touching runs the second can start at the very
    // offset where the first ends.
    if (inside && plain == runs[next].second) {
      out += "\x1b[0m";
      out += pen;
      inside = false;
      ++next;
    }
    // Empty runs are passed over; one that was opened would never meet its end at the right place.
    while (!inside && next < runs.size() && runs[next].first >= runs[next].second)
      ++next;
    if (!inside && next < runs.size() && plain == runs[next].first) {
      out += on;
      inside = true;
    }
  };
  for (std::size_t at = 0; at < line.size();) {
    boundaries();
    if (const std::size_t n = text::escapeLength(line, at)) {
      const std::string_view seq = line.substr(at, n);
      out += seq;
      at += n;
      if (!isSgr(seq)) continue;
      if (isReset(seq)) {
        pen.clear();
      } else {
        pen += seq;
      }
      if (inside) out += on;  // the line's sequence may have ended it
      continue;
    }
    out += line[at];
    ++at;
    ++plain;
  }
  // The loop checks only before each byte, so a run ending exactly at the line's end is closed
  // here; one reaching past it is closed below.
  boundaries();
  if (inside) {
    out += "\x1b[0m";
    out += pen;
  }
  return out;
}

std::string normalize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t') {
      // Four blanks whatever the column, so a tab does not align to stops. A CR without an LF
      // after it is kept.
      out.append(4, ' ');
    } else if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      // the LF follows
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace nemta::style

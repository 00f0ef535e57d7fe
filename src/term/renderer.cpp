// Cell-diff rendering.
#include "term/renderer.hpp"

#include <cctype>
#include <charconv>

#include "text/links.hpp"
#include "text/width.hpp"

namespace nemta::term {
namespace {

using Pen = Renderer::Pen;
using Cell = Renderer::Cell;
using Color = Renderer::Color;

// Unchanged cells this short between two changed runs are rewritten rather
// than jumped over: a jump costs more bytes.
constexpr int kMaxGap = 4;

// Splits at both ';' and ':', so 38:5:208 and 38;5;208 read alike. The loop pushes a part before
// it looks for the end, so the result has at least one entry: the empty parameters of ESC[m give a
// single 0, which applySgr takes as a reset.
std::vector<int> sgrParams(std::string_view p) {
  std::vector<int> out;
  for (;;) {
    auto sep = p.find_first_of(";:");
    std::string_view part = p.substr(0, sep);
    int v = 0;
    // from_chars writes v only when it succeeds, so an empty or out-of-range part stays 0.
    std::from_chars(part.data(), part.data() + part.size(), v);
    out.push_back(v);
    if (sep == std::string_view::npos) break;
    p.remove_prefix(sep + 1);
  }
  return out;
}

// Applies the parameters left to right onto `pen`, which keeps whatever they do not name; numbers
// without a branch here are passed over. Color.kind is 0 for the default, 1 for the sixteen base
// colours, 2 for a palette index and 3 for packed RGB.
void applySgr(Pen& pen, std::string_view params) {
  std::vector<int> v = sgrParams(params);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const int p = v[i];
    // Moves the outer loop's `i` past the arguments it used. With 38;5;208;1 the colour becomes
    // {2, 208}, `i` goes from 0 to 2, and the loop goes on at the 1, which sets bold rather than
    // being read as part of the colour.
    auto extended = [&](Color& c) {
      if (i + 2 < v.size() && v[i + 1] == 5) {
        c = {2, static_cast<std::uint32_t>(v[i + 2] & 0xFF)};
        i += 2;
      } else if (i + 4 < v.size() && v[i + 1] == 2) {
        c = {3, static_cast<std::uint32_t>(((v[i + 2] & 0xFF) << 16) | ((v[i + 3] & 0xFF) << 8) |
                                           (v[i + 4] & 0xFF))};
        i += 4;
      } else {
        // Without a complete colour there is no telling where its arguments end, so the rest of
        // the sequence is dropped.
        i = v.size();
      }
    };
    if (p == 0) {
      pen = Pen();
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 2) {
      pen.faint = true;
    } else if (p == 3) {
      pen.italic = true;
    } else if (p == 4) {
      pen.underline = true;
    } else if (p == 5) {
      pen.blink = true;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 9) {
      pen.strike = true;
    } else if (p == 22) {
      pen.bold = pen.faint = false;
    } else if (p == 23) {
      pen.italic = false;
    } else if (p == 24) {
      pen.underline = false;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p == 29) {
      pen.strike = false;
    } else if (p >= 30 && p <= 37) {
      pen.fg = {1, static_cast<std::uint32_t>(p - 30)};
    } else if (p == 38) {
      extended(pen.fg);
    } else if (p == 39) {
      pen.fg = {};
    } else if (p >= 40 && p <= 47) {
      pen.bg = {1, static_cast<std::uint32_t>(p - 40)};
    } else if (p == 48) {
      extended(pen.bg);
    } else if (p == 49) {
      pen.bg = {};
    } else if (p >= 90 && p <= 97) {
      // Bright colours share kind 1 as values 8 to 15, so 91 is stored as 9; appendColor turns 9
      // back into 90 + 9 % 8 = 91.
      pen.fg = {1, static_cast<std::uint32_t>(p - 90 + 8)};
    } else if (p >= 100 && p <= 107) {
      pen.bg = {1, static_cast<std::uint32_t>(p - 100 + 8)};
    }
  }
}

// Writes the inverse of what applySgr reads. It adds its own separator when `out` already holds
// parameters, so calls can follow one another.
void appendColor(std::string& out, const Color& c, bool fg) {
  if (!out.empty()) out += ';';
  switch (c.kind) {
    case 0:
      out += fg ? "39" : "49";
      break;
    case 1: {
      const int base = fg ? (c.value < 8 ? 30 : 90) : (c.value < 8 ? 40 : 100);
      out += std::to_string(base + static_cast<int>(c.value % 8));
      break;
    }
    case 2:
      out += (fg ? "38;5;" : "48;5;") + std::to_string(c.value);
      break;
    default:
      out += (fg ? "38;2;" : "48;2;") + std::to_string((c.value >> 16) & 0xFF) + ";" +
             std::to_string((c.value >> 8) & 0xFF) + ";" + std::to_string(c.value & 0xFF);
  }
}

// SGR parameters that switch on what `to` has and `from` lacks; false when
// something must be switched off, which takes a reset first.
bool additions(const Pen& from, const Pen& to, std::string& params) {
  const bool offNeeded = (from.bold && !to.bold) || (from.faint && !to.faint) ||
                         (from.italic && !to.italic) || (from.underline && !to.underline) ||
                         (from.blink && !to.blink) || (from.reverse && !to.reverse) ||
                         (from.strike && !to.strike) || (from.fg.kind && !to.fg.kind) ||
                         (from.bg.kind && !to.bg.kind);
  // Leaves `params` untouched on this path, so setPen can start again from a reset with the same
  // string.
  if (offNeeded) return false;
  auto flag = [&](bool was, bool is, const char* code) {
    if (is && !was) {
      if (!params.empty()) params += ';';
      params += code;
    }
  };
  flag(from.bold, to.bold, "1");
  flag(from.faint, to.faint, "2");
  flag(from.italic, to.italic, "3");
  flag(from.underline, to.underline, "4");
  flag(from.blink, to.blink, "5");
  flag(from.reverse, to.reverse, "7");
  flag(from.strike, to.strike, "9");
  if (!(from.fg == to.fg)) appendColor(params, to.fg, true);
  if (!(from.bg == to.bg)) appendColor(params, to.bg, false);
  return true;
}

// A column that parse() placed nothing in is still a default cell and counts as blank, which lets
// render() erase a row's tail instead of writing it.
bool isBlank(const Cell& c) {
  return c == Cell();
}

// An OSC 8 sequence with neither parameters nor address closes the open link.
constexpr std::string_view kLinkEnd = "\x1b]8;;\x1b\\";

// The link an OSC 8 sequence of a frame opens, as it is written again:
// "id=…;address"; empty for a close, and for anything but a web address in
// printable ASCII with at most an id, which then stays plain text.
std::string linkOf(std::string_view seq) {
  std::string_view body = seq.substr(4);  // after ESC ] 8 ;
  if (body.ends_with("\x1b\\")) {
    body.remove_suffix(2);
  } else if (body.ends_with('\x07')) {
    body.remove_suffix(1);
  } else {
    return {};
  }
  // Only the first semicolon separates; later ones belong to the address.
  const auto semi = body.find(';');
  if (semi == std::string_view::npos) return {};
  const std::string_view params = body.substr(0, semi);
  const std::string_view url = body.substr(semi + 1);
  if (!params.empty()) {
    if (!params.starts_with("id=") || params.size() > 3 + 64) return {};
    for (char c : params.substr(3)) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return {};
    }
  }
  for (char c : url) {
    // Bytes from 0x80 up are refused whether char is signed or not: they are either negative or
    // above 0x7E.
    if (c < 0x21 || c > 0x7E) return {};
  }
  if (!text::isWebAddress(url)) return {};
  return std::string(body);
}

}  // namespace

// Equal texts get the same number, so cells can be compared without looking at their strings. The
// index stored for a text must stay its position in pool_, hence both grow together.
std::uint32_t Renderer::pooled(std::string_view text) {
  const auto [it, added] = poolIndex_.try_emplace(std::string(text), pool_.size());
  if (added) pool_.emplace_back(text);
  return it->second;
}

// Rebuilds the pool from the texts that prev_ names and renumbers those cells. cells_ needs no
// renumbering because parse() fills it anew.
void Renderer::compactPool() {
  std::vector<std::string> old = std::move(pool_);
  pool_.clear();
  poolIndex_.clear();
  for (Cell& c : prev_) {
    if (c.size == kPooled) c.text = pooled(old[c.text]);
    // A cell's link is the pool position plus one, since 0 means no link.
    if (c.link != 0) c.link = pooled(old[c.link - 1]) + 1;
  }
}

// Packs up to four bytes into the number itself, lowest byte first, and pools anything longer. The
// two bytes C3 A9 become 0xA9C3 with size 2. kPooled must stay outside 0 to 4, or appendText could
// not tell the two forms apart.
void Renderer::setText(Cell& cell, std::string_view piece) {
  if (piece.size() <= 4 && piece.find('\0') == std::string_view::npos) {
    std::uint32_t bytes = 0;
    for (std::size_t i = 0; i < piece.size(); ++i)
      bytes |= std::uint32_t{static_cast<unsigned char>(piece[i])} << (8 * i);
    cell.text = bytes;
    cell.size = static_cast<std::uint8_t>(piece.size());
  } else {
    cell.text = pooled(piece);
    cell.size = kPooled;
  }
}

void Renderer::appendText(std::string& out, const Cell& cell) const {
  if (cell.size == kPooled) {
    out += pool_[cell.text];
    return;
  }
  for (std::uint8_t i = 0; i < cell.size; ++i)
    out += static_cast<char>((cell.text >> (8 * i)) & 0xFF);
}

// Fills cells_ from the frame and records each row in lines_ for the next call. It compares
// against lastFrame_ and copies from prev_, so both must still describe the frame before while it
// runs.
void Renderer::parse(std::string_view frame, bool fresh) {
  cells_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), Cell());
  caretRow_ = caretCol_ = -1;
  std::vector<Line> lines;
  lines.reserve(static_cast<std::size_t>(h_));
  Pen pen;
  std::uint32_t link = 0;
  int row = 0;
  int col = 0;
  // Each row starts here: a line whose bytes and starting pen are those it
  // had in the frame before holds the cells it had, which the terminal
  // shows; most of a frame is such lines.
  const auto startRow = [&](std::size_t at) {
    const std::size_t eol = std::min(frame.find('\n', at), frame.size());
    Line line;
    line.from = static_cast<std::uint32_t>(at);
    line.size = static_cast<std::uint32_t>(eol - at);
    line.pen = pen;
    line.link = link;
    const auto r = static_cast<std::size_t>(row);
    // Pen and link carry over line ends, so equal bytes alone are not enough: the same text under
    // a colour left on by the row above gives other cells.
    if (!fresh && r < lines_.size() && lines_[r].reusable && lines_[r].pen == pen &&
        lines_[r].link == link &&
        frame.substr(at, eol - at) ==
            std::string_view(lastFrame_).substr(lines_[r].from, lines_[r].size)) {
      const auto first =
          prev_.begin() + static_cast<std::ptrdiff_t>(r * static_cast<std::size_t>(w_));
      std::copy(first, first + w_,
                cells_.begin() + static_cast<std::ptrdiff_t>(r * static_cast<std::size_t>(w_)));
      if (lines_[r].caretCol >= 0) {
        caretRow_ = row;
        caretCol_ = lines_[r].caretCol;
      }
      // The copied row is not scanned, so the state it left behind is restored for the row below.
      pen = lines_[r].endPen;
      link = lines_[r].endLink;
      line = lines_[r];
      // Earlier lines may have grown or shrunk, so the offset must be the one in the new frame.
      line.from = static_cast<std::uint32_t>(at);
      lines.push_back(line);
      // Continuing at the line's end lets the main loop meet the line feed or the frame's end and
      // close the row as usual.
      return eol;
    }
    lines.push_back(line);
    return at;
  };
  // The row ends at `at`: kept for the next frame when it ends where its
  // line does (an escape sequence may hold a line feed).
  const auto endRow = [&](std::size_t at) {
    Line& line = lines.back();
    line.reusable = at == line.from + line.size;
    line.endPen = pen;
    line.endLink = link;
  };
  std::size_t at = h_ > 0 ? startRow(0) : frame.size();
  while (at < frame.size() && row < h_) {
    if (frame[at] == '\n') {
      endRow(at);
      ++row;
      col = 0;
      ++at;
      if (row < h_) at = startRow(at);
      continue;
    }
    if (std::size_t esc = text::escapeLength(frame, at)) {
      std::string_view seq = frame.substr(at, esc);
      if (seq == kCursorMarker) {
        caretRow_ = row;
        // After a full row `col` equals w_ or more, so the caret is held in the last column.
        caretCol_ = std::min(col, w_ - 1);
        lines.back().caretCol = caretCol_;
      } else if (seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm') {
        applySgr(pen, seq.substr(2, seq.size() - 3));
      } else if (seq.starts_with("\x1b]8;")) {
        const std::string target = linkOf(seq);
        link = target.empty() ? 0 : pooled(target) + 1;
      }
      at += esc;
      continue;
    }
    text::Grapheme g = text::nextGrapheme(frame, at);
    std::string_view piece = frame.substr(at, g.size);
    at += g.size;
    const auto first = static_cast<unsigned char>(piece[0]);
    if (g.width == 0 || first < 0x20 || first == 0x7f) continue;  // nothing to place
    if (col + g.width > w_) {
      // The column still advances, so nothing later slips into the gap: at width 10, a wide
      // character at column 9 moves it to 11, and a narrow one after it is clipped too.
      col += g.width;
      continue;
    }
    Cell& cell = cells_[static_cast<std::size_t>(row * w_ + col)];
    setText(cell, piece);
    cell.width = static_cast<std::uint8_t>(g.width);
    cell.uncertain = g.size > 1 && text::uncertainWidth(piece);
    cell.pen = pen;
    cell.link = link;
    // The right half is a cell of width 0 without text; nextRun() and render() rely on that mark
    // to keep both halves together.
    if (g.width == 2) {
      Cell& half = cells_[static_cast<std::size_t>(row * w_ + col + 1)];
      half.text = 0;
      half.size = 0;
      half.width = 0;
      half.pen = pen;
      half.link = link;
    }
    col += g.width;
  }
  // Closes a last row that no line feed ended. When the rows ran out first, the line feed has
  // closed it already.
  if (row < h_ && !lines.empty() && lines.size() == static_cast<std::size_t>(row) + 1) endRow(at);
  lines_ = std::move(lines);
}

// Picks a relative move, a carriage return or an absolute position. A col_ of -1 means the column
// is unknown, which rules out the relative move; a carriage return still works, as it needs only
// the row. From column 5 to 9 it writes ESC[4C.
void Renderer::moveTo(std::string& out, int row, int col) {
  if (row == row_ && col == col_) return;
  setLink(out, 0);
  if (row == row_ && col_ >= 0 && col != 0) {
    const int n = col > col_ ? col - col_ : col_ - col;
    const char dir = col > col_ ? 'C' : 'D';
    out += n == 1 ? std::string("\x1b[") + dir : "\x1b[" + std::to_string(n) + dir;
  } else if (row == row_ && col == 0) {
    out += '\r';
  } else {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  }
  row_ = row;
  col_ = col;
}

void Renderer::setLink(std::string& out, std::uint32_t link) {
  if (link == link_) return;
  if (link_ != 0) out += kLinkEnd;
  if (link != 0) out += "\x1b]8;" + pool_[link - 1] + "\x1b\\";
  link_ = link;
}

void Renderer::setPen(std::string& out, const Pen& pen) {
  if (pen == pen_) return;
  std::string params;
  if (!additions(pen_, pen, params)) {
    // Turning something off takes a reset, then all that the new pen has: from bold red to plain
    // red gives 0;31.
    params = "0";
    std::string rest;
    additions(Pen(), pen, rest);
    if (!rest.empty()) params += ";" + rest;
  }
  out += "\x1b[" + params + "m";
  pen_ = pen;
}

// Decides how much render() has to do and readies cells_ and prev_ for it. After kFresh prev_ is
// blank, which holds only once the caller has cleared the screen.
Renderer::Take Renderer::take(std::string_view frame, int width, int height) {
  if (width < 1 || height < 1) return Take::kNothing;
  const bool fresh = !valid_ || width != w_ || height != h_;
  if (fresh) {
    w_ = width;
    h_ = height;
    prev_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), Cell());
    valid_ = true;
  } else if (frame == lastFrame_) {
    return Take::kNothing;
  }
  // No link is open between frames, so only the cells shown name texts.
  if (pool_.size() > kPoolLimit) compactPool();
  // Must come before lastFrame_ is replaced, as parse() reads the old bytes through the offsets in
  // lines_.
  parse(frame, fresh);
  lastFrame_.assign(frame);
  return fresh ? Take::kFresh : Take::kChanges;
}

// Finds the next stretch to rewrite at or after `from`, end exclusive; {w_, w_} means the row has
// no more changes. With a maxGap of 4, changes at columns 3 and 8 join into {3, 9}, while changes
// at 3 and 9 give {3, 4} first.
Renderer::Run Renderer::nextRun(int row, int from, int maxGap) const {
  const Cell* now = &cells_[static_cast<std::size_t>(row * w_)];
  const Cell* was = &prev_[static_cast<std::size_t>(row * w_)];
  int c = from;
  while (c < w_ && now[c] == was[c])
    ++c;
  if (c >= w_) return {w_, w_};
  int start = c;
  if (now[start].width == 0 && start > 0) --start;  // the whole wide character
  int end = c + 1;
  for (int gap = 0; end < w_; ++end) {
    gap = now[end] == was[end] ? gap + 1 : 0;
    if (gap > maxGap) break;
  }
  // Gives back the unchanged cells that the gap count ran over.
  while (end > start + 1 && now[end - 1] == was[end - 1])
    --end;
  // A run must not stop between the halves of a wide character.
  if (end < w_ && now[end].width == 0) ++end;
  return {start, end};
}

// Returns the bytes that turn the screen from prev_ into the new frame, and copies cells into
// prev_ as it writes them. row_, col_, pen_ and link_ track the terminal's state across calls, so
// the returned bytes must reach it complete and in order.
std::string Renderer::render(std::string_view frame, int width, int height) {
  std::string out;
  const Take t = take(frame, width, height);
  if (t == Take::kNothing) return out;
  if (t == Take::kFresh) {
    // Start from a cleared screen: the blank cells need no writing.
    pen_ = Pen();
    link_ = 0;
    // The attributes are reset first because an erase can fill with the current background.
    out += "\x1b[0m\x1b[H\x1b[2J";
    row_ = col_ = 0;
  }

  for (int r = 0; r < h_; ++r) {
    const Cell* now = &cells_[static_cast<std::size_t>(r * w_)];
    for (int c = 0;;) {
      const auto [start, end] = nextRun(r, c, kMaxGap);
      if (start >= w_) break;

      // Blank to the end of the row: erase instead of writing spaces.
      int blankFrom = w_;
      while (blankFrom > start && isBlank(now[blankFrom - 1]))
        --blankFrom;
      moveTo(out, r, start);
      if (blankFrom <= start) {
        setLink(out, 0);
        setPen(out, Pen());
        out += "\x1b[K";
        for (int i = start; i < w_; ++i)
          prev_[static_cast<std::size_t>(r * w_ + i)] = now[i];
        break;
      }
      // Past the last non-blank cell something changed: erase the rest.
      const bool eraseTail = end > blankFrom;
      const int writeEnd = eraseTail ? blankFrom : end;
      bool unsure = false;  // where the terminal's cursor stands after the last cell
      for (int i = start; i < writeEnd; ++i) {
        if (now[i].width == 0) continue;
        if (unsure) {
          // A terminal that measured the cluster otherwise (tmux, many
          // fonts for ❤️ or 👍🏽) cannot shift the rest of the row.
          col_ = -1;
          moveTo(out, r, i);
        }
        setLink(out, now[i].link);
        setPen(out, now[i].pen);
        if (now[i].uncertain) {
          // Blanks first: a terminal that draws the cluster narrower leaves
          // a blank after it, not what the cell held before.
          out.append(now[i].width, ' ');
          col_ = -1;
          moveTo(out, r, i);
          // moveTo() closed the link on its way back, so it is opened again for the text.
          setLink(out, now[i].link);
        }
        appendText(out, now[i]);
        col_ += now[i].width;
        unsure = now[i].uncertain;
      }
      setLink(out, 0);                      // never open past the run
      if (col_ >= w_ || unsure) col_ = -1;  // a pending wrap, or a cluster's width: unknown
      if (eraseTail) {
        moveTo(out, r, writeEnd);
        setLink(out, 0);
        setPen(out, Pen());
        out += "\x1b[K";
        for (int i = start; i < w_; ++i)
          prev_[static_cast<std::size_t>(r * w_ + i)] = now[i];
        break;
      }
      // The erase branches update prev_ to the end of the row; here cells past `end` are still to
      // be compared.
      for (int i = start; i < end; ++i)
        prev_[static_cast<std::size_t>(r * w_ + i)] = now[i];
      c = end;
    }
  }

  const bool showCaret = caretRow_ >= 0;
  if (showCaret) {
    // The caret is placed last, since writing cells moves the cursor, and before it is shown, so
    // it does not appear elsewhere first.
    moveTo(out, caretRow_, caretCol_);
    if (!cursorVisible_) out += "\x1b[?25h";
  } else if (cursorVisible_) {
    out += "\x1b[?25l";
  }
  cursorVisible_ = showCaret;

  // Large updates are wrapped in synchronized output, so a terminal that supports it shows them in
  // one step. The wrapper moves no cursor and changes no pen, so the tracked state still holds.
  if (out.size() > kSyncThreshold) out = "\x1b[?2026h" + out + "\x1b[?2026l";
  return out;
}

}  // namespace nemta::term

// The local screen and its drawing on the sysop's terminal.
//
// The input is what the door writes to the local screen. Checked:
// - fed whole, one byte at a time and in random pieces, the model ends the
//   same;
// - it ends as a small reference of the console driver's rules ends (the
//   reference keeps each control sequence whole and reads it at its final
//   byte, where the model parses as the bytes come);
// - the direct screen writer ends as its reference does, alone and mixed
//   with the console driver and cursor settings;
// - drawn in pieces onto a fresh terminal (a small emulator of the codes
//   the drawing may use), the terminal shows the model's cells and cursor
//   after every piece, the drawing never leaves the 80 x 25 area, and a
//   drawing with nothing changed sends nothing.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/charset/cp437.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/screen_render.h"

namespace {

// --- Reference of the console driver ---------------------------------------

constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct RefScreen {
  ScreenCell cells[kScreenRows][kScreenCols];
  int row = 0, col = 0;
  bool wrap = true;
  int savedRow = 0, savedCol = 0;
  uint8_t fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false, concealed = false;
  enum class Parse { Text, Escape, Sequence } state = Parse::Text;
  std::string body;  // the bytes between ESC [ and the final byte

  RefScreen() {
    for (auto& r : cells)
      for (ScreenCell& c : r) c = {' ', 0x07};
  }

  uint8_t Attr() const {
    int f = fg, b = bg;
    if (reverse) std::swap(f, b);
    int bright = bold ? 8 : 0;
    if (concealed) {
      f = b;
      bright = 0;
    }
    return static_cast<uint8_t>((blink ? 0x80 : 0) | b << 4 | bright | f);
  }

  static int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
  void MoveTo(int r, int c) {
    row = Clamp(r, kScreenRows - 1);
    col = Clamp(c, kScreenCols - 1);
  }

  void ClearRowFrom(int r, int c) {
    for (; c < kScreenCols; ++c) cells[r][c] = {' ', Attr()};
  }

  void LineFeed() {
    if (row < kScreenRows - 1) {
      ++row;
      return;
    }
    for (int r = 0; r + 1 < kScreenRows; ++r)
      std::memcpy(cells[r], cells[r + 1], sizeof cells[r]);
    ClearRowFrom(kScreenRows - 1, 0);
  }

  void Glyph(uint8_t ch, bool wrapping) {
    cells[row][col] = {ch, Attr()};
    if (col < kScreenCols - 1) {
      ++col;
    } else if (wrapping) {
      col = 0;
      LineFeed();
    }
  }

  bool Basic(uint8_t b) {
    if (b == 7) return true;
    if (b == 8) {
      if (col > 0) --col;
      return true;
    }
    if (b == 10) {
      LineFeed();
      return true;
    }
    if (b == 13) {
      col = 0;
      return true;
    }
    return false;
  }

  // The numbers of a body made of digits and ';' only: at most 16 are
  // kept, each at most 9999, an empty one is 0.
  static bool Numbers(const std::string& text, std::vector<int>& out) {
    out.assign(1, 0);
    for (char c : text) {
      if (c == ';') {
        out.push_back(0);
      } else if (c >= '0' && c <= '9') {
        int& v = out.back();
        v = std::min(9999, v * 10 + (c - '0'));
      } else {
        return false;
      }
    }
    if (out.size() > 16) out.resize(16);
    return true;
  }

  static int OrOne(const std::vector<int>& p, size_t i) {
    int v = i < p.size() ? p[i] : 0;
    return v == 0 ? 1 : v;
  }

  void Sgr(int n) {
    if (n == 0) {
      fg = 7;
      bg = 0;
      bold = blink = reverse = concealed = false;
    } else if (n == 1) {
      bold = true;
    } else if (n == 5) {
      blink = true;
    } else if (n == 7) {
      reverse = true;
    } else if (n == 8) {
      concealed = true;
    } else if (n >= 30 && n <= 37) {
      fg = kAnsiToPc[n - 30];
    } else if (n >= 40 && n <= 47) {
      bg = kAnsiToPc[n - 40];
    }
  }

  void Command(uint8_t final) {
    std::vector<int> p;
    bool priv = !body.empty() && (body[0] == '=' || body[0] == '?');
    if (priv) {
      if ((final == 'h' || final == 'l') && Numbers(body.substr(1), p)) {
        for (int v : p)
          if (v == 7) wrap = final == 'h';
      }
      return;
    }
    if (!Numbers(body, p)) return;
    switch (final) {
      case 'H':
      case 'f': MoveTo(OrOne(p, 0) - 1, OrOne(p, 1) - 1); break;
      case 'A': MoveTo(row - OrOne(p, 0), col); break;
      case 'B': MoveTo(row + OrOne(p, 0), col); break;
      case 'C': MoveTo(row, col + OrOne(p, 0)); break;
      case 'D': MoveTo(row, col - OrOne(p, 0)); break;
      case 's': savedRow = row, savedCol = col; break;
      case 'u': MoveTo(savedRow, savedCol); break;
      case 'J':
        if (p[0] == 2) {
          for (int r = 0; r < kScreenRows; ++r) ClearRowFrom(r, 0);
          row = col = 0;
        }
        break;
      case 'K': ClearRowFrom(row, col); break;
      case 'm':
        for (int v : p) Sgr(v);
        break;
      default: break;
    }
  }

  void Put(uint8_t b) {
    switch (state) {
      case Parse::Escape:
        if (b == '[') {
          state = Parse::Sequence;
          body.clear();
          return;
        }
        state = Parse::Text;
        break;  // the ESC is dropped; the byte is text
      case Parse::Sequence:
        if (b == 27) {
          state = Parse::Escape;
        } else if (b >= 0x40 && b <= 0x7E) {
          state = Parse::Text;
          Command(b);
        } else {
          body += static_cast<char>(b);
        }
        return;
      case Parse::Text: break;
    }
    if (b == 27) {
      state = Parse::Escape;
    } else if (b == 9) {
      col = std::min((col / 8 + 1) * 8, kScreenCols - 1);
    } else if (!Basic(b)) {
      Glyph(b, wrap);
    }
  }

  void PutDirect(uint8_t b) {
    if (!Basic(b)) Glyph(b, true);
  }
};

std::string CellText(const ScreenCell& c) {
  char text[32];
  std::snprintf(text, sizeof text, "ch %02x attr %02x", c.ch, c.attr);
  return text;
}

void ExpectSameScreen(const ScreenModel& s, const RefScreen& ref, const char* what) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      const ScreenCell& a = s.cells[r][c];
      const ScreenCell& b = ref.cells[r][c];
      FUZZ_CHECK(a.ch == b.ch && a.attr == b.attr, "%s: cell %d,%d model %s, reference %s",
                 what, r, c, CellText(a).c_str(), CellText(b).c_str());
    }
  FUZZ_CHECK(s.row == ref.row && s.col == ref.col, "%s: cursor model %d,%d reference %d,%d",
             what, s.row, s.col, ref.row, ref.col);
  FUZZ_CHECK(s.wrap == ref.wrap, "%s: wrap model %d reference %d", what, s.wrap, ref.wrap);
  FUZZ_CHECK(s.savedRow == ref.savedRow && s.savedCol == ref.savedCol,
             "%s: saved cursor model %d,%d reference %d,%d", what, s.savedRow, s.savedCol,
             ref.savedRow, ref.savedCol);
  FUZZ_CHECK(ScreenCurrentAttr(s) == ref.Attr(), "%s: attribute model %02x reference %02x",
             what, ScreenCurrentAttr(s), ref.Attr());
}

void ExpectSameModel(const ScreenModel& a, const ScreenModel& b, const char* what) {
  FUZZ_CHECK(std::memcmp(a.cells, b.cells, sizeof a.cells) == 0, "%s: cells differ", what);
  FUZZ_CHECK(a.row == b.row && a.col == b.col, "%s: cursor %d,%d against %d,%d", what, a.row,
             a.col, b.row, b.col);
  FUZZ_CHECK(a.wrap == b.wrap && a.savedRow == b.savedRow && a.savedCol == b.savedCol &&
                 ScreenCurrentAttr(a) == ScreenCurrentAttr(b) && a.escape.state == b.escape.state,
             "%s: state differs", what);
}

// --- A terminal that understands what the drawing may send ----------------

struct Terminal {
  char32_t glyph[kScreenRows][kScreenCols];
  uint8_t attr[kScreenRows][kScreenCols];
  int row = 0, col = 0;
  bool atEdge = false;  // the last column was written: the next glyph needs a move
  uint8_t pen = 0x07;   // PC attribute of the current colours

  Terminal() {
    for (auto& r : glyph)
      for (char32_t& g : r) g = U' ';
    std::memset(attr, 0x07, sizeof attr);
  }

  void Sgr(const std::vector<int>& p) {
    for (int n : p) {
      if (n == 0) {
        pen = 0x07;
      } else if (n == 5) {
        pen |= 0x80;
      } else if (n >= 30 && n <= 37) {
        pen = static_cast<uint8_t>((pen & 0xF0) | kAnsiToPc[n - 30]);
      } else if (n >= 90 && n <= 97) {
        pen = static_cast<uint8_t>((pen & 0xF0) | 0x08 | kAnsiToPc[n - 90]);
      } else if (n >= 40 && n <= 47) {
        pen = static_cast<uint8_t>((pen & 0x8F) | kAnsiToPc[n - 40] << 4);
      } else {
        FUZZ_CHECK(false, "the drawing sent SGR %d", n);
      }
    }
  }

  void Csi(const std::string& params, char final) {
    std::vector<int> p(1, 0);
    for (char c : params) {
      FUZZ_CHECK(c == ';' || (c >= '0' && c <= '9'), "odd byte %02x in a sequence", c);
      if (c == ';') {
        p.push_back(0);
      } else {
        p.back() = p.back() * 10 + (c - '0');
      }
    }
    if (final == 'H') {
      int r = params.empty() ? 1 : p[0];
      int c = p.size() > 1 ? p[1] : 1;
      FUZZ_CHECK(r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenCols,
                 "cursor sent to %d,%d", r, c);
      row = r - 1;
      col = c - 1;
      atEdge = false;
    } else if (final == 'J') {
      FUZZ_CHECK(p[0] == 2, "erase %d", p[0]);
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) glyph[r][c] = U' ', attr[r][c] = pen;
    } else if (final == 'm') {
      Sgr(p);
    } else {
      FUZZ_CHECK(false, "the drawing sent the command %c", final);
    }
  }

  void Glyph(char32_t cp) {
    FUZZ_CHECK(!atEdge, "a glyph written past the right edge at row %d", row);
    glyph[row][col] = cp;
    attr[row][col] = pen;
    if (col < kScreenCols - 1) {
      ++col;
    } else {
      atEdge = true;
    }
  }

  void Apply(const std::string& out) {
    size_t i = 0;
    while (i < out.size()) {
      uint8_t b = static_cast<uint8_t>(out[i]);
      if (b == 0x1B) {
        FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[', "a bare ESC in the drawing");
        size_t j = i + 2;
        while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
        FUZZ_CHECK(j < out.size(), "a cut-off sequence in the drawing");
        Csi(out.substr(i + 2, j - i - 2), out[j]);
        i = j + 1;
        continue;
      }
      FUZZ_CHECK(b >= 0x20 && b != 0x7F, "control byte %02x in the drawing", b);
      int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      FUZZ_CHECK(b < 0x80 || b >= 0xC2, "bad UTF-8 lead %02x", b);
      FUZZ_CHECK(i + len <= out.size(), "cut-off UTF-8");
      char32_t cp = len == 1 ? b : b & (0x7F >> len);
      for (int k = 1; k < len; ++k) {
        uint8_t c = static_cast<uint8_t>(out[i + k]);
        FUZZ_CHECK((c & 0xC0) == 0x80, "bad UTF-8 continuation");
        cp = cp << 6 | (c & 0x3F);
      }
      Glyph(cp);
      i += len;
    }
  }

  void ExpectShows(const ScreenModel& s, const char* what) const {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) {
        const ScreenCell& cell = s.cells[r][c];
        FUZZ_CHECK(glyph[r][c] == Cp437ToUnicode(cell.ch) && attr[r][c] == cell.attr,
                   "%s: terminal cell %d,%d shows U+%04X attr %02x, model %s", what, r, c,
                   static_cast<unsigned>(glyph[r][c]), attr[r][c], CellText(cell).c_str());
      }
    FUZZ_CHECK(!atEdge && row == s.row && col == s.col,
               "%s: terminal cursor %d,%d%s, model %d,%d", what, row, col,
               atEdge ? " (at the edge)" : "", s.row, s.col);
    FUZZ_CHECK(pen == 0x07, "%s: the drawing left colours %02x set", what, pen);
  }
};

ScreenModel model, bytewise, pieces, direct, mixed;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every glyph the terminal shows names its byte again (0 shows as a blank).
  for (int b = 1; b < 256; ++b) {
    FUZZ_CHECK(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))) == b,
               "CP437 %02x does not come back", b);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SplitRandom random(data, size);

  ScreenInit(model);
  ScreenPutBytes(model, data, size);

  ScreenInit(bytewise);
  for (size_t i = 0; i < size; ++i) ScreenPut(bytewise, data[i]);
  ExpectSameModel(model, bytewise, "whole against byte by byte");

  RefScreen ref;
  for (size_t i = 0; i < size; ++i) ref.Put(data[i]);
  ExpectSameScreen(model, ref, "model against reference");

  ScreenInit(direct);
  RefScreen refDirect;
  for (size_t i = 0; i < size; ++i) {
    ScreenPutDirect(direct, data[i]);
    refDirect.PutDirect(data[i]);
  }
  ExpectSameScreen(direct, refDirect, "direct writer against reference");

  // The console driver, the direct writer and cursor settings mixed, as the
  // door mixes them (the poll sets the cursor back, a message comes
  // between), at random points: the reference follows.
  ScreenInit(mixed);
  RefScreen refMixed;
  for (size_t i = 0; i < size; ++i) {
    size_t choice = random.Below(16);
    if (choice == 0) {
      int row = static_cast<int>(random.Below(40)) - 5;
      int col = static_cast<int>(random.Below(100)) - 5;
      ScreenSetCursor(mixed, row, col);
      refMixed.MoveTo(row, col);
    }
    if (choice == 1) {
      ScreenPutDirect(mixed, data[i]);
      refMixed.PutDirect(data[i]);
    } else {
      ScreenPut(mixed, data[i]);
      refMixed.Put(data[i]);
    }
  }
  ExpectSameScreen(mixed, refMixed, "mixed writers against reference");

  // In pieces, drawn after each.
  ScreenInit(pieces);
  ScreenPicture shown;
  PictureInit(shown);
  Terminal terminal;
  size_t at = 0;
  for (size_t n : RandomPieces(random, size)) {
    ScreenPutBytes(pieces, data + at, n);
    at += n;
    if (random.Below(3) != 0 && at != size) continue;  // several pieces per drawing
    std::string out;
    RenderScreenDiff(pieces, shown, out);
    terminal.Apply(out);
    terminal.ExpectShows(pieces, "after a drawing");
  }
  ExpectSameModel(model, pieces, "whole against pieces");
  if (size == 0) {
    std::string out;
    RenderScreenDiff(pieces, shown, out);
    terminal.Apply(out);
    terminal.ExpectShows(pieces, "first drawing");
  }
  std::string again;
  RenderScreenDiff(pieces, shown, again);
  FUZZ_CHECK(again.empty(), "a drawing with nothing changed sent %s",
             Printable(again).c_str());
  return 0;
}

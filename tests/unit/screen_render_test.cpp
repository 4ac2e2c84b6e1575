/*
 * Checks RenderScreenDiff by playing its bytes back on a small terminal emulator and comparing the
 * result with the screen model. A typical test feeds text and escape sequences into a ScreenModel,
 * has the renderer append the difference between the model and a ScreenPicture to a string, and
 * applies that string to a MiniTerm. The three must move together: the picture stands for what the
 * terminal shows, so bytes rendered but not applied put later comparisons out of step. MiniTerm
 * gathers faults as text in errors instead of stopping, and ExpectTermShows reads that text along
 * with the cells, cursor and pen.
 */
#include "platform/terminal/screen_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/cp437.h"

namespace {

using namespace std::literals;

// Lies outside the range of an attribute byte, so a cell drawn without explicit colours differs
// even from 0x07 and fails the comparison.
constexpr int kTermDefault = -1;  // the terminal's own colours
// ANSI counts red as 1 and blue as 4, the PC attribute the other way round, so bits 0 and 2 change
// places: 31 (red) gives 4.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A small xterm-like terminal, larger than the screen, that understands
// just what the renderer may send and notes anything else as an error:
// CSI row;col H, CSI 2J, SGR 0 5 30-37 40-47 90-97, and UTF-8 text of
// characters CP437 has. Like xterm it has a pending wrap at the right edge;
// a character written while a wrap is pending, a control byte, or a cursor
// position outside the 80 x 25 area are errors (they could scroll).
struct MiniTerm {
  static constexpr int kRows = 30;
  static constexpr int kCols = 100;
  int ch[kRows][kCols];
  int attr[kRows][kCols];
  int row = 0, col = 0;
  bool pendingWrap = false;
  int pen = kTermDefault;
  std::string errors;
  // The terminal's own size, when it is smaller than the screen.
  int areaRows = 25;
  int areaCols = 80;

  MiniTerm() { Clear(); }

  void Clear() {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        ch[r][c] = '?';  // what was on the terminal before the door
        attr[r][c] = kTermDefault;
      }
    }
  }

  void EraseAll() {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        ch[r][c] = ' ';
        attr[r][c] = pen;
      }
    }
  }

  // Works on a PC attribute byte and stores it in pen after each parameter. For 0;5;93;40 the
  // value goes 07, 87, 8E, 8E: blink sets bit 7, 93 sets the bright bit and brown (6), and 40
  // leaves background 0.
  void Sgr(const std::vector<int>& params) {
    int a = pen == kTermDefault ? 0x07 : pen;
    for (int p : params) {
      if (p == 0) {
        a = 0x07;
        pen = kTermDefault;
        continue;
      }
      if (p == 5) {
        a |= 0x80;
      } else if (p == 7) {
        // Replaces the whole attribute, so blink or colours given earlier in the same sequence are
        // lost.
        a = 0x70;
      } else if (p >= 30 && p <= 37) {
        a = (a & 0xF0) | kAnsiToPc[p - 30];
      } else if (p >= 90 && p <= 97) {
        a = (a & 0xF0) | 0x08 | kAnsiToPc[p - 90];
      } else if (p >= 40 && p <= 47) {
        // The mask 0x8F keeps blink and the foreground; the foreground cases keep 0xF0, blink and
        // the background.
        a = (a & 0x8F) | (kAnsiToPc[p - 40] << 4);
      } else {
        errors += "SGR " + std::to_string(p) + "; ";
        continue;
      }
      pen = a;
    }
  }

  void Csi(const std::vector<int>& params, char final) {
    if (final == 'H') {
      // A missing or zero parameter counts as 1, and positions on the wire start at 1 while row
      // and col start at 0.
      int r = params.size() > 0 && params[0] ? params[0] : 1;
      int c = params.size() > 1 && params[1] ? params[1] : 1;
      if (r > areaRows || c > areaCols) errors += "cursor outside the area; ";
      row = r - 1;
      col = c - 1;
      pendingWrap = false;
    } else if (final == 'J' && params.size() == 1 && params[0] == 2) {
      // Cells take the current pen and the cursor stays where it is, so a clear sent with a colour
      // still set would colour the whole terminal.
      EraseAll();
    } else if (final == 'm') {
      Sgr(params.empty() ? std::vector<int>{0} : params);
    } else {
      errors += std::string("CSI ") + final + "; ";
    }
  }

  void Glyph(char32_t cp) {
    int b = UnicodeToCp437(cp);
    if (b < 0) errors += "not CP437; ";
    if (pendingWrap) errors += "write past column 80; ";
    if (row >= areaRows || col >= areaCols) errors += "write outside the area; ";
    // The area can be set smaller than the arrays but a stray cursor may still pass them; the
    // error is already noted, so only the store is skipped.
    if (row >= kRows || col >= kCols) return;
    ch[row][col] = b;
    attr[row][col] = pen;
    // The cursor stays on the last column after filling it; only a cursor position clears the
    // pending wrap.
    if (col == areaCols - 1) {
      pendingWrap = true;
    } else {
      ++col;
    }
  }

  void Apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      uint8_t b = bytes[i];
      if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          errors += "bare ESC; ";
          return;
        }
        i += 2;
        std::vector<int> params;
        int n = 0;
        // Tells CSI m, which has no parameters, from CSI 0 m. For 1;33 the semicolon pushes 1 and
        // the end of the digits pushes 33.
        bool any = false;
        while (i < bytes.size() && (isdigit(bytes[i]) || bytes[i] == ';')) {
          if (bytes[i] == ';') {
            params.push_back(n);
            n = 0;
          } else {
            n = n * 10 + (bytes[i] - '0');
          }
          any = true;
          ++i;
        }
        if (any) params.push_back(n);
        if (i >= bytes.size()) {
          errors += "cut-off CSI; ";
          return;
        }
        Csi(params, bytes[i++]);
      } else if (b < 0x20 || b == 0x7F) {
        errors += "control byte " + std::to_string(b) + "; ";
        ++i;
      } else {
        Glyph(DecodeUtf8(bytes, i));
      }
    }
  }

  // Takes one character and moves i past it. The lead byte's mask shrinks with the length: E2 94
  // 82 gives 2, then 0x94, then 0x2502.
  char32_t DecodeUtf8(std::string_view bytes, size_t& i) {
    uint8_t b = bytes[i++];
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && more == 0) errors += "bad UTF-8; ";
    char32_t cp = more == 0 ? b : b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
      // The byte that breaks the sequence is not consumed, so Apply reads it again as the start of
      // something new.
      if (i >= bytes.size() || (uint8_t(bytes[i]) & 0xC0) != 0x80) {
        errors += "bad UTF-8; ";
        return 0xFFFD;
      }
      cp = (cp << 6) | (uint8_t(bytes[i++]) & 0x3F);
    }
    return cp;
  }
};

void Feed(ScreenModel& s, std::string_view bytes) {
  for (char c : bytes) ScreenPut(s, static_cast<uint8_t>(c));
}

// The terminal shows the model: every cell of the area, nothing outside
// it touched, the cursor at the model's.
void ExpectTermShows(const MiniTerm& t, const ScreenModel& s) {
  EXPECT_EQ(t.errors, "");
  int wrong = 0;
  for (int r = 0; r < MiniTerm::kRows; ++r) {
    for (int c = 0; c < MiniTerm::kCols; ++c) {
      bool inside = r < kScreenRows && c < kScreenCols;
      // MiniTerm starts full of question marks, so a blank outside the screen also proves that the
      // clear was sent.
      int wantCh = inside ? (s.cells[r][c].ch == 0 ? ' ' : s.cells[r][c].ch)
                          : ' ';
      if (inside && (t.ch[r][c] != wantCh || t.attr[r][c] != s.cells[r][c].attr)) {
        // Only the first five wrong cells are reported, which keeps a badly broken frame readable.
        if (wrong++ < 5) ADD_FAILURE() << "cell " << r << "," << c;
      }
      if (!inside && t.ch[r][c] != ' ') {
        if (wrong++ < 5) ADD_FAILURE() << "outside cell " << r << "," << c;
      }
    }
  }
  EXPECT_EQ(t.row, s.row);
  EXPECT_EQ(t.col, s.col);
  EXPECT_FALSE(t.pendingWrap);
  EXPECT_EQ(t.pen, kTermDefault) << "colours left set";
}

// Counts sequences ending in H; colour changes and clears are skipped over.
int CountCursorMoves(std::string_view out) {
  int moves = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < out.size() && (isdigit(out[j]) || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == 'H') ++moves;
  }
  return moves;
}

struct Drawn {
  ScreenModel model;
  ScreenPicture shown;
  MiniTerm term;
};

// A colourful screen, drawn once.
void DrawFirst(Drawn& d) {
  ScreenInit(d.model);
  PictureInit(d.shown);
  Feed(d.model, "\x1b[1;33;44mTitle\x1b[0m plain \x1b[5;31mblink\x1b[0m\r\n");
  // The sv suffix keeps the closing NUL, which a plain literal would end at.
  Feed(d.model, "\x01\x02\x03\x1a\x7f\xb0\xb1\xb2\xdb\xc9\xcd\xbb\xff\x00"sv);
  // Wrapping is turned off first because B lands in the last cell of the screen. It stays off in
  // the model for the tests that go on from here.
  Feed(d.model, "\x1b[?7l\x1b[25;79H\x1b[7mAB\x1b[0m\x1b[12;40H");
  std::string out;
  RenderScreenDiff(d.model, d.shown, out);
  d.term.Apply(out);
}

TEST(ScreenRender, FirstDrawingClearsAndDrawsEverything) {
  Drawn d;
  DrawFirst(d);
  ExpectTermShows(d.term, d.model);
  EXPECT_TRUE(d.shown.valid);
  EXPECT_EQ(d.shown.row, 11);
  EXPECT_EQ(d.shown.col, 39);
}

TEST(ScreenRender, FirstDrawingStartsWithAClear) {
  ScreenModel s;
  ScreenInit(s);
  ScreenPicture shown;
  PictureInit(shown);
  std::string out;
  RenderScreenDiff(s, shown, out);
  size_t clear = out.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  // If no space is sent at all, find gives npos, the largest size_t, and the check still holds.
  EXPECT_LT(clear, out.find(' '));  // before the first cell
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  MiniTerm t;
  t.Apply(out);
  ExpectTermShows(t, s);
}

TEST(ScreenRender, NothingChangedAppendsNothing) {
  Drawn d;
  DrawFirst(d);
  // Starting with text in out shows that the renderer appends and does not clear the string.
  std::string out = "kept";
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_EQ(out, "kept");
  Feed(d.model, "x");
  RenderScreenDiff(d.model, d.shown, out);
  std::string again = out;
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_EQ(out, again);
}

TEST(ScreenRender, OneCellChangeIsShort) {
  Drawn d;
  DrawFirst(d);
  // The cursor goes back to where DrawFirst left it. A move (7 bytes), a colour such as 0;92;40
  // (10), the X, a reset (4) and the move back (8) make 30, under the limit of 40.
  Feed(d.model, "\x1b[5;20H\x1b[1;32mX\x1b[12;40H");
  std::string out;
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_LT(out.size(), 40u) << testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[5;20H"), std::string::npos);
  EXPECT_NE(out.find("92"), std::string::npos);  // bright green
  d.term.Apply(out);
  ExpectTermShows(d.term, d.model);
}

TEST(ScreenRender, ARowOfChangesGoesOutInOneRun) {
  Drawn d;
  DrawFirst(d);
  // The space differs from the blank cell too, since it is now cyan, so the 13 cells are one
  // unbroken change. The cursor ends just behind them, so no second move is needed.
  Feed(d.model, "\x1b[8;10H\x1b[36mHello, sysop\xb3");
  std::string out;
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_NE(out.find("Hello, sysop\xe2\x94\x82"), std::string::npos);
  EXPECT_EQ(CountCursorMoves(out), 1) << testing::PrintToString(out);
  d.term.Apply(out);
  ExpectTermShows(d.term, d.model);
}

TEST(ScreenRender, CursorOnlyMoveSendsOnlyTheMove) {
  Drawn d;
  DrawFirst(d);
  ScreenSetCursor(d.model, 24, 79);
  std::string out;
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_EQ(out, "\x1b[25;80H");
  d.term.Apply(out);
  ExpectTermShows(d.term, d.model);
}

TEST(ScreenRender, ColoursAsSgr) {
  struct ColourCase {
    uint8_t attr;
    const char* sgr;
  };
  // Bit 7 is blink, bits 4-6 the background and bit 3 bright: 0x1B is background 1 (44) and
  // foreground 8 + 3 (96).
  const ColourCase cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x1B, "\x1b[0;96;44m"},
      {0x8E, "\x1b[0;5;93;40m"}, {0x70, "\x1b[0;30;47m"},
      {0x08, "\x1b[0;90;40m"},   {0x4F, "\x1b[0;97;41m"},
      {0x61, "\x1b[0;34;43m"},   {0xF5, "\x1b[0;5;35;47m"},
  };
  for (const ColourCase& c : cases) {
    Drawn d;
    DrawFirst(d);
    d.model.cells[3][3] = {'#', c.attr};
    std::string out;
    RenderScreenDiff(d.model, d.shown, out);
    EXPECT_NE(out.find(std::string(c.sgr) + "#"), std::string::npos)
        << int(c.attr) << " " << testing::PrintToString(out);
    d.term.Apply(out);
    ExpectTermShows(d.term, d.model);
  }
}

TEST(ScreenRender, LastCellOfTheAreaNeverScrolls) {
  Drawn d;
  DrawFirst(d);
  // Z and Q both fill a last column and leave MiniTerm with a wrap pending, so a cursor position
  // must come before any further character and at the end.
  Feed(d.model, "\x1b[25;80HZ\x1b[24;79HYQ");
  std::string out;
  RenderScreenDiff(d.model, d.shown, out);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  d.term.Apply(out);
  ExpectTermShows(d.term, d.model);
}

// Random output through the model, drawn frame by frame on one terminal.
TEST(ScreenRender, FramesOfRandomOutputStayInStep) {
  const std::string_view pieces[] = {
      "\x1b[2J"sv,  "\x1b[31m"sv, "\x1b[1;44m"sv, "\x1b[0m"sv,  "\x1b[5m"sv,
      "\x1b[7m"sv,  "\x1b[K"sv,   "\r\n"sv,       "\n"sv,       "\t"sv,
      "\b"sv,       "\x1b[3A"sv,  "\x1b[9C"sv,     "\x1b[?7l"sv, "\x1b[?7h"sv,
      "hello "sv,   "\xc4\xc4\xc4"sv, "\x01\x00"sv, "\x1b[s"sv,    "\x1b[u"sv,
  };
  // The fixed seed makes a failing frame come up again on the next run.
  std::mt19937 rng(2025);
  Drawn d;
  DrawFirst(d);
  for (int frame = 0; frame < 300; ++frame) {
    int n = rng() % 12;
    for (int i = 0; i < n; ++i) {
      uint32_t r = rng();
      if (r % 4 == 0) {
        // Rows run to 26 and columns to 81, one past each edge, so the model's handling of
        // positions off the screen is drawn as well.
        std::string pos = "\x1b[" + std::to_string(1 + (r >> 4) % 26) + ";" +
                          std::to_string(1 + (r >> 12) % 81) + "H";
        Feed(d.model, pos);
      } else if (r % 4 == 1) {
        // Any byte may come, even an ESC that the next piece then continues.
        ScreenPut(d.model, static_cast<uint8_t>(r >> 8));
      } else {
        Feed(d.model, pieces[(r >> 8) % std::size(pieces)]);
      }
    }
    std::string out;
    RenderScreenDiff(d.model, d.shown, out);
    d.term.Apply(out);
    ExpectTermShows(d.term, d.model);
    // Later frames build on this one, so they would only repeat the failure.
    if (HasFailure()) return;
  }
}

// A terminal smaller than the screen shows what fits above its last row,
// and that row says the door needs 80 x 25; nothing is written beyond it.
TEST(ScreenRender, SmallTerminalGetsWhatFitsAndTheNote) {
  struct SizeCase {
    // Among these are one column short, one row short, and a terminal tall enough but too narrow.
    int rows, cols;
  } cases[] = {{20, 60}, {25, 80 - 1}, {24, 100}, {30, 40}, {2, 10}};
  for (const SizeCase& size : cases) {
    SCOPED_TRACE(testing::Message() << size.rows << "x" << size.cols);
    ScreenModel model;
    ScreenInit(model);
    Feed(model, "\x1b[?7l");  // full rows without scrolling
    for (int r = 1; r <= 25; ++r)
      Feed(model, "\x1b[" + std::to_string(r) + ";1H" + std::string(80, char('A' + r)));
    // Parks the model's cursor in a cell that none of these terminals shows.
    Feed(model, "\x1b[25;80H");
    ScreenPicture shown;
    PictureInit(shown, size.rows, size.cols);
    MiniTerm t;
    t.areaRows = size.rows;
    t.areaCols = size.cols;
    std::string out;
    RenderScreenDiff(model, shown, out);
    t.Apply(out);
    EXPECT_EQ(t.errors, "");
    // The last row belongs to the note, so 20 rows show 19 of the model, while 30 rows still show
    // all 25.
    int modelRows = std::min(size.rows - 1, kScreenRows);
    int modelCols = std::min(size.cols, kScreenCols);
    for (int r = 0; r < modelRows; ++r) {
      for (int c = 0; c < MiniTerm::kCols; ++c) {
        // Row 1 on the wire was filled with 'A' + 1, so index 0 holds B.
        int want = c < modelCols ? 'B' + r : ' ';
        ASSERT_EQ(t.ch[r][c], want) << r << "," << c;
      }
    }
    std::string note(kTooSmallNote);
    // The note stops one column short of the edge: 10 columns show at most 9 characters.
    note.resize(std::min<size_t>(note.size(), size.cols - 1));
    for (size_t c = 0; c < note.size(); ++c)
      ASSERT_EQ(t.ch[size.rows - 1][c], note[c]) << c;
    EXPECT_EQ(t.attr[size.rows - 1][0], 0x70);
    // The cursor stays inside what the terminal shows.
    EXPECT_LT(t.row, std::max(modelRows, 1));
    EXPECT_LT(t.col, modelCols);

    // A change outside what fits sends no cell, below the rows shown or
    // beside one of them; one inside is drawn.
    model.cells[24][79] = {'#', 0x07};
    // With 80 columns or more this cell is visible and would rightly be sent.
    if (size.cols < kScreenCols) model.cells[0][kScreenCols - 1] = {'#', 0x07};
    std::string more;
    RenderScreenDiff(model, shown, more);
    EXPECT_EQ(more.find('#'), std::string::npos);
    model.cells[0][0] = {'%', 0x07};
    // more still holds whatever the previous render appended, so applying it once replays both in
    // order.
    RenderScreenDiff(model, shown, more);
    t.Apply(more);
    EXPECT_EQ(t.errors, "");
    EXPECT_EQ(t.ch[0][0], modelRows > 0 ? '%' : ' ');
  }
}

TEST(ScreenRender, TerminalOfTheScreensSizeOrLargerOrUnknownGetsNoNote) {
  // Zero or negative sizes count as unknown and are treated as the full screen; 50 x 132 is held
  // to 25 x 80.
  for (auto [rows, cols] : {std::pair{25, 80}, {50, 132}, {0, 0}, {-1, 80}}) {
    ScreenModel model;
    ScreenInit(model);
    ScreenPicture shown;
    PictureInit(shown, rows, cols);
    std::string out;
    RenderScreenDiff(model, shown, out);
    EXPECT_EQ(out.find("needs"), std::string::npos) << rows << "x" << cols;
    EXPECT_EQ(shown.rows, kScreenRows);
    EXPECT_EQ(shown.cols, kScreenCols);
  }
}

}  // namespace

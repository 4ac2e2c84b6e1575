// Each export format's escaping of a field, and the first line of what a
// board sends as the list tool shows it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "list/export_text.h"
#include "list/list_report.h"
#include "platform/host/board_banner.h"

namespace {

// A caller's name with everything that needs escaping: CP437 box
// characters and the glyphs of control bytes included.
const std::string kHostileCp437 = "\"A, <b>&amp; \xc9\xcd\xbb\x01\x1b\x7f'\\";

TEST(ExportText, EveryFormatEscapesEveryField) {
  // The conversion turns 01h, 1Bh and 7Fh into the glyphs ☺, ← and ⌂, so no control character is
  // left for the formats to escape. Raw controls are therefore tried with strings of their own
  // further down.
  std::string utf8 = Utf8Of(kHostileCp437);
  EXPECT_EQ(utf8, "\"A, <b>&amp; ╔═╗☺←⌂'\\");
  EXPECT_EQ(JsonString(utf8), "\"\\\"A, <b>&amp; ╔═╗☺←⌂'\\\\\"");
  EXPECT_EQ(nlohmann::json::parse(JsonString(utf8)).get<std::string>(), utf8);
  EXPECT_EQ(JsonString("a\x01\n"), "\"a\\u0001\\n\"");
  // A comma or a quote puts the field in quotes, with inner quotes doubled; a line end or a
  // leading space does so too, while a plain word stays bare.
  EXPECT_EQ(CsvField(utf8), "\"\"\"A, <b>&amp; ╔═╗☺←⌂'\\\"");
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField("a\r\nb"), "\"a\r\nb\"");
  EXPECT_EQ(CsvField(" lead"), "\" lead\"");
  EXPECT_EQ(HtmlText(utf8), "&quot;A, &lt;b&gt;&amp;amp; ╔═╗☺←⌂&#39;\\");
  EXPECT_EQ(IniValue(utf8), utf8);
  EXPECT_EQ(IniValue("a\r\nb\x01"), "a??b?");
  EXPECT_EQ(IniSectionName("[x] y"), "(x) y");
}

// The line is what the list tool shows, in UTF-8; the replies are the bytes to send back to the
// board; done tells that the line is settled.
struct BannerCase {
  const char* what;
  std::string sent;
  std::string line;
  std::string replies;
  bool done;
};

TEST(BoardBanner, RefusesOptionsAndShowsTheFirstLine) {
  const std::string iac = "\xff";
  // In the options case WILL 1 is answered with DONT 1 and DO 18h with WONT 18h, while the
  // repeated WILL 1 gets no second answer. In the sub-negotiation the doubled IAC is data, so only
  // the IAC F0h after it ends the skipping.
  const BannerCase cases[] = {
      {"a plain line", "Welcome\r\nmore", "Welcome", "", true},
      {"options refused once each", iac + "\xfb\x01" + iac + "\xfd\x18" + iac + "\xfb\x01" + "Hi\n",
       "Hi", iac + "\xfe\x01" + iac + "\xfc\x18", true},
      {"WONT and DONT get no answer", iac + "\xfc\x01" + iac + "\xfe\x01" + "x\r", "x", "", true},
      {"a sub-negotiation skipped", iac + "\xfa\x18\x01" + iac + iac + iac + "\xf0" + "ok\r", "ok",
       "", true},
      {"IAC IAC is a byte", "a" + iac + iac + "\r", "a\xc2\xa0", "", true},
      {"empty lines first skipped", "\r\n\r\n  Board\r\n", "  Board", "", true},
      {"escape sequences as one ?", "\x1b[2J\x1b[1;33mHi\x1b" "c!\x07\r", "??Hi?!?", "", true},
      {"CP437 shown as Unicode", "\xc9\xcd\xbb\n", "╔═╗", "", true},
      {"no line end yet", "Hello", "Hello", "", false},
      {"80 characters at most", std::string(200, 'x'), std::string(80, 'x'), "", true},
  };
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Any cut of what is sent into reads gives the same.
    for (size_t cut : {c.sent.size(), size_t{1}}) {
      // A new banner and empty replies for each cut, since both gather over the calls.
      BoardBanner b;
      std::string replies;
      for (size_t at = 0; at < c.sent.size(); at += cut) {
        std::string piece = c.sent.substr(at, cut);
        FeedBanner(b, reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), replies);
      }
      EXPECT_EQ(b.line, c.line);
      EXPECT_EQ(replies, c.replies);
      EXPECT_EQ(b.done, c.done);
    }
  }
}

}  // namespace

// The number field read as an address, a telephone number or text, and
// the names and keys by which two entries are one board.
#include <gtest/gtest.h>

#include <string>

#include "adder/list_store.h"

namespace {

struct FieldCase {
  const char* field;
  NumberKind kind;
  const char* read;  // AddressText for an address, the digits for a phone
};

TEST(NumberField, ReadsEveryForm) {
  using K = NumberKind;
  const FieldCase cases[] = {
      // Addresses, as the tool writes them.
      {"bbs.example.org", K::Address, "telnet://bbs.example.org:23"},
      {"BBS.Example.ORG:2323", K::Address, "telnet://bbs.example.org:2323"},
      {"telnet://bbs.example.org", K::Address, "telnet://bbs.example.org:23"},
      {"TELNET://a-b.c0.de:1", K::Address, "telnet://a-b.c0.de:1"},
      {"ssh://bbs.example.org", K::Address, "ssh://bbs.example.org:22"},
      {"ssh://bbs.example.org:2222", K::Address, "ssh://bbs.example.org:2222"},
      {"rlogin://bbs.example.org", K::Address, "rlogin://bbs.example.org:513"},
      {"x.y:65535", K::Address, "telnet://x.y:65535"},
      {"123.example", K::Address, "telnet://123.example:23"},
      {"1.2.3.a4", K::Address, "telnet://1.2.3.a4:23"},
      {"10.0.0.1", K::Address, "telnet://10.0.0.1:23"},
      {"255.255.255.255:23", K::Address, "telnet://255.255.255.255:23"},
      {"0.0.0.0", K::Address, "telnet://0.0.0.0:23"},
      {"[::1]", K::Address, "telnet://[::1]:23"},
      {"[2001:DB8::1]:2323", K::Address, "telnet://[2001:db8::1]:2323"},
      {"ssh://[::ffff:1.2.3.4]", K::Address, "ssh://[::ffff:1.2.3.4]:22"},
      {"[1:2:3:4:5:6:7:8]", K::Address, "telnet://[1:2:3:4:5:6:7:8]:23"},
      {"[1::]", K::Address, "telnet://[1::]:23"},
      // Telephone numbers: five digits or more among + - ( ) / . and blanks.
      {"555-0100", K::Phone, "5550100"},
      {"+49 (40) 1234/56", K::Phone, "4940123456"},
      {"12345", K::Phone, "12345"},
      {"1.2.3.4.5", K::Phone, "12345"},
      {"192.168.001.001", K::Phone, "192168001001"},  // leading zeros: no IPv4
      {"1234567890123456789012", K::Phone, "1234567890123456789012"},
      {"  555 0100", K::Phone, "5550100"},
      // Text: never contacted.
      {"", K::Text, ""},
      {"1234", K::Text, ""},
      {"call me", K::Text, ""},
      {"localhost", K::Text, ""},                 // no dot
      {"localhost:23", K::Text, ""},
      {"bbs.example.123", K::Text, ""},           // no letter in the last label
      {"1.2.3.4.example.", K::Text, ""},          // empty last label
      {".example.org", K::Text, ""},
      {"bbs..example.org", K::Text, ""},
      {"bbs_x.example.org", K::Text, ""},
      {"bbs.example.org:0", K::Text, ""},         // bad ports
      {"bbs.example.org:65536", K::Text, ""},
      {"bbs.example.org:023", K::Text, ""},
      {"bbs.example.org:", K::Text, ""},
      {"bbs.example.org:23:23", K::Text, ""},
      {"bbs.example.org:+23", K::Text, ""},
      {"bbs.example.org:99999999999999999999", K::Text, ""},
      {"256.1.1.1", K::Phone, "256111"},           // no IPv4; but digits enough
      {"1.2.3", K::Text, ""},
      {"01.2.3.4", K::Phone, "01234"},            // no IPv4: a leading zero
      {"ftp://bbs.example.org", K::Text, ""},      // unknown scheme
      {"telnet:/bbs.example.org", K::Text, ""},
      {"telnet://", K::Text, ""},
      {"telnet://:23", K::Text, ""},
      {"[::1", K::Text, ""},                       // brackets
      {"::1", K::Text, ""},
      {"[::1]x", K::Text, ""},
      {"[::1]:", K::Text, ""},
      {"[]", K::Text, ""},
      {"[bbs.example.org]", K::Text, ""},
      {"[1.2.3.4]", K::Text, ""},
      {"[1::2::3]", K::Text, ""},
      {"[1:2:3:4:5:6:7:8:9]", K::Text, ""},
      {"[12345::]", K::Text, ""},
      {"[::1%eth0]", K::Text, ""},
      {"[:1]", K::Text, ""},
      {"[1:]", K::Text, ""},
      {"bbs.example.org ", K::Text, ""},           // blanks and control bytes
      {" bbs.example.org", K::Text, ""},
      {"bbs. example.org", K::Text, ""},
      {"bbs.example.org\t", K::Text, ""},
      {"bbs.exa\x1bmple.org", K::Text, ""},
      {"12345\x07", K::Text, ""},
      {"bbs.\x81xample.org", K::Text, ""},          // CP437 letters are no DNS letters
      {"555-0100 ext", K::Text, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.field);
    NumberField f = ReadNumberField(c.field);
    EXPECT_EQ(f.kind, c.kind);
    if (c.kind == K::Address) {
      EXPECT_EQ(AddressText(f.address), c.read);
    }
    if (c.kind == K::Phone) {
      EXPECT_EQ(f.digits, c.read);
    }
  }
}

TEST(NumberField, HostOfTooLongNamesIsText) {
  std::string label(63, 'a'), longer(64, 'a');
  EXPECT_EQ(ReadNumberField(label + ".org").kind, NumberKind::Address);
  EXPECT_EQ(ReadNumberField(longer + ".org").kind, NumberKind::Text);
  std::string name;
  while (name.size() < 254) name += "a.";
  EXPECT_EQ(ReadNumberField(name + "org").kind, NumberKind::Text);
}

TEST(BoardDoubles, FoldsNames) {
  const char* cases[][2] = {
      {"Night Owl", "NIGHT OWL"},
      {"  night   owl  ", "NIGHT OWL"},
      {"The Night Owl BBS", "NIGHT OWL"},
      {"the night-owl b.b.s.", "NIGHT OWL B B S"},
      {"THE_NIGHT...OWL!!BBS", "NIGHT OWL"},
      {"Theater BBS", "THEATER"},       // "THE" only as a word
      {"The BBS", "BBS"},               // one of them taken off, not both
      {"BBS", "BBS"},
      {"The", "THE"},
      {"Night Owl BBS BBS", "NIGHT OWL BBS"},
      {"Z\x81rich \xcd\xb3 Board", "Z\x81RICH \xcd\xb3 BOARD"},  // CP437 as it is
      {"---", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldedName(c[0]), c[1]) << c[0];
}

TEST(BoardDoubles, SameBoardByAnyKey) {
  struct Case {
    const char *nameA, *numberA, *nameB, *numberB;
    bool same;
  };
  const Case cases[] = {
      {"Night Owl", "1", "The NIGHT OWL bbs", "2", true},
      {"A", "bbs.example.org", "B", "telnet://BBS.example.org:23", true},
      {"A", "bbs.example.org", "B", "ssh://bbs.example.org:23", false},  // protocol
      {"A", "bbs.example.org:2323", "B", "bbs.example.org", false},      // port
      {"A", "+49 40 555", "B", "4940555  ", true},                       // digits
      {"A", "call me", "B", "call me", false},                           // text links nothing
      {"...", "1", "!!!", "2", false},                                   // empty names neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nameA) + " / " + c.nameB);
    EXPECT_EQ(SameBoard(KeysOf(c.nameA, c.numberA), KeysOf(c.nameB, c.numberB)), c.same);
  }
}

}  // namespace

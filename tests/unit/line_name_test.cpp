/*
 * Runs ParseLineName over two tables: texts that must parse, compared field by field with the
 * LineName they should yield, and texts that must be refused with a reason. Each row starts with a
 * fresh LineName and a fresh reason string, so nothing carries over from the row before.
 */
#include "platform/wire/line_name.h"

#include <gtest/gtest.h>

namespace {

// A field that the form has no use for must hold its idle value: fd is -1 and the strings are
// empty. Descriptor 0 is a real answer ("fd:0"), so it cannot stand for none. Modifiers may come
// in either order, as "utf8:telnet:" and "telnet:utf8:" show.
TEST(LineName, EveryFormWithItsModifiers) {
  struct Case {
    const char* text;
    LineForm form;
    // telnet-passive sets both telnet and passive.
    bool telnet, passive, utf8, probe;
    const char* path;
    int fd;
    // Brackets are stripped from the host: "tcp:[::1]:6000" gives "::1" and "6000". The port stays
    // text.
    const char* host;
    const char* port;
  } cases[] = {
      {"/dev/ttyS0", LineForm::Device, false, false, false, false, "/dev/ttyS0", -1, "", ""},
      {"fd:0", LineForm::Inherited, false, false, false, false, "", 0, "", ""},
      {"telnet:fd:3", LineForm::Inherited, true, false, false, false, "", 3, "", ""},
      {"utf8:telnet:fd:12", LineForm::Inherited, true, false, true, false, "", 12, "", ""},
      {"telnet:utf8:tcp:bbs.example.org:6000", LineForm::Tcp, true, false, true, false, "", -1,
       "bbs.example.org", "6000"},
      {"tcp:127.0.0.1:23", LineForm::Tcp, false, false, false, false, "", -1, "127.0.0.1", "23"},
      {"tcp:[::1]:6000", LineForm::Tcp, false, false, false, false, "", -1, "::1", "6000"},
      {"tcp:[fe80::1%lo]:65535", LineForm::Tcp, false, false, false, false, "", -1, "fe80::1%lo", "65535"},
      {"unix:/run/bbs/node1.sock", LineForm::Unix, false, false, false, false, "/run/bbs/node1.sock", -1,
       "", ""},
      {"utf8:/dev/pts/4", LineForm::Device, false, false, true, false, "/dev/pts/4", -1, "", ""},
      {"telnet:unix:relative.sock", LineForm::Unix, true, false, false, false, "relative.sock",
       -1, "", ""},
      {"telnet-passive:fd:5", LineForm::Inherited, true, true, false, false, "", 5, "", ""},
      {"utf8:telnet-passive:fd:5", LineForm::Inherited, true, true, true, false, "", 5, "", ""},
      {"auto:fd:0", LineForm::Inherited, false, false, false, true, "", 0, "", ""},
      {"auto:telnet:tcp:[::1]:23", LineForm::Tcp, true, false, false, true, "", -1, "::1", "23"},
      {"telnet-passive:auto:unix:/run/x", LineForm::Unix, true, true, false, true, "/run/x", -1,
       "", ""},
  };
  for (const Case& c : cases) {
    LineName name;
    std::string why;
    ASSERT_TRUE(ParseLineName(c.text, name, why)) << c.text << ": " << why;
    EXPECT_EQ(name.form, c.form) << c.text;
    EXPECT_EQ(name.telnet, c.telnet) << c.text;
    EXPECT_EQ(name.telnetPassive, c.passive) << c.text;
    EXPECT_EQ(name.utf8, c.utf8) << c.text;
    EXPECT_EQ(name.probeCharset, c.probe) << c.text;
    EXPECT_EQ(name.path, c.path) << c.text;
    EXPECT_EQ(name.fd, c.fd) << c.text;
    EXPECT_EQ(name.host, c.host) << c.text;
    EXPECT_EQ(name.port, c.port) << c.text;
  }
}

// The accepted port 65535 above and the refused 0 and 65536 here pin the range to 1 through 65535.
// A modifier may not repeat, and telnet with telnet-passive, or utf8 with auto, exclude each other
// in both orders.
TEST(LineName, NamesOfNoFormAreRefusedWithAReason) {
  for (const char* text :
       {"", "telnet:", "utf8:telnet:", "telnet:telnet:fd:3", "utf8:utf8:/dev/tty", "fd:",
        "fd:-1", "fd:3x", "fd: 3", "tcp:", "tcp:host", "tcp::23", "tcp:host:0",
        "tcp:host:65536", "tcp:host:http", "tcp:::1:23", "tcp:[::1]23", "tcp:[::1",
        "tcp:[]:23", "unix:", "telnet:unix:", "telnet:fd0", "com1", "dev/ttyS0",
        "telnet-passive:", "telnet:telnet-passive:fd:3", "telnet-passive:telnet:fd:3",
        "telnet-passive:telnet-passive:fd:3", "utf8:auto:fd:0", "auto:utf8:fd:0",
        "auto:auto:fd:0", "passive:fd:3", "AUTO:fd:0"}) {
    LineName name;
    std::string why;
    EXPECT_FALSE(ParseLineName(text, name, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace

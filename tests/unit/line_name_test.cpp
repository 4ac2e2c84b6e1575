#include "platform/line_name.h"

#include <gtest/gtest.h>

namespace {

TEST(LineName, EveryFormWithItsModifiers) {
  struct Case {
    const char* text;
    LineForm form;
    bool telnet, utf8;
    const char* path;
    int fd;
    const char* host;
    const char* port;
  } cases[] = {
      {"/dev/ttyS0", LineForm::Device, false, false, "/dev/ttyS0", -1, "", ""},
      {"fd:0", LineForm::Inherited, false, false, "", 0, "", ""},
      {"telnet:fd:3", LineForm::Inherited, true, false, "", 3, "", ""},
      {"utf8:telnet:fd:12", LineForm::Inherited, true, true, "", 12, "", ""},
      {"telnet:utf8:tcp:bbs.example.org:6000", LineForm::Tcp, true, true, "", -1,
       "bbs.example.org", "6000"},
      {"tcp:127.0.0.1:23", LineForm::Tcp, false, false, "", -1, "127.0.0.1", "23"},
      {"tcp:[::1]:6000", LineForm::Tcp, false, false, "", -1, "::1", "6000"},
      {"tcp:[fe80::1%lo]:65535", LineForm::Tcp, false, false, "", -1, "fe80::1%lo", "65535"},
      {"unix:/run/bbs/node1.sock", LineForm::Unix, false, false, "/run/bbs/node1.sock", -1,
       "", ""},
      {"utf8:/dev/pts/4", LineForm::Device, false, true, "/dev/pts/4", -1, "", ""},
      {"telnet:unix:relative.sock", LineForm::Unix, true, false, "relative.sock", -1, "", ""},
  };
  for (const Case& c : cases) {
    LineName name;
    std::string why;
    ASSERT_TRUE(ParseLineName(c.text, name, why)) << c.text << ": " << why;
    EXPECT_EQ(name.form, c.form) << c.text;
    EXPECT_EQ(name.telnet, c.telnet) << c.text;
    EXPECT_EQ(name.utf8, c.utf8) << c.text;
    EXPECT_EQ(name.path, c.path) << c.text;
    EXPECT_EQ(name.fd, c.fd) << c.text;
    EXPECT_EQ(name.host, c.host) << c.text;
    EXPECT_EQ(name.port, c.port) << c.text;
  }
}

TEST(LineName, NamesOfNoFormAreRefusedWithAReason) {
  for (const char* text :
       {"", "telnet:", "utf8:telnet:", "telnet:telnet:fd:3", "utf8:utf8:/dev/tty", "fd:",
        "fd:-1", "fd:3x", "fd: 3", "tcp:", "tcp:host", "tcp::23", "tcp:host:0",
        "tcp:host:65536", "tcp:host:http", "tcp:::1:23", "tcp:[::1]23", "tcp:[::1",
        "tcp:[]:23", "unix:", "telnet:unix:"}) {
    LineName name;
    std::string why;
    EXPECT_FALSE(ParseLineName(text, name, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace

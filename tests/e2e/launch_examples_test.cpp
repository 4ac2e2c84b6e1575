// The ways to offer the door on a TCP port with the door's own programs
// alone (port_recipes_test.cpp runs the recipes of docs/hosts.md whole), with
// Debian's telnet client as the caller: socat, and a
// systemd socket unit with Accept=yes (systemd-socket-activate does what
// such a unit does: the accepted socket as standard input). Each runs
// dialroll-door32 with the example drop file and --nodes, which writes the
// caller's record for the lowest free node, on the line the recipe sets
// (auto:telnet:fd:0); a home whose pcedoor.da2 is written otherwise runs
// `dialroll 2`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "e2e/console_client.h"
#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";
const std::string kAnsiRow =
    "\x1b[1m\x1b[34m| \x1b[35mNight Owl                  \x1b[34m| \x1b[32m+1-555-0100"
    "           \x1b[34m| \x1b[35mHamburg                \x1b[34m|\r\n";

// The home's node 2: the remote caller every caller of the port is taken as.
void AddNode2(const SampleHome& s) {
  CallerRecord remote;
  remote.baud = 38400;
  WriteFile(s.home.dir + "/pcedoor.da2", DoorInfoBytes(remote));
}

// The example drop file put in place as docs/hosts.md gives it: the home's
// door32.sys. Gives its path.
std::string AddStandaloneDropFile(const SampleHome& s) {
  std::string drop = s.home.dir + "/door32.sys";
  WriteFile(drop, ReadFile(std::string(DIALROLL_SOURCE_DIR) +
                           "/examples/door32-standalone.sys"));
  return drop;
}

// The record dialroll-door32 wrote from the example drop file for the
// first node: the caller's name, ANSI, port 1 at 38400 baud.
void ExpectStandaloneRecord(const SampleHome& s) {
  std::string record = s.File("pcedoor.da1");
  ASSERT_EQ(record.size(), 486u);
  EXPECT_EQ(record.substr(0, 14), "\x0dTelnet Caller");
  EXPECT_EQ(record[344], 1);
  EXPECT_EQ(record.substr(345, 4), std::string("\x00\x96\x00\x00", 4));
}

// The PATH of the examples' listeners: the built door first.
const std::string kBuiltPath = std::string("PATH=") + DIALROLL_BIN_DIR + ":/usr/bin:/bin";

// Connects Debian's telnet to the port once something listens there, adds
// an entry in character mode, and gives what the client showed.
std::string TelnetEntry(int port, const SampleHome& s) {
  TelnetClient client = TelnetOnceListening(port, kNamePrompt, 50);
  EXPECT_NE(client.pid, -1);
  for (const char* field : {"Night Owl\r", "+1-555-0100\r", "Hamburg\r"}) {
    TelnetType(client, field);
  }
  EXPECT_TRUE(TelnetShows(client, "Connection closed by foreign host")) << client.screen;
  StopTelnet(client);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
  EXPECT_EQ(s.File("dlroll.!ns"), kAnsiRow);
  return client.screen;
}

void ExpectEachFieldOnce(const std::string& screen) {
  for (const char* field : {"Night Owl\r\r\n", "+1-555-0100\r\r\n", "Hamburg\r\r\n"})
    EXPECT_EQ(Count(screen, field), 1u) << field << "\n" << screen;
  for (const char* typed : {"Night", "555", "Hamburg"})  // no local echo
    EXPECT_EQ(Count(screen, typed), 1u) << typed;
  EXPECT_EQ(Count(screen, kNamePrompt), 1u);
  EXPECT_EQ(screen.find("\x1b[1;0H"), std::string::npos);  // no local screen codes
}

// socat starting dialroll-door32 itself, on the line and nodes of
// examples/socat-telnet.sh.
pid_t StartSocatRecipe(const SampleHome& s, int port, const std::string& log) {
  std::string drop = AddStandaloneDropFile(s);
  return StartListener(
      "env PCEXPRESS=" + s.home.dir + " DIALROLL_RUN_DIR=" + s.home.dir +
          "/run DIALROLL_COM1=auto:telnet:fd:0 DIALROLL_DRIVE_C=" + s.home.dir +
          "/drive-c socat TCP-LISTEN:" + std::to_string(port) +
          ",bind=127.0.0.1,reuseaddr,fork SYSTEM:'exec dialroll-door32 --nodes 1-8 " + drop +
          "'",
      kBuiltPath, log);
}

TEST(LaunchExamples, SocatListenerRunsDoor32WithTheExampleDropFile) {
  SampleHome s(0);
  int port = RefusedPort();
  std::string log = s.home.dir + "/socat.log";
  pid_t socat = StartSocatRecipe(s, port, log);
  std::string screen = TelnetEntry(port, s);
  StopListener(socat);
  ExpectEachFieldOnce(screen);
  ExpectStandaloneRecord(s);
  EXPECT_EQ(ReadFile(log), "");
}

// Two callers at once are two nodes, each with its own console.
TEST(LaunchExamples, TwoCallersOfTheSocatPortAreTwoNodes) {
  SampleHome s(0);
  int port = RefusedPort();
  std::string log = s.home.dir + "/socat.log";
  pid_t socat = StartSocatRecipe(s, port, log);
  TelnetClient first = TelnetOnceListening(port, kNamePrompt, 50);
  TelnetClient second = StartTelnet(port);
  ASSERT_TRUE(TelnetShows(second, kNamePrompt)) << second.screen;
  std::string listing = ListNodes(s.home.dir + "/run");
  EXPECT_NE(listing.find("\n1 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n2 "), std::string::npos) << listing;
  for (TelnetClient* c : {&first, &second}) {
    for (const char* field : {"Night Owl\r", "+1-555-0100\r", "Hamburg\r"}) TelnetType(*c, field);
    EXPECT_TRUE(TelnetShows(*c, "Connection closed by foreign host")) << c->screen;
    StopTelnet(*c);
  }
  StopListener(socat);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow + kPlainRow);
  EXPECT_EQ(ReadFile(log), "");
}

TEST(LaunchExamples, SocatListenerWithTheConnectionAsFd3) {
  SampleHome s(0);
  AddNode2(s);
  int port = RefusedPort();
  std::string log = s.home.dir + "/socat.log";
  // socat's SYSTEM address takes a ':' of the command for its own, so the
  // line's name is set for socat and reaches the door from there.
  pid_t socat = StartListener(
      "env PCEXPRESS=" + s.home.dir + " DIALROLL_RUN_DIR=" + s.home.dir +
          "/run DIALROLL_COM1=telnet:fd:3 socat TCP-LISTEN:" +
          std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork "
          "SYSTEM:'exec dialroll 2 3<&0'",
      kBuiltPath, log);
  std::string screen = TelnetEntry(port, s);
  StopListener(socat);
  ExpectEachFieldOnce(screen);
  EXPECT_EQ(ReadFile(log), "");
}

TEST(LaunchExamples, SocketUnitRunsDoor32WithTheExampleDropFile) {
  // StandardInput=socket, StandardOutput=journal as in dialroll@.service,
  // and the plain inetd form, the socket as standard output too.
  for (bool journal : {true, false}) {
    SampleHome s(0);
    std::string drop = AddStandaloneDropFile(s);
    int port = RefusedPort();
    std::string log = s.home.dir + "/journal.log";
    std::string command = "dialroll-door32 --nodes 1-8 " + drop;
    std::string door =
        journal ? "sh -c 'exec " + command + " >>" + log + " 2>&1'" : command;
    pid_t unit = StartListener(
        "systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
            " -E PCEXPRESS=" + s.home.dir + " -E DIALROLL_RUN_DIR=" + s.home.dir +
            "/run -E DIALROLL_COM1=auto:telnet:fd:0 -E DIALROLL_DRIVE_C=" + s.home.dir +
            "/drive-c " + door,
        kBuiltPath, s.home.dir + "/activate.log");
    std::string screen = TelnetEntry(port, s);
    StopListener(unit);
    ExpectEachFieldOnce(screen);
    ExpectStandaloneRecord(s);
    EXPECT_EQ(ReadFile(log), "");
  }
}

TEST(LaunchExamples, SocketUnitWithAcceptYes) {
  // StandardInput=socket, StandardOutput=journal: the socket as fd 0, the
  // door's standard output and error into the journal (here a file); and
  // the plain inetd form, the socket as standard output too.
  for (bool journal : {true, false}) {
    SampleHome s(0);
    AddNode2(s);
    int port = RefusedPort();
    std::string log = s.home.dir + "/journal.log";
    std::string door = journal ? "sh -c 'exec dialroll 2 >>" + log + " 2>&1'" : "dialroll 2";
    pid_t unit = StartListener(
        "systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
            " -E PCEXPRESS=" + s.home.dir + " -E DIALROLL_RUN_DIR=" + s.home.dir +
            "/run -E DIALROLL_COM1=telnet:fd:0 " + door,
        kBuiltPath, s.home.dir + "/activate.log");
    std::string screen = TelnetEntry(port, s);
    StopListener(unit);
    ExpectEachFieldOnce(screen);
    EXPECT_EQ(ReadFile(log), "");
  }
}

}  // namespace

// Callers over telnet: Debian's telnet client on a pseudo-terminal reaching
// the door through a TCP port, and a socket that speaks the protocol byte
// by byte. An entry must reach the lists as cleanly as one from a serial
// line: the same files, byte for byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

// What an entry leaves behind: both lists and both screens.
std::string EntryFiles(const SampleHome& s) {
  return s.File("dlroll.!sc") + "|" + s.File("dlroll.!ns") + "|" +
         ReadFile(s.home.textDir + "/logoff.asc") + "|" +
         ReadFile(s.home.textDir + "/logoff.ans");
}

// The same entry typed on a serial line (a pseudo-terminal).
std::string SerialLineFiles(const std::string& typed) {
  SampleHome s(2400);
  DoorProcess d = StartDoor(s.launch);
  EXPECT_TRUE(WaitForCaller(d, kNamePrompt));
  SendFromCaller(d, typed);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  return EntryFiles(s);
}

// Starts the door with `socket` as its line (inherited as fd 5, which
// `line` names), then closes the test's copy of it.
DoorProcess DoorOnSocket(SampleHome& s, int socket, const std::string& line) {
  s.launch.remoteLine = false;
  s.launch.inheritFd = socket;
  s.launch.inheritAs = 5;
  s.launch.env["DIALROLL_COM1"] = line + "5";
  DoorProcess d = StartDoor(s.launch);
  close(socket);
  return d;
}

// A byte string from a literal, NULs included.
template <size_t N>
std::string B(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(TelnetLine, DebianTelnetClientAddsAnEntryAsCleanlyAsASerialLine) {
  Listener port = ListenTcp();
  ASSERT_GE(port.fd, 0);
  TelnetClient client = StartTelnet(port.port);
  int call = AcceptWithin(port);
  ASSERT_GE(call, 0) << client.screen;
  SampleHome s(38400);
  DoorProcess d = DoorOnSocket(s, call, "telnet:fd:");

  ASSERT_TRUE(TelnetShows(client, kNamePrompt)) << client.screen;
  TelnetType(client, "Night");
  ASSERT_TRUE(TelnetShows(client, "Night"));
  TelnetResize(client, 40, 120);  // during the field
  TelnetType(client, " Owl\r");
  ASSERT_TRUE(TelnetShows(client, kNumberPrompt)) << client.screen;
  TelnetType(client, "+1-555-0100\r");
  ASSERT_TRUE(TelnetShows(client, kGroupPrompt));
  TelnetResize(client, 25, 80);
  TelnetType(client, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(TelnetShows(client, "Updating LOGOFF files please wait.. "));
  StopTelnet(client);
  CloseListener(port);

  // The client echoed nothing itself: each field shows once, as the door
  // echoed it.
  for (const char* field : {"Night Owl\r\r\n", "+1-555-0100\r\r\n", "Hamburg\r\r\n"})
    EXPECT_EQ(Count(client.screen, field), 1u) << field << "\n" << client.screen;
  for (const char* typed : {"Night", "Owl", "555", "Hamburg"})
    EXPECT_EQ(Count(client.screen, typed), 1u) << typed;
  EXPECT_EQ(Count(client.screen, "NN"), 0u);
  EXPECT_EQ(EntryFiles(s), SerialLineFiles("Night Owl\r+1-555-0100\rHamburg\r"));
}

// A socket pair as the caller's line: the door's end, and the caller's,
// closed at the end of the test.
struct SocketLine {
  SocketPair pair = Sockets();
  int door = pair.door, caller = pair.peer;
  ~SocketLine() {
    if (caller >= 0) close(caller);
  }
};

// A client's negotiation in every piece, between and inside the keys: the
// option requests, a window size, commands, CR NUL and CR LF, IAC IAC.
TEST(TelnetLine, NegotiationCutAnywhereLeavesOnlyTheTypedBytes) {
  SocketLine line;
  SampleHome s(38400);
  DoorProcess d = DoorOnSocket(s, line.door, "telnet:fd:");
  std::string seen;
  ASSERT_TRUE(ReadUntil(line.caller, seen, kNamePrompt));
  // The offer comes first, in one piece, before the greeting.
  EXPECT_TRUE(seen.starts_with(kTelnetOffer));
  const std::string stream = B(
      "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfb\x18\xff\xfb\x1fN"
      "\xff\xfa\x1f\x00\x5a\x00\x1c\xff\xf0ig\xff\xf1ht\xff\xff \xff\xfd\x22"
      "Owl\r\x00+1-555-0100\r\nHam\xff\xfa\x18\x00" "ANSI\xff\xf0" "burg\r");
  for (size_t at = 0; at < stream.size(); at += 3) {
    WriteAllTo(line.caller, stream.substr(at, 3));
    usleep(2000);
  }
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  ReadUntil(line.caller, seen, "please wait.. ");
  // Refusals of the caller's own options, once each, and no other answer.
  EXPECT_NE(seen.find("\xff\xfe\x18"), std::string::npos);
  EXPECT_NE(seen.find("\xff\xfe\x1f"), std::string::npos);
  EXPECT_NE(seen.find("\xff\xfc\x22"), std::string::npos);
  EXPECT_EQ(Count(seen, "\xff"), 5u + 3u);
  // The data byte FFh is no character: the name is what the caller saw.
  EXPECT_EQ(EntryFiles(s), SerialLineFiles("Night Owl\r+1-555-0100\rHamburg\r"));
}

TEST(TelnetLine, FfToTheCallerLeavesDoubled) {
  SocketLine line;
  SampleHome s(38400);
  // The chat's start screen goes to the caller as it is.
  WriteFile(s.home.dir + "/chatstar.asc", "a\xff" "b\r\n");
  DoorProcess d = DoorOnSocket(s, line.door, "telnet:fd:");
  std::string seen;
  ASSERT_TRUE(ReadUntil(line.caller, seen, kNamePrompt));
  SendFromKeyboard(d, "\x1bOP");  // F1
  ASSERT_TRUE(ReadUntil(line.caller, seen, "a\xff\xff" "b\r\n")) << seen;
  close(line.caller);
  line.caller = -1;
  EXPECT_EQ(WaitForExit(d), 1);
}

// The standalone telnet port: Debian's client on a UTF-8 terminal (the
// test answers the cursor report as such a terminal would) is served in
// UTF-8 after the offer and the question; what it types is CP437 in the list.
TEST(TelnetLine, AutoLineServesDebiansClientOnAUtf8Terminal) {
  Listener port = ListenTcp();
  ASSERT_GE(port.fd, 0);
  TelnetClient client = StartTelnet(port.port);
  int call = AcceptWithin(port);
  ASSERT_GE(call, 0) << client.screen;
  SampleHome s(38400);
  DoorProcess d = DoorOnSocket(s, call, "telnet:auto:fd:");

  ASSERT_TRUE(TelnetShows(client, "\r\xc3\xa9\x1b[6n")) << client.screen;
  WriteAllTo(client.terminal, "\x1b[3;2R");
  ASSERT_TRUE(TelnetShows(client, kNamePrompt)) << client.screen;
  EXPECT_NE(client.screen.find("\r\x1b[K"), std::string::npos);
  EXPECT_NE(client.screen.find("1.0\xc3\x9f"), std::string::npos) << client.screen;
  TelnetType(client, "Z\xc3\xbcrich\r");
  ASSERT_TRUE(TelnetShows(client, kNumberPrompt)) << client.screen;
  EXPECT_EQ(Count(client.screen, "Z\xc3\xbcrich\r\r\n"), 1u) << client.screen;
  TelnetType(client, "555\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  StopTelnet(client);
  CloseListener(port);
  EXPECT_TRUE(s.File("dlroll.!sc").starts_with("| Z\x81rich ")) << s.File("dlroll.!sc");
}

// The BBS's side of a telnet-passive: line: it takes the client's call,
// offers the five options and answers the client's replies and requests
// (refusing every other option) until the client has nothing more to say.
void NegotiateAsTheBbs(int call) {
  WriteAllTo(call, kTelnetOffer);
  std::string got;
  for (;;) {
    std::string more;
    Collect(call, more, 500);
    if (more.empty()) break;
    got += more;
  }
  std::string answers;
  for (size_t i = 0; i + 2 < got.size(); ++i) {
    if (static_cast<uint8_t>(got[i]) != 0xFF) continue;
    uint8_t verb = static_cast<uint8_t>(got[i + 1]);
    uint8_t option = static_cast<uint8_t>(got[i + 2]);
    bool kept = option == 0 || option == 3 || (verb == 0xFD && option == 1);
    if (verb == 0xFB && !kept) answers += B("\xff\xfe") + static_cast<char>(option);
    if (verb == 0xFD && !kept) answers += B("\xff\xfc") + static_cast<char>(option);
    if (verb >= 0xFB) i += 2;
  }
  WriteAllTo(call, answers);
  Collect(call, got, 200);
}

// The BBS negotiated with Debian's client and hands its connection on: the
// door sends no offer, and the client stays as the BBS left it (the door
// echoes, each key leaves at once).
TEST(TelnetLine, PassiveLineServesAClientTheBbsNegotiatedWith) {
  Listener port = ListenTcp();
  ASSERT_GE(port.fd, 0);
  TelnetClient client = StartTelnet(port.port);
  int call = AcceptWithin(port);
  ASSERT_GE(call, 0) << client.screen;
  NegotiateAsTheBbs(call);
  SampleHome s(38400);
  DoorProcess d = DoorOnSocket(s, call, "telnet-passive:fd:");

  ASSERT_TRUE(TelnetShows(client, kNamePrompt)) << client.screen;
  TelnetType(client, "Night Owl\r");
  ASSERT_TRUE(TelnetShows(client, kNumberPrompt)) << client.screen;
  TelnetType(client, "+1-555-0100\r");
  ASSERT_TRUE(TelnetShows(client, kGroupPrompt));
  TelnetType(client, "Hamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(TelnetShows(client, "Updating LOGOFF files please wait.. "));
  StopTelnet(client);
  CloseListener(port);
  for (const char* field : {"Night Owl\r\r\n", "+1-555-0100\r\r\n", "Hamburg\r\r\n"})
    EXPECT_EQ(Count(client.screen, field), 1u) << field << "\n" << client.screen;
  for (const char* typed : {"Night", "555", "Hamburg"})
    EXPECT_EQ(Count(client.screen, typed), 1u) << typed;
  EXPECT_EQ(EntryFiles(s), SerialLineFiles("Night Owl\r+1-555-0100\rHamburg\r"));
}

// On a passive line byte by byte: no offer before the greeting; the
// options in force confirmed get no answer; an unknown one is refused each
// time up to 8 times; once the caller refuses BINARY towards him, a CR that
// no LF follows leaves as CR NUL.
TEST(TelnetLine, PassiveLineAnswersByTheRules) {
  SocketLine line;
  SampleHome s(38400);
  DoorProcess d = DoorOnSocket(s, line.door, "telnet-passive:fd:");
  std::string seen;
  ASSERT_TRUE(ReadUntil(line.caller, seen, kNamePrompt));
  EXPECT_TRUE(seen.starts_with("\x1b[0m\r\n")) << seen;
  EXPECT_EQ(seen.find('\xff'), std::string::npos);
  std::string asked = B("\xff\xfd\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00");
  for (int i = 0; i < 10; ++i) asked += B("\xff\xfb\x1f");
  asked += B("\xff\xfe\x00");  // DONT BINARY
  WriteAllTo(line.caller, asked + "Night Owl\r");
  ASSERT_TRUE(ReadUntil(line.caller, seen, kNumberPrompt)) << seen;
  EXPECT_EQ(Count(seen, B("\xff\xfe\x1f")), 8u);
  EXPECT_EQ(Count(seen, B("\xff\xfc\x00")), 1u);  // WONT BINARY, once
  EXPECT_EQ(Count(seen, "\xff"), 9u);
  EXPECT_NE(seen.find(B("Night Owl\r\0\r\n")), std::string::npos) << seen;
  WriteAllTo(line.caller, "+1-555-0100\rHamburg\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(EntryFiles(s), SerialLineFiles("Night Owl\r+1-555-0100\rHamburg\r"));
}

}  // namespace

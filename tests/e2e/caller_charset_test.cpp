// The caller's character set on the real door: a caller on the door's
// standard input and output receives the door's own bytes from the first
// one on; a UTF-8 terminal's keys arrive as CP437 on any line; and the
// auto: line asks the terminal, keeps the keys typed meanwhile and serves
// it in UTF-8 or CP437 by its answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kProbe = "\r\xc3\xa9\x1b[6n";
const std::string kProbeErase = "\r\x1b[K";
// "Zürich" as the list stores it: CP437, padded to the field.
const std::string kZurichRow = "| Z\x81rich" + std::string(21, ' ') + "| ";

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == 0xE1) out += "\xc3\x9f";  // the one upper-half byte the greeting has
    else out += c;
  }
  return out;
}

void TypeRestOfEntry(DoorProcess& d) {
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
  SendFromCaller(d, "555\r");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt)) << d.caller;
  SendFromCaller(d, "Hamburg\r");
}

// Not one byte of the local screen's drawing: the caller's first bytes are
// the greeting (after the telnet offer on a telnet: line).
TEST(CallerCharset, CallerOnStandardIoGetsTheGreetingFirst) {
  for (std::string line : {"fd:0", "telnet:fd:0", "fd:1"}) {
    SampleHome s(38400);
    DoorProcess d = StartDoorWithCallerOnStandardIo(s.launch, line);
    ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << line << ": " << d.errors;
    std::string expected = (line.starts_with("telnet:") ? kTelnetOffer : std::string()) + kGreeting;
    EXPECT_EQ(d.caller, expected) << line;
    SendFromCaller(d, "Night Owl\r");
    TypeRestOfEntry(d);
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    EXPECT_EQ(d.caller.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(d.caller.find("\x1b[1;1H"), std::string::npos);
  }
}

// A host that turns the door's CP437 into its caller's UTF-8 passes his
// keys on as they come: "Zürich" is stored and echoed as CP437.
TEST(CallerCharset, Utf8KeysOnACp437LineAreCp437) {
  SampleHome s(38400);
  DoorProcess d = StartDoorWithCallerOnStandardIo(s.launch, "fd:0");
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  // The ü cut between two writes, and a box character typed by a CP437
  // terminal (C9h, ╔) followed by ASCII, which stays as it is.
  SendFromCaller(d, "Z\xc3");
  usleep(20 * 1000);
  SendFromCaller(d, "\xbcrich\r");
  ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
  EXPECT_NE(d.caller.find(kNamePrompt + std::string("Z\x81rich\r\r\n")), std::string::npos)
      << d.caller;
  SendFromCaller(d, "\xc9x\r");
  ASSERT_TRUE(WaitForCaller(d, kGroupPrompt)) << d.caller;
  // A lead byte alone counts as itself after a quarter second.
  SendFromCaller(d, "\xc3");
  usleep(400 * 1000);
  SendFromCaller(d, "\xbc\r");
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_EQ(s.File("dlroll.!sc"), kZurichRow + "\xc9x" + std::string(20, ' ') + "| \xc3\xbc" +
                                      std::string(21, ' ') + "|\r\n");
}

// On a utf8: line the characters CP437 shows only in its control range are
// dropped: ♪ would end the field, ⌂ and ◘ erase, ← begin an escape.
TEST(CallerCharset, Utf8LineDropsWhatCp437ShowsInItsControlRange) {
  SampleHome s(38400);
  DoorProcess d = StartDoorWithCallerOnStandardIo(s.launch, "utf8:fd:0");
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  SendFromCaller(d, "Z\u00fcr\u266ai\u2302c\u25d8h\u2190[A\r");
  TypeRestOfEntry(d);
  EXPECT_EQ(WaitForExit(d), 0) << d.errors;
  EXPECT_TRUE(s.File("dlroll.!sc").starts_with("| Z\x81rich[A" + std::string(19, ' ') + "| "))
      << s.File("dlroll.!sc");
}

struct AutoCase {
  std::string line;
  std::string answer;  // the terminal's report; empty: none
  bool utf8;
};

// A terminal on a socket line that answers the question as given: it
// reads the probe, types "Z\xc3" before the report and "\xbcrich" after it;
// on a telnet line its program confirms ECHO and offers NAWS meanwhile,
// which the door answers before it erases the question.
TEST(CallerCharset, AutoLineAsksTheTerminalAndKeepsWhatIsTyped) {
  const AutoCase cases[] = {
      {"auto:fd:5", "\x1b[7;2R", true},
      {"auto:fd:5", "\x1b[7;3R", false},
      {"telnet:auto:fd:5", "\x1b[12;2R", true},
      {"auto:telnet:fd:5", "\x1b[1;1R", false},
      {"auto:fd:5", "", false},
  };
  for (const AutoCase& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    SampleHome s(38400);
    s.launch.remoteLine = false;
    s.launch.inheritFd = sv[0];
    s.launch.inheritAs = 5;
    s.launch.env["DIALROLL_COM1"] = c.line;
    DoorProcess d = StartDoor(s.launch);
    close(sv[0]);
    int term = sv[1];
    bool telnet = c.line.find("telnet:") != std::string::npos;
    std::string seen;
    ASSERT_TRUE(ReadUntil(term, seen, "\x1b[6n")) << c.line << ": " << d.errors;
    EXPECT_EQ(seen, (telnet ? kTelnetOffer : std::string()) + kProbe) << c.line;
    auto asked = std::chrono::steady_clock::now();
    const std::string negotiation = "\xff\xfd\x01\xff\xfb\x1f";
    WriteAllTo(term, (telnet ? negotiation : std::string()) + "Z\xc3" + c.answer + "\xbcrich");
    seen.clear();
    ASSERT_TRUE(ReadUntil(term, seen, kNamePrompt)) << c.line;
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // Two seconds for a report, not more when it comes.
    if (c.answer.empty()) EXPECT_GE(waited, 1.95) << c.line;
    else EXPECT_LT(waited, 1.5) << c.line;
    // (The echo of what was typed may follow at once.)
    const std::string refusal = telnet ? "\xff\xfe\x1f" : "";
    EXPECT_TRUE(
        seen.starts_with(refusal + kProbeErase + (c.utf8 ? Utf8Of(kGreeting) : kGreeting)))
        << c.line << ": " << seen;
    WriteAllTo(term, "\r555\rHamburg\r");
    EXPECT_EQ(WaitForExit(d), 0) << c.line << ": " << d.errors;
    Collect(term, seen, 200);
    // The echo in the caller's own character set.
    EXPECT_NE(seen.find(c.utf8 ? "Z\xc3\xbcrich" : "Z\x81rich"), std::string::npos) << c.line;
    EXPECT_TRUE(s.File("dlroll.!sc").starts_with(kZurichRow)) << c.line << s.File("dlroll.!sc");
    close(term);
  }
}

}  // namespace

namespace {

// A report whose row has 5,000 digits is no report: within the probe's two
// seconds its bytes are the caller's keys (the first 4 KiB of them, a name
// field's worth taken), and the entry typed after the probe is taken.
TEST(CallerCharset, AutoProbeAnsweredWithAnOverlongReportTakesTheEntryAfterIt) {
  // A socket, a telnet socket and a pseudo-terminal as the line.
  for (const std::string line : {"auto:fd:5", "auto:telnet:fd:5", "auto:fd:0"}) {
    SampleHome s(38400);
    DoorProcess d;
    int term = -1;
    if (line == "auto:fd:0") {
      d = StartDoorWithCallerOnStandardIo(s.launch, line);
      term = d.callerFd;
      d.callerFd = -1;
    } else {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      s.launch.remoteLine = false;
      s.launch.inheritFd = sv[0];
      s.launch.inheritAs = 5;
      s.launch.env["DIALROLL_COM1"] = line;
      d = StartDoor(s.launch);
      close(sv[0]);
      term = sv[1];
    }
    std::string seen;
    ASSERT_TRUE(ReadUntil(term, seen, "\x1b[6n")) << d.errors;
    WriteAllTo(term, "\x1b[" + std::string(5000, '7') + ";2R");
    seen.clear();
    ASSERT_TRUE(ReadUntil(term, seen, kNamePrompt)) << line << ": " << d.errors;
    EXPECT_NE(seen.find(kProbeErase + kGreeting), std::string::npos) << line << ": no UTF-8";
    // The name field holds the report's first digits; the entry goes on.
    WriteAllTo(term, "\r555\rHamburg\r");
    EXPECT_EQ(WaitForExit(d), 0) << line << ": " << d.errors;
    EXPECT_TRUE(s.File("dlroll.!sc").starts_with("| " + std::string(27, '7') + "| 555 "))
        << line << ": " << s.File("dlroll.!sc");
    close(term);
  }
}

}  // namespace

// The caller's line: a serial port, a pseudo-terminal, an inherited
// descriptor (a terminal or a connected stream socket) or a connection to
// the BBS's bridge, in raw 8-bit mode; below the door's I/O it may speak
// telnet and turn the caller's UTF-8 into CP437 and back, or ask the
// caller's terminal whether it shows UTF-8.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/charset/charset_probe.h"
#include "platform/charset/line_utf8.h"
#include "platform/charset/utf8_keys.h"
#include "platform/devices/line.h"
#include "platform/devices/process.h"
#include "platform/files/descriptors.h"
#include "platform/host/line_connect.h"
#include "platform/platform.h"
#include "platform/wire/line_name.h"
#include "platform/wire/telnet_filter.h"

namespace {

enum class LineKind { None, Serial, Terminal, Socket, Stream };

constexpr size_t kInputSize = 4096;
constexpr size_t kOutputSize = 64 * 1024;
// Queued output this long is handed to the line at once, as far as it
// takes it without waiting (write on O_NONBLOCK, send(MSG_DONTWAIT)).
constexpr size_t kEagerSendSize = 4096;

int fd = -1;
LineKind kind = LineKind::None;
bool hungUp = false;
bool inherited = false;
bool sameAsConsole = false;  // the same open file as stdin or stdout
// Set when a read of the line can never wait (O_NONBLOCK, or a socket read
// with MSG_DONTWAIT): such a read needs no poll first.
bool readsNeverWait = false;
// A serial port that ignores its modem lines (CLOCAL): the system does not
// hang it up when the carrier drops.
bool ignoresModemLines = false;
int64_t lastInputMs = 0;  // the caller's latest data byte

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
// How often the wait looks at a line that can't report its hang-up
// (POLLHUP) in a poll.
constexpr int kCarrierLookMs = 250;

// What the last wait saw on the line, for the first read and the first
// carrier look after it (each takes it once).
short sawEvents = 0;
bool sawForRead = false;
bool sawForCarrier = false;

// Gives what the wait saw for a look (`known`), and true, once.
bool TakeSeen(bool& known, short& events) {
  if (!known) return false;
  known = false;
  events = sawEvents;
  return true;
}

// What a read gives, with telnet taken out in place; its data bytes then
// become the caller's CP437 bytes in `input`.
uint8_t received[kInputSize];
uint8_t input[kInputSize + kUtf8KeysHeldMost];
size_t inputStart = 0;
size_t inputUsed = 0;

uint8_t output[kOutputSize];
size_t outputUsed = 0;  // bytes queued
size_t outputSent = 0;  // of those, bytes the line has taken
size_t nextEagerSend = kEagerSendSize;

// The line's own form of the caller's bytes: what leaves is turned into it
// on its way into the output queue, what comes is turned back in the
// buffer it was read into.
enum class Encoding { Raw, Telnet, Utf8 };
bool telnetOn = false;
bool telnetPassive = false;
bool utf8On = false;
bool probeCharset = false;
TelnetState telnetState;
std::string telnetReplies;
Utf8Decoder utf8Decoder = {};
Utf8Keys utf8Keys;  // a line not marked utf8:

// The line's name and, for what the door says of it, where it came from.
struct NamedLine {
  std::string name;
  std::string variable;  // DIALROLL_COM<n>
  bool fromVariable = false;
};

// The ports whose DIALROLL_COM<n> devices are opened ahead.
constexpr uint8_t kPortsOpenedAhead = 8;

NamedLine LineNameFor(uint8_t port) {
  NamedLine line;
  line.variable = "DIALROLL_COM" + std::to_string(port + 1);
  const char* value = std::getenv(line.variable.c_str());
  line.fromVariable = value != nullptr;
  line.name = value != nullptr ? value : "/dev/ttyS" + std::to_string(port);
  return line;
}

LineKind KindOf(int lineFd) {
  struct stat st;
  if (fstat(lineFd, &st) != 0) return LineKind::None;
  if (S_ISSOCK(st.st_mode)) return LineKind::Socket;
  if (!isatty(lineFd)) return LineKind::Stream;
  int modemLines = 0;
  if (ioctl(lineFd, TIOCMGET, &modemLines) == 0) return LineKind::Serial;
  return LineKind::Terminal;  // a pseudo-terminal has no modem lines
}

// Raw 8-bit through cfmakeraw and tcsetattr(TCSANOW): no echo, no line
// editing, no translation; the speed stays.
void MakeRaw(int lineFd) {
  KeepTerminalSettings(lineFd);
  termios t;
  if (tcgetattr(lineFd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(lineFd, TCSANOW, &t);
}

// The sysop learns which variable to mend: its name and value, or the
// default it stands for when it is not set.
const NamedLine* lineBeingOpened = nullptr;

bool Refuse(const std::string& name, const std::string& why) {
  const NamedLine& l = *lineBeingOpened;
  if (l.fromVariable)
    Diagnose("cannot open caller line %s=%s: %s", l.variable.c_str(), name.c_str(), why.c_str());
  else
    Diagnose("cannot open caller line %s (%s is not set): %s", name.c_str(), l.variable.c_str(),
             why.c_str());
  return false;
}

// (Only a variable's value can be of no form: the default always is one.)
bool RefuseForm(const std::string& name, const std::string& why) {
  Diagnose("%s=%s is no form of caller line (%s); the forms: %s",
           lineBeingOpened->variable.c_str(), name.c_str(), why.c_str(), kLineForms);
  return false;
}

// An inherited line must be a terminal (isatty) or a connected stream
// socket; it gets FD_CLOEXEC.
bool TakeInheritedFd(int n, const std::string& name) {
  DescriptorFacts facts = LookAtDescriptor(n);
  if (!facts.open) return Refuse(name, facts.why);
  if (!facts.stream && !isatty(n)) return Refuse(name, "not a terminal or stream socket");
  // A listening socket (a socket unit without Accept=yes) has no caller.
  if (facts.stream && !facts.connectedStream)
    return Refuse(name, "a socket with no caller connected");
  fcntl(n, F_SETFD, FD_CLOEXEC);
  fd = n;
  inherited = true;
  return true;
}

// Devices opened ahead (LineOpenAhead), by path.
struct OpenedAhead {
  std::string path;
  int fd;
};
std::vector<OpenedAhead> openedAhead;

// Opens a character device (S_ISCHR) with O_NONBLOCK, O_NOCTTY and
// O_CLOEXEC; -1 with errno set otherwise (ENOTTY for anything else: a
// file, a directory, a pipe).
int OpenDevice(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISCHR(st.st_mode)) {
    errno = ENOTTY;
    return -1;
  }
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The device opened ahead under `path` (-1 when none), no longer kept.
int TakeOpenedAhead(const std::string& path) {
  int found = -1;
  for (OpenedAhead& ahead : openedAhead) {
    if (ahead.path == path && found < 0) found = ahead.fd;
    else close(ahead.fd);
  }
  openedAhead.clear();
  return found;
}

// A path must name a terminal device: anything else (a file, a directory,
// a pipe, /dev/null) is refused before it is opened for writing (stat), or
// at once after the open (isatty), before a byte goes to it.
bool OpenPath(const std::string& path, const std::string& name) {
  int opened = TakeOpenedAhead(path);
  if (opened < 0) opened = OpenDevice(path);
  if (opened < 0 && errno == ENOTTY) return Refuse(name, "not a terminal");
  if (opened < 0) return Refuse(name, strerror(errno));
  if (!isatty(opened)) {
    close(opened);
    return Refuse(name, "not a terminal");
  }
  fd = opened;
  readsNeverWait = true;
  return true;
}

bool Connect(const LineName& line, const std::string& name) {
  HostFailure failure;
  int connected = -1;
  if (!ConnectLine(line, HangupSignalled, connected, failure)) return Refuse(name, failure.why);
  fd = connected;
  return true;
}

bool OpenNamed(const std::string& name) {
  LineName line;
  std::string why;
  if (!ParseLineName(name, line, why)) return RefuseForm(name, why);
  bool opened = false;
  switch (line.form) {
    case LineForm::Device:
      opened = OpenPath(line.path, name);
      break;
    case LineForm::Inherited:
      opened = TakeInheritedFd(line.fd, name);
      break;
    case LineForm::Tcp:
    case LineForm::Unix:
      opened = Connect(line, name);
      break;
  }
  telnetOn = opened && line.telnet;
  telnetPassive = opened && line.telnetPassive;
  utf8On = opened && line.utf8;
  probeCharset = opened && line.probeCharset;
  return opened;
}

void MarkHungUp() { hungUp = true; }

// A line whose reads may wait is polled first (poll(POLLIN), no wait). A
// hang-up that the poll would show without input (POLLHUP, POLLERR) shows
// in the read as well: EIO, an error or the end of the stream.
bool Readable() {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) MarkHungUp();
    return false;
  }
  return true;
}

void SendWhatTheLineTakes();

// Copies as much of `in` as fits into `out` in the line's form.
size_t EncodeInto(Encoding encoding, const uint8_t* in, size_t n, uint8_t* out,
                  size_t room, size_t& taken) {
  if (encoding == Encoding::Utf8) return Cp437ToUtf8Into(in, n, out, room, taken);
  if (encoding == Encoding::Telnet) return TelnetEscapeInto(in, n, out, room, taken);
  taken = n < room ? n : room;
  std::memcpy(out, in, taken);
  return taken;
}

Encoding DataEncoding() {
  // UTF-8 never holds the byte FFh: nothing in it needs telnet's escape.
  if (utf8On) return Encoding::Utf8;
  return telnetOn ? Encoding::Telnet : Encoding::Raw;
}

void SendQueue();

void QueueBytes(Encoding encoding, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    // Room for the longest form of one byte, so that each round takes one.
    if (kOutputSize - outputUsed < kUtf8PerCp437) SendQueue();
    size_t taken = 0;
    outputUsed += EncodeInto(encoding, bytes, n, output + outputUsed,
                             kOutputSize - outputUsed, taken);
    bytes += taken;
    n -= taken;
    if (outputUsed >= nextEagerSend) SendWhatTheLineTakes();
  }
}

// A telnet line owes a NUL after a CR it sent that no LF follows (while
// the caller refuses BINARY): before `next` (-1: a reply or a wait).
void SettleCr(int next) {
  static constexpr uint8_t kNul = 0;
  if (telnetOn && TelnetNulOwed(telnetState, next)) QueueBytes(Encoding::Raw, &kNul, 1);
}

// The door's data in the line's form. On a telnet line it goes in runs
// that end at a CR, so that the CR rule sees what follows each CR.
void QueueData(const uint8_t* bytes, size_t n) {
  if (!telnetOn) {
    QueueBytes(DataEncoding(), bytes, n);
    return;
  }
  while (n > 0) {
    SettleCr(bytes[0]);
    const void* cr = std::memchr(bytes, '\r', n);
    size_t run = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - bytes) + 1 : n;
    QueueBytes(DataEncoding(), bytes, run);
    TelnetNoteSent(telnetState, bytes[run - 1]);
    bytes += run;
    n -= run;
  }
}

// Takes telnet out of the bytes read, in place; its replies join the
// output queue and leave with the next echo.
size_t TakeTelnetOut(uint8_t* bytes, size_t n) {
  if (!telnetOn) return n;
  n = TelnetFilterInput(telnetState, bytes, n, telnetReplies);
  if (!telnetReplies.empty()) {
    SettleCr(-1);
    QueueBytes(Encoding::Raw, reinterpret_cast<const uint8_t*>(telnetReplies.data()),
               telnetReplies.size());
    telnetReplies.clear();
  }
  return n;
}

// The caller's data bytes as CP437, into `out` (room n + kUtf8KeysHeldMost).
size_t ToCp437(const uint8_t* bytes, size_t n, uint8_t* out) {
  if (!utf8On) return Utf8KeysRead(utf8Keys, bytes, n, out, MonotonicMs());
  std::memcpy(out, bytes, n);
  return Utf8ToCp437InPlace(utf8Decoder, out, n);
}

// One read of the line into `received` (recv(MSG_DONTWAIT) on a socket):
// gives the bytes read, 0 when none came (a hang-up is marked).
size_t ReadRaw() {
  ssize_t n = kind == LineKind::Socket ? recv(fd, received, kInputSize, MSG_DONTWAIT)
                                       : read(fd, received, kInputSize);
  if (n > 0) return static_cast<size_t>(n);
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) MarkHungUp();
  return 0;
}

bool ReadMore() {
  if (!readsNeverWait && !Readable()) return false;
  size_t n = ReadRaw();
  if (n == 0) return false;
  inputStart = 0;
  size_t data = TakeTelnetOut(received, n);
  if (data > 0) lastInputMs = MonotonicMs();
  inputUsed = ToCp437(received, data, input);
  return inputUsed > 0;
}

// Held UTF-8 bytes whose wait is over count as themselves.
bool SettleHeldKeys() {
  if (utf8On || inputStart < inputUsed || utf8Keys.decoder.count == 0) return false;
  size_t n = Utf8KeysSettle(utf8Keys, input, MonotonicMs());
  inputStart = 0;
  inputUsed = n;
  return n > 0;
}

// Waits up to `ms` in poll(POLLIN) for the line to be readable (or hang up).
bool AwaitReadable(int ms) {
  pollfd p = {fd, POLLIN, 0};
  int r = poll(&p, 1, ms);
  if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
    MarkHungUp();
  return r > 0 && (p.revents & POLLIN);
}

// The `auto:` question: sent, then up to its time for the report, while
// telnet is answered and what the caller types is kept. Then the probe is
// erased, and what was typed waits as the caller's first input.
void ProbeCharset() {
  // Sent as data: the line is not utf8: yet, and the CR rule applies.
  QueueData(reinterpret_cast<const uint8_t*>(kCharsetProbe), kCharsetProbeSize);
  LineFlushOutput();
  ProbeReply reply;
  std::string typed;
  int64_t deadline = MonotonicMs() + kCharsetProbeWaitMs;
  while (!hungUp && !HangupSignalled()) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0 || !AwaitReadable(static_cast<int>(left))) {
      if (MonotonicMs() >= deadline || hungUp) break;
      continue;  // a signal that does not end the door (EINTR)
    }
    size_t n = TakeTelnetOut(received, ReadRaw());
    bool reported = ProbeReplyFeed(reply, received, n, typed);
    if (typed.size() > kInputSize) typed.resize(kInputSize);  // a flood holds no more
    if (reported) break;
    SendQueue();  // telnet's replies
  }
  ProbeReplyGiveUp(reply, typed);
  utf8On = ProbeSaysUtf8(reply);
  QueueData(reinterpret_cast<const uint8_t*>(kCharsetProbeErase), kCharsetProbeEraseSize);
  // More than a line's buffer typed in two seconds is pasted text: what does
  // not fit is dropped.
  if (typed.size() > kInputSize) typed.resize(kInputSize);
  if (!typed.empty()) lastInputMs = MonotonicMs();
  inputStart = 0;
  inputUsed = ToCp437(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), input);
}

ssize_t WriteSome(const uint8_t* bytes, size_t n) {
  if (kind == LineKind::Socket)
    return send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(fd, bytes, n);
}

// A poll(POLLOUT) cut by a signal (EINTR) that does not end the door
// (SIGWINCH, a resize of the sysop's terminal) goes on waiting; a hang-up
// signal ends the wait.
bool WaitWritable(int64_t deadline) {
  pollfd p = {fd, POLLOUT, 0};
  int r = -1;
  do {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    r = poll(&p, 1, static_cast<int>(left));
  } while (r < 0 && errno == EINTR && !HangupSignalled());
  if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) MarkHungUp();
  return r > 0 && (p.revents & POLLOUT);
}

bool ModemCarrier() {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CD) != 0;
}

bool PeerStillThere() {
  pollfd p = {fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & kHangUpEvents)) MarkHungUp();
  return !hungUp;
}

// Hands the line what it takes now, without waiting (write on O_NONBLOCK,
// send(MSG_DONTWAIT | MSG_NOSIGNAL) on a socket): a long text starts on
// its way while the door goes on working. The next try comes after as many
// bytes again, so a line that takes nothing costs one call per 4 KiB.
void SendWhatTheLineTakes() {
  nextEagerSend = outputUsed + kEagerSendSize;
  if (hungUp) return;
  ssize_t n = WriteSome(output + outputSent, outputUsed - outputSent);
  if (n > 0) {
    outputSent += static_cast<size_t>(n);
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    MarkHungUp();  // EPIPE, ECONNRESET, EIO: the other side is gone
  }
}

}  // namespace

void LineOpenAhead() {
  for (uint8_t port = 0; port < kPortsOpenedAhead; ++port) {
    NamedLine named = LineNameFor(port);
    LineName line;
    std::string why;
    if (!named.fromVariable || !ParseLineName(named.name, line, why) ||
        line.form != LineForm::Device)
      continue;
    int opened = OpenDevice(line.path);
    if (opened >= 0 && isatty(opened)) openedAhead.push_back({line.path, opened});
    else if (opened >= 0) close(opened);
  }
}

void LineOpenDevice(uint8_t port) {
  NamedLine named = LineNameFor(port);
  lineBeingOpened = &named;
  bool opened = OpenNamed(named.name);
  lineBeingOpened = nullptr;
  TakeOpenedAhead("");  // the devices of other ports
  if (!opened) {
    fd = -1;
    hungUp = true;
    return;
  }
  kind = KindOf(fd);
  if (kind == LineKind::Socket) readsNeverWait = true;
  // Compared as open files, not as numbers: socat and inetd give a program
  // its connection as stdin and stdout, which fd:3 may name once more.
  sameAsConsole = SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO);
}

void LineSetUp() {
  if (fd < 0) return;
  if (kind == LineKind::Serial || kind == LineKind::Terminal) {
    MakeRaw(fd);
    termios t;
    ignoresModemLines = kind == LineKind::Serial &&
                        (tcgetattr(fd, &t) != 0 || (t.c_cflag & CLOCAL) != 0);
    if (inherited) {
      KeepDescriptorFlags(fd);
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) readsNeverWait = true;
    }
  }
  if (telnetOn && telnetPassive) {
    TelnetStartPassive(telnetState);
  } else if (telnetOn) {
    // The offer leaves in one write, before anything the door says.
    uint8_t offer[kTelnetOfferSize];
    TelnetStart(telnetState, offer);
    QueueBytes(Encoding::Raw, offer, sizeof offer);
    LineFlushOutput();
  }
  if (probeCharset) ProbeCharset();
}

void LineEnd() { LineFlushOutput(); }

int LineFd() { return hungUp ? -1 : fd; }
bool LineIsConsole() { return fd >= 0 && sameAsConsole; }
bool LineIsStandardError() { return fd >= 0 && SameFileOrTerminal(fd, STDERR_FILENO); }
bool LineInputBuffered() { return inputStart < inputUsed; }

int LineLongestSleepMs() {
  int timed = ignoresModemLines && LineFd() >= 0 ? kCarrierLookMs : -1;
  // No clock read in the common case, where no byte is held.
  if (fd < 0 || hungUp || utf8On || utf8Keys.decoder.count == 0) return timed;
  int held = Utf8KeysWaitMs(utf8Keys, MonotonicMs());
  return held >= 0 && (timed < 0 || held < timed) ? held : timed;
}

void LineAfterSleep(bool watched, short events) {
  if (!watched) return;
  sawEvents = events;
  sawForRead = sawForCarrier = true;
}

void LineForgetSeen() { sawForRead = sawForCarrier = false; }

int64_t LineLastInputMs() { return lastInputMs; }

bool LineAnswersWithoutRead(bool& waiting) {
  if (fd >= 0 && !hungUp) SettleHeldKeys();
  waiting = fd >= 0 && inputStart < inputUsed;
  return fd < 0 || waiting || hungUp;
}

bool LineReadWaiting() {
  // The first look after a wait that saw neither input nor a hang-up
  // needs no read.
  short seen = 0;
  if (TakeSeen(sawForRead, seen) && !(seen & (POLLIN | kHangUpEvents)))
    return false;
  return ReadMore();
}

uint8_t LineReceiveByte() {
  if (inputStart >= inputUsed) return 0xFF;
  return input[inputStart++];
}

void LineSendByte(uint8_t byte) {
  if (fd >= 0) QueueData(&byte, 1);
}

void LineSendBytes(const uint8_t* bytes, size_t n) {
  if (fd >= 0) QueueData(bytes, n);
}

void LineFlushOutput() {
  SettleCr(-1);
  SendQueue();
}

namespace {

// Sends what is queued, waiting in poll(POLLOUT) on EAGAIN. The line gets
// a few seconds to take it; what it does not take by then is dropped, as a
// send that timed out.
void SendQueue() {
  if (outputSent == outputUsed) {  // the usual case before a wait
    outputUsed = outputSent = 0;
    nextEagerSend = kEagerSendSize;
    return;
  }
  int64_t deadline = MonotonicMs() + kSendTimeoutMs;
  while (outputSent < outputUsed && !hungUp) {
    ssize_t n = WriteSome(output + outputSent, outputUsed - outputSent);
    if (n > 0) {
      outputSent += static_cast<size_t>(n);
      deadline = MonotonicMs() + kSendTimeoutMs;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitWritable(deadline)) break;
    } else {
      MarkHungUp();  // EPIPE, ECONNRESET, EIO: the other side is gone
    }
  }
  outputUsed = 0;
  outputSent = 0;
  nextEagerSend = kEagerSendSize;
}

}  // namespace

bool LineCarrier() {
  if (fd < 0 || hungUp) return false;
  if (kind == LineKind::Serial) return ModemCarrier();  // DCD by ioctl(TIOCMGET): not in a poll
  short seen = 0;
  if (TakeSeen(sawForCarrier, seen) && !(seen & kHangUpEvents))
    return true;
  return PeerStillThere();
}

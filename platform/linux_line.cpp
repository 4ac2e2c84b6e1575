// The caller's line: a serial port, a pseudo-terminal, or an inherited
// descriptor (a terminal or a connected stream socket), in raw 8-bit mode.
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

#include "platform/linux_line.h"
#include "platform/linux_process.h"
#include "platform/linux_wait.h"
#include "platform/platform.h"

namespace {

enum class LineKind { None, Serial, Terminal, Socket, Stream };

constexpr size_t kInputSize = 4096;
constexpr size_t kOutputSize = 64 * 1024;
// Queued output this long is handed to the line at once, as far as it
// takes it without waiting.
constexpr size_t kEagerSendSize = 4096;
constexpr int kSendTimeoutMs = 5000;

int fd = -1;
LineKind kind = LineKind::None;
bool hungUp = false;
bool inherited = false;
// Set when a read of the line can never wait (O_NONBLOCK, or a socket read
// with MSG_DONTWAIT): such a read needs no poll first.
bool readsNeverWait = false;

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

uint8_t input[kInputSize];
size_t inputStart = 0;
size_t inputUsed = 0;

uint8_t output[kOutputSize];
size_t outputUsed = 0;  // bytes queued
size_t outputSent = 0;  // of those, bytes the line has taken
size_t nextEagerSend = kEagerSendSize;

std::string LineNameFor(uint8_t port) {
  std::string variable = "DIALROLL_COM" + std::to_string(port + 1);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr) return value;
  return "/dev/ttyS" + std::to_string(port);
}

bool ParseInheritedFd(const std::string& name, int& out) {
  if (name.rfind("fd:", 0) != 0 || name.size() == 3) return false;
  char* end = nullptr;
  long n = std::strtol(name.c_str() + 3, &end, 10);
  if (*end != '\0' || n < 0 || n > 1 << 20) return false;
  out = static_cast<int>(n);
  return true;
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

// Raw 8-bit: no echo, no line editing, no translation; the speed stays.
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

bool TakeInheritedFd(int n, const std::string& name) {
  if (fcntl(n, F_GETFD) < 0) {
    Diagnose("cannot use caller line %s: %s", name.c_str(), strerror(errno));
    return false;
  }
  fcntl(n, F_SETFD, FD_CLOEXEC);
  fd = n;
  inherited = true;
  return true;
}

bool OpenPath(const std::string& name) {
  fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Diagnose("cannot open caller line %s: %s", name.c_str(), strerror(errno));
    return false;
  }
  readsNeverWait = true;
  return true;
}

void MarkHungUp() { hungUp = true; }

// A line whose reads may wait is polled first. A hang-up that the poll
// would show without input shows in the read as well: EIO, an error or the
// end of the stream.
bool Readable() {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (!(p.revents & POLLIN)) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) MarkHungUp();
    return false;
  }
  return true;
}

bool ReadMore() {
  if (!readsNeverWait && !Readable()) return false;
  ssize_t n = kind == LineKind::Socket ? recv(fd, input, kInputSize, MSG_DONTWAIT)
                                       : read(fd, input, kInputSize);
  if (n > 0) {
    inputStart = 0;
    inputUsed = static_cast<size_t>(n);
    return true;
  }
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) MarkHungUp();
  return false;
}

ssize_t WriteSome(const uint8_t* bytes, size_t n) {
  if (kind == LineKind::Socket)
    return send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(fd, bytes, n);
}

bool WaitWritable(int64_t deadline) {
  int64_t left = deadline - MonotonicMs();
  if (left <= 0) return false;
  pollfd p = {fd, POLLOUT, 0};
  int r = poll(&p, 1, static_cast<int>(left));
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

// Hands the line what it takes now, without waiting: a long text starts on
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

void LineOpenDevice(uint8_t port) {
  std::string name = LineNameFor(port);
  int inheritedFd = -1;
  bool opened = ParseInheritedFd(name, inheritedFd) ? TakeInheritedFd(inheritedFd, name)
                                                    : OpenPath(name);
  if (!opened) {
    fd = -1;
    hungUp = true;
    return;
  }
  kind = KindOf(fd);
  if (kind == LineKind::Socket) readsNeverWait = true;
}

void LineSetUp() {
  if (kind != LineKind::Serial && kind != LineKind::Terminal) return;
  MakeRaw(fd);
  if (inherited) {
    KeepDescriptorFlags(fd);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) readsNeverWait = true;
  }
}

void LineEnd() { LineFlushOutput(); }

int LineFd() { return hungUp ? -1 : fd; }
bool LineIsConsole() { return fd == STDIN_FILENO || fd == STDOUT_FILENO; }
bool LineInputBuffered() { return inputStart < inputUsed; }

// Before the line is asked for more, the caller gets what it is owed: an
// echo leaves as soon as the door looks for the next byte.
bool LineByteWaiting() {
  if (fd < 0) return false;
  if (inputStart < inputUsed) return true;
  if (hungUp) return false;
  if (outputSent < outputUsed) LineFlushOutput();
  // The first look after a wait that saw neither input nor a hang-up
  // needs no read.
  short seen = 0;
  if (TakeWaitSaw(WaitSource::Line, WaitLook::Read, seen) && !(seen & (POLLIN | kHangUpEvents)))
    return false;
  return ReadMore();
}

uint8_t LineReceiveByte() {
  if (inputStart >= inputUsed) return 0xFF;
  return input[inputStart++];
}

void LineSendByte(uint8_t byte) {
  if (fd < 0) return;
  if (outputUsed == kOutputSize) LineFlushOutput();
  output[outputUsed++] = byte;
  if (outputUsed >= nextEagerSend) SendWhatTheLineTakes();
}

void LineSendBytes(const uint8_t* bytes, size_t n) {
  if (fd < 0) return;
  while (n > 0) {
    if (outputUsed == kOutputSize) LineFlushOutput();
    size_t room = kOutputSize - outputUsed;
    size_t take = n < room ? n : room;
    std::memcpy(output + outputUsed, bytes, take);
    outputUsed += take;
    bytes += take;
    n -= take;
    if (outputUsed >= nextEagerSend) SendWhatTheLineTakes();
  }
}

// Sends what is queued. The line gets a few seconds to take it; what it
// does not take by then is dropped, as a send that timed out.
void LineFlushOutput() {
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

bool LineCarrier() {
  if (fd < 0 || hungUp) return false;
  if (kind == LineKind::Serial) return ModemCarrier();  // DCD: not in a poll
  short seen = 0;
  if (TakeWaitSaw(WaitSource::Line, WaitLook::Carrier, seen) && !(seen & kHangUpEvents))
    return true;
  return PeerStillThere();
}

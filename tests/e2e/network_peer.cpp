/*
 * Gives the tests plain sockets, a telnet client in a pseudo-terminal and a shell-run listener
 * process to put at the far end of a line. Sockets are passed around as bare descriptors that the
 * caller closes, while Listener and TelnetClient values are released by CloseListener and
 * StopTelnet. Reading goes through ReadUntil and Collect, which append to a string the caller
 * keeps, so a telnet client's screen grows across calls and stays searchable after the client has
 * ended.
 */
#include "e2e/network_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  // The steady clock keeps deadlines right when the system time is changed.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Listener ListenTcp(bool ipv6, int backlog) {
  Listener l;
  l.fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) return l;
  sockaddr_storage address = {};
  socklen_t size = 0;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    size = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *a;
  }
  // The port in the address is still zero, so bind lets the kernel choose a free one; getsockname
  // then overwrites the address with the port chosen.
  if (bind(l.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(l.fd, backlog) != 0 ||
      getsockname(l.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(l.fd);
    l.fd = -1;
    return l;
  }
  l.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return l;
}

Listener ListenUnix(const std::string& path, int backlog) {
  Listener l;
  l.path = path;
  l.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // A socket file left at this path would make bind fail with "address in use".
  unlink(path.c_str());
  if (bind(l.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(l.fd, backlog) != 0) {
    close(l.fd);
    l.fd = -1;
  }
  return l;
}

int AcceptWithin(Listener& l, int ms) {
  pollfd p = {l.fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  return accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void CloseListener(Listener& l) {
  if (l.fd >= 0) close(l.fd);
  // Closing a Unix socket leaves its file behind, so it is removed separately.
  if (!l.path.empty()) unlink(l.path.c_str());
  l.fd = -1;
}

// Nothing holds the number after the return, so a listener started next can bind it.
int RefusedPort() {
  Listener l = ListenTcp();
  int port = l.port;
  CloseListener(l);
  return port;
}

namespace {

int Connect(int domain, const sockaddr* address, socklen_t size, bool nonBlocking) {
  int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  // A non-blocking socket is returned whatever connect said, since a pending connection also
  // reports an error; a blocking one is closed on failure.
  if (fd < 0 || connect(fd, address, size) == 0 || nonBlocking) return fd;
  close(fd);
  return -1;
}

}  // namespace

int ConnectTcp(int port, bool nonBlocking) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Connect(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a, nonBlocking);
}

int ConnectUnix(const std::string& path, bool nonBlocking) {
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return Connect(AF_UNIX, reinterpret_cast<sockaddr*>(&a), sizeof a, nonBlocking);
}

SocketPair Sockets() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
  return {sv[0], sv[1]};
}

// The search covers all of `seen`, so text split between two reads is found, and text from an
// earlier call matches at once without reading. End of input or a read error ends the wait early.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int ms) {
  int64_t end = NowMs() + ms;
  for (;;) {
    if (seen.find(text) != std::string::npos) return true;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return seen.find(text) != std::string::npos;
    }
    seen.append(buf, static_cast<size_t>(n));
  }
}

void Collect(int fd, std::string& seen, int ms) {
  int64_t end = NowMs() + ms;
  for (int64_t left = ms; left > 0; left = end - NowMs()) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    seen.append(buf, static_cast<size_t>(n));
  }
}

void WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the next one starts where it stopped.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

TelnetClient StartTelnet(int port) {
  TelnetClient c;
  winsize size = {25, 80, 0, 0};
  c.pid = forkpty(&c.terminal, nullptr, nullptr, &size);
  if (c.pid == 0) {
    // The kernel kills the client if the test dies first, so none is left running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string portText = std::to_string(port);
    const char* env[] = {"PATH=/usr/bin:/bin", "TERM=ansi", nullptr};
    execle("/usr/bin/telnet", "telnet", "127.0.0.1", portText.c_str(),
           static_cast<char*>(nullptr), env);
    // Reached only when exec fails; _exit skips the exit handlers and buffered output inherited
    // from the test.
    _exit(127);
  }
  return c;
}

bool TelnetShows(TelnetClient& c, const std::string& text, int ms) {
  return ReadUntil(c.terminal, c.screen, text, ms);
}

// Each key costs about 30 ms while the terminal stays open: "Hamburg\r" is eight keys, so about
// 240 ms.
void TelnetType(TelnetClient& c, const std::string& keys) {
  for (char key : keys) {
    WriteAllTo(c.terminal, std::string(1, key));
    // What arrives meanwhile is collected; no byte waits on another.
    Collect(c.terminal, c.screen, 30);
  }
}

void TelnetResize(TelnetClient& c, int rows, int cols) {
  winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  ioctl(c.terminal, TIOCSWINSZ, &size);
  kill(c.pid, SIGWINCH);
}

// Sends no request to quit: the client has 5 seconds to end by itself, then is killed. A normal
// exit gives its own status, a signal gives 128 plus its number, so SIGKILL (9) gives 137.
int StopTelnet(TelnetClient& c) {
  int status = 0;
  if (c.pid > 0) {
    int64_t end = NowMs() + 5000;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
      if (NowMs() > end) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        break;
      }
      // Reading on keeps the client from blocking on a full terminal and saves its last output in
      // `screen`.
      Collect(c.terminal, c.screen, 20);
    }
  }
  if (c.terminal >= 0) close(c.terminal);
  c.pid = -1;
  c.terminal = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A refused client exits and ends ReadUntil early, so `pauseMs` sets the pace of the retries. If
// every try fails, the client returned is already stopped, with pid and terminal at -1 but its
// screen text kept.
TelnetClient TelnetOnceListening(int port, const std::string& prompt, int pauseMs) {
  TelnetClient client;
  for (int tries = 0; tries < 100; ++tries) {
    client = StartTelnet(port);
    if (TelnetShows(client, prompt, 3000)) break;
    StopTelnet(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return client;
}

pid_t StartListener(const std::string& command, const std::string& pathVariable,
                    const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child leads a new group whose id is its pid, which is what lets StopListener signal the
    // group through -pid.
    setpgid(0, 0);
    const char* env[] = {pathVariable.c_str(), nullptr};
    // With exec the command replaces the shell and keeps its pid, so the pid returned is the
    // listener's own.
    std::string line = "exec " + command + " 2>>'" + log + "'";
    execle("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr), env);
    _exit(127);
  }
  return pid;
}

void StopListener(pid_t pid) {
  kill(-pid, SIGTERM);
  // Waits for the group's leader only, the one direct child here.
  waitpid(pid, nullptr, 0);
}

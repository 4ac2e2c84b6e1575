#pragma once
// Small boards on the loopback interface for dialroll-list verify: each
// takes connections on a port of its own (port 0: the system's choice)
// and behaves as told, on a thread of its own, until the test ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

enum class BoardKind {
  Banner,   // sends `greeting`, keeps what it is sent, closes after a while
  Silent,   // takes the connection, sends nothing, never closes
  Flood,    // sends bytes without a line end as fast as it can
  Partial,  // sends `greeting` (no line end) and never closes
};

struct LoopbackBoard {
  BoardKind kind;
  std::string greeting;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::string received;  // what the Banner board was sent back
  std::thread thread;

  LoopbackBoard(BoardKind k, std::string g = {}) : kind(k), greeting(std::move(g)) {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    listen(listenFd, 64);
    thread = std::thread([this] { Serve(); });
  }
  ~LoopbackBoard() {
    stop = true;
    thread.join();
    close(listenFd);
  }

  void Serve() {
    std::vector<int> open;
    while (!stop) {
      pollfd p = {listenFd, POLLIN, 0};
      if (poll(&p, 1, 20) == 1) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          open.push_back(fd);
          Talk(fd);
        }
      }
    }
    for (int fd : open) close(fd);
  }

  void Talk(int fd) {
    if (kind == BoardKind::Silent) return;
    if (kind == BoardKind::Banner || kind == BoardKind::Partial) {
      (void)!write(fd, greeting.data(), greeting.size());
      if (kind == BoardKind::Partial) return;
      // The replies to its offers come back; then it hangs up.
      char buf[256];
      pollfd p = {fd, POLLIN, 0};
      for (int i = 0; i < 10 && poll(&p, 1, 50) == 1; ++i) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        received.append(buf, static_cast<size_t>(n));
      }
      return;
    }
    // Flood: until the prober lets go, or for at most two seconds.
    std::string bytes(16384, 'x');
    for (int i = 0; i < 2000 && !stop; ++i) {
      pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 1) != 1) continue;
      if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN)
        break;
    }
  }
};

// A loopback port nobody listens on: bound, so that no one else takes it,
// but never listening, so a connection to it is refused.
struct RefusingPort {
  int fd = -1;
  uint16_t port = 0;
  RefusingPort() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  ~RefusingPort() { close(fd); }
};

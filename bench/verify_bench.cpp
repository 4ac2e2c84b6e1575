// dialroll-list verify against 256 boards on the loopback interface, some
// answering with a banner at once, the rest never answering (their
// connections wait in the listen queue, never taken by the board): the
// wall time and the tool's peak resident set of one run.
//   verify_bench LIST_TOOL HOME_DIR ANSWERING
// prints "ANSWERING answering: MS ms, RSS KiB".
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoards = 256;

int ListenOnLoopback(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0 || listen(fd, 16) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  port = ntohs(a.sin_port);
  return fd;
}

std::string Row(const std::string& name, const std::string& number) {
  auto padded = [](std::string t, size_t w) { return t.resize(w, ' '), t; };
  return "| " + padded(name, 27) + "| " + padded(number, 22) + "| " + padded("Bench", 23) +
         "|\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: verify_bench LIST_TOOL HOME_DIR ANSWERING\n");
    return 2;
  }
  int answering = std::atoi(argv[3]);
  std::vector<int> answerers, silent;
  std::string list;
  for (int i = 0; i < kBoards; ++i) {
    uint16_t port;
    int fd = ListenOnLoopback(port);
    (i < answering ? answerers : silent).push_back(fd);
    list += Row("Board " + std::to_string(i), "127.0.0.1:" + std::to_string(port));
  }
  std::string path = std::string(argv[2]) + "/dlroll.!sc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(list.data(), 1, list.size(), f) != list.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  // The answering boards: each connection taken, greeted and closed.
  std::atomic<bool> stop{false};
  std::thread boards([&] {
    std::vector<pollfd> fds;
    for (int fd : answerers) fds.push_back({fd, POLLIN, 0});
    while (!stop) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (pollfd& p : fds) {
        if (!(p.revents & POLLIN)) continue;
        int c = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        (void)!write(c, "Welcome to the bench board\r\n", 28);
        close(c);
      }
    }
  });
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(argv[1], argv[1], "--home", argv[2], "verify", "--timeout", "1", "--jobs", "64",
          "--allow-private", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  stop = true;
  boards.join();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "verify ended with status %d\n", status);
    return 1;
  }
  std::printf("%d answering: %.0f ms, %ld KiB\n", answering, ms, usage.ru_maxrss);
  return 0;
}
